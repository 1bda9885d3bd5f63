// The shape of a sandbox page: its controls, buttons, summary rows and what a request hands it.
import type { Claim, Config, Values } from "../claim";

export interface Item {
  value: string;
  text: string;
  exclusive?: boolean;
}

export type Field =
  | { kind: "radios"; name: string; label: string; items: Item[]; idPrefix?: string; optional?: boolean }
  | { kind: "checkboxes"; name: string; label: string; items: Item[]; idPrefix: string; optional?: boolean }
  | { kind: "text"; name: string; label: string; rule?: string; optional?: boolean; inputType?: string; classes?: string }
  | { kind: "textarea"; name: string; label: string; optional?: boolean }
  | { kind: "date"; name: string; label: string; what: string; notFuture?: boolean; minAge?: number }
  | { kind: "address"; name: string; label: string; countryRequired?: boolean; onlineDistrict?: boolean }
  | { kind: "select"; name: string; label: string; options: string[] }
  | { kind: "file"; name: string; label: string };

export interface Ctx {
  claim: Claim;
  config: Config;
  /** The identifier in the path, on loop pages. */
  id?: string;
  /** The path as requested (without query). */
  path: string;
  /** Answers just posted (on POST), else the saved ones. */
  values: Values;
  now: Date;
}

export type Errors = Record<string, string>;

export interface Button {
  text: string;
  id?: string;
  name?: string;
  value?: string;
  secondary?: boolean;
}

/** One link of a summary row's actions ("Change", "Remove"), with the words only a screen reader hears. */
export interface RowAction {
  href: string;
  text: string;
  hidden: string;
}

export interface SummaryRow {
  key: string;
  value: string;
  actions?: RowAction[];
}

export interface PageDef {
  path: string;
  heading: string | ((ctx: Ctx) => string);
  section?: string;
  paragraphs?: string[] | ((ctx: Ctx) => string[]);
  fields?: Field[] | ((ctx: Ctx) => Field[]);
  /** Buttons of the page's form; the default is one "Continue" with id continue-button. */
  buttons?: Button[] | ((ctx: Ctx) => Button[]);
  /** A page without a form (dead ends, the confirmation, a start page with a link button). */
  noForm?: boolean;
  startLink?: { href: string; text: string };
  links?: { href: string; text: string }[];
  summary?: (ctx: Ctx) => SummaryRow[];
  bullets?: (ctx: Ctx) => string[];
  taskList?: boolean;
  panel?: (ctx: Ctx) => { title: string; text: string };
  multipart?: boolean;
  /** Saved answers are not shown again (a page that adds a new entry each time). */
  noPrefill?: boolean;
  /** The answers a GET shows when they are not this page's own saved ones (an item given on another page). */
  prefill?: (ctx: Ctx) => Values | null;
  /** Checks beyond each field's own. */
  validate?: (ctx: Ctx) => Errors;
  /** Runs after a valid POST and gives the next path (relative to this origin). */
  next: (ctx: Ctx) => string;
  /** Served only when this holds; otherwise the page is not found. */
  exists?: (ctx: Ctx) => boolean;
  /** GET answered with a redirect when this gives a path. */
  redirect?: (ctx: Ctx) => string | null;
}
