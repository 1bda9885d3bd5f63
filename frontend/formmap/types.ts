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

export interface FormMapEntry {
  url: string;
  page?: string;
  question?: string;
  type: FormMapType;
  path?: string;
  field?: string;
  rule?: string;
  values?: Record<string, string>;
  fixed?: string | boolean;
  when?: { path: string; is: unknown };
  note?: string;
  flag?: string;
}

/** The limits of one kind of form field. */
export interface FieldRule {
  min?: number;
  max?: number;
  allowed?: string;
  note?: string;
}
