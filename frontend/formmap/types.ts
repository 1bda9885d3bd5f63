// Shapes of the claim form map: one entry per question of one page of the online claim form.

export type FormMapType =
  | "yesno"
  | "radio"
  | "text"
  | "textarea"
  | "date"
  | "address"
  | "select"
  | "checkbox"
  | "repeat"
  | "upload"
  | "button";

/**
 * When the service asks a question: the answer at `path` equals `is`, or is one of `is` when that
 * is a list.
 */
export interface FormMapCondition {
  path: string;
  is: string | boolean | readonly string[];
}

export interface FormMapEntry {
  /** The page's path on the claim service, beginning "/"; "<id>" stands for an identifier in the path. */
  url: string;
  /** The page's heading. */
  page?: string;
  /** The question, or the field's label, as the page shows it. */
  question?: string;
  type: FormMapType;
  /** Dotted answer-object path of the answer; absent when the answer is fixed. */
  path?: string;
  /** The name attribute of the page's form control. */
  field?: string;
  /** Key of FIELD_RULES that limits the value. */
  rule?: string;
  /** From the answer's text form ("true"/"false" for booleans) to the form's own value. */
  values?: Readonly<Record<string, string>>;
  /** An answer that does not come from the answer object. */
  fixed?: string | boolean;
  when?: FormMapCondition;
  /** What the page does and accepts. */
  note?: string;
  /** An open point about the page, or the reason for a fixed answer. */
  flag?: string;
}

/** The limits of one kind of form field. */
export interface FieldRule {
  min?: number;
  max?: number;
  /** Source of a regular expression, anchored at both ends, without flags, that the whole value must match. */
  allowed?: string;
  note?: string;
}

/** Answer-object parts whose pages are not described yet. */
export interface AwaitingScreenshots {
  what: string;
  paths: readonly string[];
}

/** The whole claim form map: seven members, built once and never changed. */
export interface ClaimFormMap {
  PIP_FORM_MAP: readonly FormMapEntry[];
  ELIGIBILITY_WIZARD: readonly FormMapEntry[];
  SIGN_IN: readonly FormMapEntry[];
  /** Path where the online claim ends → the reason. */
  DEAD_ENDS: Readonly<Record<string, string>>;
  FIELD_RULES: Readonly<Record<string, FieldRule>>;
  AWAITING_SCREENSHOTS: readonly AwaitingScreenshots[];
  /** Answer-object path that no page asks → the reason. */
  NO_PAGE_NEEDED: Readonly<Record<string, string>>;
}
