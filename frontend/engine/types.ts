// Records exchanged between the form window's page scripts, the decision engine and the run controller.

/** One row of the claim service's task list. */
export interface TaskRow {
  name: string;
  href: string | null;
  status: string;
}

export interface Tickbox {
  value: string;
  ticked: boolean;
}

/**
 * Which look of which document a page report is: the token the shell's bridge made for the document, and
 * the number under which the look kept, in the app's world of that page, the elements it saw there.
 * An action for the page names it, and reaches only those elements, in that document.
 */
export interface LookHandle {
  document: string;
  look: number;
}

/** One page report posted by the look script; keys in this order. */
export interface Look {
  url: string;
  title: string;
  error: string | null;
  taskRows: TaskRow[];
  summaryListNames: string[];
  bulletListNames: string[];
  dropdowns: Record<string, string[]>;
  tickboxes: Tickbox[];
  /** Which look of which document this is (always there in a page's report; a look made elsewhere has none). */
  handle?: LookHandle;
  /**
   * The HTTP status the page came with. Not part of the page's report: the run controller adds it from
   * the window's load of the page (absent when the load did not say).
   */
  status?: number;
  /** The page's summary-list rows, with each row's links (Change, Remove): read by the read-back. */
  summaryRows?: SummaryRow[];
  /** The values the page's form controls hold, by name: read by the read-back. */
  controls?: Record<string, string | string[]>;
}

/** One row of a summary list: its key and value as written (trimmed), and the links of its actions. */
export interface SummaryRow {
  key: string;
  value: string;
  actions: { text: string; href: string }[];
}

/**
 * The JSON texts that page scripts post through the page bridge: a look; an action list that could not
 * be carried out; an action whose page or element is no longer what its look saw ("changed"); a look
 * that could not be sent, with the reason ("unsent": LOOK_TOO_LONG, or the shell's refusal).
 */
export type PageMessage =
  | { type: "look"; look: Look }
  | { type: "error"; message: string }
  | { type: "changed" }
  | { type: "unsent"; reason: string };

export type ActionKind = "fill" | "choose" | "tick" | "select" | "key" | "upload" | "click";

/** One step of an action list carried out in the form page. */
export interface Action {
  do: ActionKind;
  selector: string;
  visible?: boolean;
  text?: string;
  missing?: string;
  value?: string;
  ticked?: boolean;
  option?: string;
  key?: string;
  name?: string;
  type?: string;
  base64?: string;
}

/** What the decision engine answers for one look. */
export interface Decision {
  actions: Action[];
  stop?: string;
  done?: true;
  filled?: boolean;
  reloadIn?: number;
  /** With `reloadIn`: the address to load again by a plain GET, so a form's submission is never sent twice. */
  reloadUrl?: string;
  /** An address of the form to load in place of acting on the page (a page the run must read first). */
  goTo?: string;
  /** The run is reading the form back: nothing is filled until it has compared what it read. */
  checking?: true;
}

/** The claimant's answers as the back end keeps them, addressed by dotted paths. */
export type AnswerObject = Record<string, unknown>;

/** The online claim service to fill; a sandbox copy has an access key for its gate page. */
export interface FormTarget {
  origin: string;
  accessKey?: string | null;
}

export interface Claimant {
  firstName: string;
  lastName: string;
  leadRef: string;
}

export type RunState = "idle" | "running" | "paused" | "done";

export interface ProgressSection {
  name: string;
  status: string;
}

export interface Progress {
  completed: number;
  total: number;
  percent: number;
  sections: ProgressSection[];
}

/** An evidence file as handed to a run: content in standard Base64. */
export interface EvidenceUpload {
  name: string;
  type: string;
  base64: string;
  /** The content's length in bytes and its SHA-256 in hexadecimal, when known. */
  size?: number;
  sha256?: string;
}

export interface EvidenceForRun {
  ready: boolean;
  files: EvidenceUpload[];
}

/** An evidence file as the call step lists it. */
export interface EvidenceEntry {
  name: string;
  size: number;
  type: string;
  uri: string;
}
