// The decision cycle: one engine per filling run. Each look of a page becomes a decision: the
// actions to carry out on the page, a pause with a text, a reload, or the end of the run.
import { cssString } from "../page-scripts";
import type { Action, AnswerObject, Decision, EvidenceUpload, Look, TaskRow } from "../types";
import { answerAt, answerText, holdsRecord, isRecord, normalisedText, yesNoAnswer, type AnswerRecord } from "./answers";
import { isSubmitRow } from "../progress";
import { isSandbox, pageKey, TASK_LIST_PATH, withoutFragment } from "./pages";
import type { UploadedList } from "./stage-two";
import { enteredAs, oneLine } from "./values";

export const MAX_TEXT = 5000;
export const MAX_STEPS = 400;
export const RELOAD_DELAY = 5000;
export const MAX_RELOADS = 3;
export const DECLARATION_KEY = "submit-application/declaration";
export const UPLOAD_PAGE_KEY = "upload/<id>/file";
const CONFIRMATION_WORDS = ["confirmation", "application-submitted", "application-sent", "submitted", "success", "complete"];

/** A pause: the handler's remaining work is abandoned and the run waits for the claimant. */
export class Stop {
  constructor(readonly text: string) {}
}

export interface Condition {
  name: string;
  start?: unknown;
  about?: unknown;
}

export interface RunnerInput {
  answers: AnswerObject;
  origin: string;
  log?: (line: string) => void;
  evidence?: EvidenceUpload[];
  /** The run carries on after a stop, on whatever page the form window shows. */
  carriedOn?: boolean;
  /**
   * What earlier runs put on this form: by section (and by condition or professional), the answers it
   * was filled from. Kept by whoever creates the engines, so that a later run can tell which finished
   * sections still hold what the answers say now; the engine adds to it as it fills.
   */
  filledFrom?: Map<string, string>;
}

export type Handler = (engine: Engine, key: string, look: Look) => void;

export class Engine {
  readonly answers: AnswerObject;
  readonly origin: string;
  readonly log: (line: string) => void;
  readonly evidence: EvidenceUpload[];
  readonly sandbox: boolean;
  readonly carriedOn: boolean;
  readonly filledFrom: Map<string, string>;

  actions: Action[] = [];
  /** An address of the form to go to instead of acting on the page; null unless a handler set it. */
  goTo: string | null = null;
  stepCount = 0;
  serviceErrorCount = 0;
  lastTaskRows: TaskRow[] = [];
  taskRowTries = new Map<string, number>();
  currentCondition: Condition | null = null;
  currentProfessional: AnswerRecord | null = null;
  /** Normalised names the last summary of each loop listed; null until one is seen. */
  conditionsListed: Set<string> | null = null;
  professionalsListed: Set<string> | null = null;
  /** Normalised names of the items whose last page this run has filled. */
  conditionsAdded = new Set<string>();
  professionalsAdded = new Set<string>();
  /**
   * Evidence file names put on an upload page, and what the service's last list of uploaded files says
   * about the evidence files, read once where the list is seen (null until seen).
   */
  filesTried = new Set<string>();
  uploadedList: UploadedList | null = null;
  /**
   * The evidence file the last decision put on an upload page, and the files the form refused, with its
   * reason, until a list of uploaded files shows them.
   */
  uploadSent: string | null = null;
  filesRefused = new Map<string, string>();
  /** Evidence files the service's last list of uploaded files did not show: named at the declaration. */
  filesUnlisted: string[] = [];
  /** The page to go back to once the list of uploaded files has been read; null to carry on from the list. */
  returnTo: string | null = null;
  declarationSeen = false;
  /** Sections whose task-list row this run opened, so it filled them from their first page. */
  sectionsOpened = new Set<string>();
  /** What the run knows the form holds that the answers no longer say, by list; said again at the declaration. */
  differences = new Map<string, string>();

  constructor(input: RunnerInput) {
    this.answers = isRecord(input.answers) ? input.answers : {};
    this.origin = input.origin;
    this.log = input.log ?? ((line: string) => console.log(line));
    this.evidence = Array.isArray(input.evidence) ? input.evidence : [];
    this.sandbox = isSandbox(input.origin);
    this.carriedOn = input.carriedOn === true;
    this.filledFrom = input.filledFrom ?? new Map();
  }

  /**
   * A run that carries on after a stop knows nothing of an item the stopped run was adding: on the first
   * page it reads, a page in the middle of adding one pauses rather than fill it with a guess (which
   * could put an item on the form twice).
   */
  pauseMidwayOnCarryOn(what: string): void {
    if (this.carriedOn && this.stepCount === 1) {
      this.stop(`Filling carried on part-way through adding ${what}. Finish this page yourself and press its button — filling carries on after`);
    }
  }

  answerAt(path: string): unknown {
    return answerAt(this.answers, path);
  }

  stop(text: string): never {
    throw new Stop(text);
  }

  /** The text of an answer; an answer that holds a record where a text is wanted pauses the run. */
  text(value: unknown, label: string): string {
    if (holdsRecord(value)) this.stop(`${label}: the answer is a record, not a text — fill this in yourself`);
    return answerText(value);
  }

  /**
   * A yes/no answer as "yes" or "no"; nothing when there is no answer. An answer that is present
   * but neither pauses the run rather than being taken for a missing one.
   */
  yesNo(value: unknown, label: string): "yes" | "no" | undefined {
    const answer = yesNoAnswer(value);
    if (answer !== undefined || value === undefined || value === null || value === "") return answer;
    this.stop(`${label}: the answer "${answerText(value) || String(value)}" is not yes or no — answer this yourself`);
  }

  /** The answer to use: a present one as it is; on a sandbox the placeholder; on the live service a pause. */
  requireAnswer<T>(value: T | undefined | null, label: string, placeholder: string): T | string {
    if (value !== undefined && value !== null && value !== "") return value;
    if (this.sandbox) {
      this.log(`[DUMMY] ${label}: no AO answer — sandbox dummy "${placeholder}"`);
      return placeholder;
    }
    this.stop(`${label}: no AO answer`);
  }

  /** At most MAX_TEXT characters, cut on whole characters. */
  cutText(text: string, label: string): string {
    if (text.length <= MAX_TEXT) return text;
    const chars = [...text];
    if (chars.length <= MAX_TEXT) return text;
    this.log(`[PIP] ${label} is ${chars.length} characters — cut to ${MAX_TEXT}`);
    return chars.slice(0, MAX_TEXT).join("");
  }

  clickContinue(overrides?: { selector: string; text: string; missing?: string }): void {
    if (!overrides) this.actions.push({ do: "click", selector: "main #continue-button" });
    else {
      const action: Action = { do: "click", selector: overrides.selector, text: overrides.text };
      if (overrides.missing) action.missing = overrides.missing;
      this.actions.push(action);
    }
  }

  chooseRadio(value: unknown, label: string, group?: string): void {
    const text = answerText(value);
    const name = group ? `[name=${cssString(group)}]` : "";
    this.actions.push({
      do: "choose",
      selector: `main input[type="radio"]${name}[value=${cssString(text)}]`,
      missing: `${label}: the page has no "${text}" option`,
    });
  }

  /** Fills the one-line box of this name. */
  fillField(name: string, value: unknown, label: string = name): void {
    this.fillLine(`main [name=${cssString(name)}]`, value, label);
  }

  /**
   * Fills a one-line box. Such a box drops a line break, running the words together, so each break
   * becomes a space, logged like any other value the form gets in its own form.
   */
  fillLine(selector: string, value: unknown, label: string, visible?: true): void {
    const text = answerText(value);
    const line = oneLine(text);
    if (line !== text) this.log(enteredAs(label, text, line));
    const action: Action = { do: "fill", selector, value: line };
    if (visible) action.visible = true;
    this.actions.push(action);
  }

  answerConditions(): Condition[] {
    const list = this.answerAt("conditions_medication_treatment.conditions");
    if (!Array.isArray(list)) return [];
    const present = (a: unknown, b: unknown) => (a !== undefined && a !== null && a !== "" ? a : b);
    const conditions: Condition[] = [];
    for (const item of list) {
      if (isRecord(item)) {
        const name = answerText(item.name) || answerText(item.condition_name);
        if (name) conditions.push({ name, start: present(item.approximate_start_date, item.start_date), about: present(item.about, item.description) });
      } else {
        const name = answerText(item);
        if (name) conditions.push({ name });
      }
    }
    return conditions;
  }

  answerProfessionals(): AnswerRecord[] {
    const main = this.answerAt("health_professionals.main");
    const further = this.answerAt("health_professionals.further");
    const all = [main, ...(Array.isArray(further) ? further : [])];
    return all.filter((p): p is AnswerRecord => isRecord(p) && answerText(p.name) !== "");
  }

  /**
   * Pauses naming the items the form lists that are not among the answers now, and those it holds as
   * they were before the answers changed (an item whose answers this app put on the form and that
   * differ now); the claimant puts them right on the form. The run remembers them for the declaration
   * until a later look at the list shows none.
   */
  reportExtras(kind: "condition" | "professional", onForm: readonly string[], inAnswers: readonly { name: string; item: unknown }[]): void {
    const known = new Map(inAnswers.map((a) => [normalisedText(a.name), a.item]));
    const extras = onForm.filter((name) => !known.has(normalisedText(name)));
    const changed = onForm.filter((name) => {
      const key = normalisedText(name);
      const was = this.filledFrom.get(itemKey(kind, name));
      return known.has(key) && was !== undefined && was !== fingerprint(known.get(key));
    });
    const clauses: string[] = [];
    const names = (list: string[]) => `${kind}${list.length === 1 ? "" : "s"} ${list.map((name) => `"${name}"`).join(", ")}`;
    if (extras.length > 0) clauses.push(`the ${names(extras)}, which ${extras.length === 1 ? "is" : "are"} not among your answers now`);
    if (changed.length > 0) clauses.push(`the ${names(changed)} as ${changed.length === 1 ? "it was" : "they were"} before your answers changed`);
    if (clauses.length === 0) {
      this.differences.delete(kind);
      return;
    }
    const text = clauses.join(", and ");
    this.differences.set(kind, text);
    const one = extras.length + changed.length === 1;
    const fix = changed.length === 0 ? "Remove" : extras.length === 0 ? "Change" : "Remove or change";
    this.stop(`The form has ${text}. ${fix} ${one ? "it" : "them"} on the form, then continue`);
  }

  /**
   * The answer the last decision sent never reached the form, as far as the run can tell (its load
   * failed, or a server error came back in place of the next page): a file it put up is not counted as
   * gone up, and the form's list of uploaded files is read again before any further upload, in case
   * the form got it after all.
   */
  answerNotTaken(): void {
    const sent = this.uploadSent;
    this.uploadSent = null;
    if (sent === null) return;
    this.filesTried.delete(sent);
    this.uploadedList = null;
    this.log(`[PIP] "${sent}" wasn't sent: the form didn't answer. It goes up once the form's list of uploaded files shows it isn't there`);
  }

  /** Notes the answers a condition or professional was put on the form from. */
  itemFilled(kind: "condition" | "professional", name: string, item: unknown): void {
    if (name) this.filledFrom.set(itemKey(kind, name), fingerprint(item));
  }
}

/** Where `filledFrom` keeps a condition's or professional's answers: by kind and compared name. */
function itemKey(kind: "condition" | "professional", name: string): string {
  return `${kind}:${normalisedText(name)}`;
}

/** A value's text form for telling whether answers changed. */
export function fingerprint(value: unknown): string {
  return JSON.stringify(value ?? null);
}

/** The texts of a look's list; a look is a page's report, so its members are checked, not trusted. */
export function stringsOf(list: unknown): string[] {
  return Array.isArray(list) ? list.filter((item): item is string => typeof item === "string") : [];
}

/** The look's task rows, each with a text name and status and a text or null link. */
export function taskRowsOf(look: Look): TaskRow[] {
  if (!Array.isArray(look.taskRows)) return [];
  return look.taskRows.filter((row): row is TaskRow => isRecord(row)).map((row) => ({
    name: typeof row.name === "string" ? row.name : answerText(row.name),
    href: typeof row.href === "string" ? row.href : null,
    status: typeof row.status === "string" ? row.status : answerText(row.status),
  }));
}

/**
 * What a look says of trouble at the form's service, or null: its own "problem with the service" page
 * (no status), or any page that came with a server error status, such as a gateway's 502 or 503 page.
 */
export function serviceTrouble(look: Look): { status?: number } | null {
  const title = typeof look?.title === "string" ? look.title : "";
  if (title.toLowerCase().includes("problem with the service")) return {};
  const status = look?.status;
  return typeof status === "number" && status >= 500 ? { status } : null;
}

/**
 * A page of trouble in place of the form's page: loaded again by a plain GET after a delay, a bounded
 * number of times in a row, and never read for actions. Whatever the last decision sent did not reach
 * the form, as far as the run knows.
 */
function serviceError(engine: Engine, key: string, url: string, trouble: { status?: number }): Decision {
  engine.serviceErrorCount += 1;
  engine.answerNotTaken();
  const { status } = trouble;
  if (engine.serviceErrorCount > MAX_RELOADS) {
    engine.stop(
      status === undefined
        ? 'DWP keeps showing "Sorry, there is a problem with the service"'
        : `The form's service keeps answering with an error (${status}). Try again in a few minutes: press Stop, then Carry on`,
    );
  }
  const tries = `try ${engine.serviceErrorCount} of ${MAX_RELOADS}`;
  engine.log(
    status === undefined
      ? `[PIP] DWP service error on "${key}" — reloading in 5s (${tries})`
      : `[PIP] The form's service answered with an error (${status}) on "${key}" — loading the page again in 5s (${tries})`,
  );
  return { actions: [], reloadIn: RELOAD_DELAY, reloadUrl: withoutFragment(url) };
}

function isConfirmationKey(key: string): boolean {
  const lower = key.toLowerCase();
  return CONFIRMATION_WORDS.some((word) => lower === word || lower.endsWith(`/${word}`));
}

function declaration(engine: Engine): Decision {
  // A run that carries on here without having seen the task list knows nothing yet of the sections or
  // the uploaded files: it checks the form from its task list, through the uploads, before it says
  // whether the form is filled.
  if (engine.carriedOn && engine.lastTaskRows.length === 0) {
    engine.log("[PIP] Checking the form from its task list before the declaration");
    return { actions: [], goTo: engine.origin + TASK_LIST_PATH };
  }
  engine.declarationSeen = true;
  const rows = engine.lastTaskRows.filter((row) => !isSubmitRow(row));
  const unfinished = rows.filter((row) => row.status !== "Completed");
  // What the form holds that the answers do not, the files it refused that no list has shown since, and
  // the files the last list read did not show (a claimant who went on past a pause that named them).
  const has = [...engine.differences.values()];
  const lacks = [
    ...[...engine.filesRefused].map(([name, reason]) => `"${name}", which the form refused: ${reason}`),
    ...engine.filesUnlisted.filter((name) => !engine.filesRefused.has(name)).map((name) => `"${name}", which the form does not list`),
  ];
  const differs = [has.length > 0 ? `it has ${has.join("; ")}` : "", lacks.length > 0 ? `it lacks ${lacks.join("; ")}` : ""].filter((clause) => clause !== "");
  const filled = rows.length > 0 && unfinished.length === 0 && differs.length === 0;
  const text = filled
    ? "Your form is filled in. Check it, then sign and send it yourself"
    : unfinished.length === 0 && differs.length > 0
      ? `Declaration page, but the form differs from your answers: ${differs.join("; ")}. Put this right on the form before you sign`
      : `Declaration page, but not every section is Completed: ${rows.length === 0 ? "no task list seen yet" : unfinished.map((row) => row.name).join(", ")}`;
  engine.log(`[PIP] ${text}`);
  return { actions: [], stop: text, filled };
}

export function decideLook(engine: Engine, look: Look, dispatch: (stage: 1 | 2, key: string) => Handler | undefined): Decision {
  engine.actions = [];
  engine.goTo = null;
  try {
    const url = typeof look?.url === "string" ? look.url : "";
    const page = pageKey(url, engine.origin);
    if (!page) engine.stop(`Not on a PIP form page (${url}). Sign in, or get back to ${engine.origin}/home — the runner follows`);
    const rows = taskRowsOf(look);
    if (rows.length > 0) engine.lastTaskRows = rows;
    const { key, stage } = page;

    // A page of trouble at the service stands at the address of the page it replaced: it is told
    // before anything is read from the address, so it is never taken for the declaration, the
    // confirmation or a page to fill.
    const trouble = serviceTrouble(look);
    if (trouble) return serviceError(engine, key, url, trouble);

    // The run ends only on the service's page after the claimant has sent the claim from the
    // declaration page: an upload's or a section's "complete" page earlier in the form never ends it.
    if (stage === 2 && engine.declarationSeen && isConfirmationKey(key)) {
      engine.log(`[PIP] Confirmation page reached: ${url}`);
      return { actions: [], done: true };
    }
    if (stage === 2 && key === DECLARATION_KEY) return declaration(engine);
    engine.serviceErrorCount = 0;

    const sent = engine.uploadSent;
    engine.uploadSent = null;
    const error = typeof look.error === "string" ? look.error : "";
    if (error.trim() !== "") {
      // The upload page back with an error has refused the file just put on it: the run names it.
      if (sent !== null && stage === 2 && key === UPLOAD_PAGE_KEY) {
        engine.filesRefused.set(sent, error);
        engine.stop(`The form refused "${sent}": ${error}. Upload a copy it takes on this page yourself, or go back to the uploaded files — filling carries on with the other files after`);
      }
      engine.stop(`The page shows an error: ${error}`);
    }

    engine.stepCount += 1;
    if (engine.stepCount > MAX_STEPS) engine.stop(`Over ${MAX_STEPS} steps — the runner may be looping`);

    const handler = dispatch(stage, key);
    if (!handler) {
      engine.log(`[COVERAGE] No handler for "${key}"`);
      engine.stop(`No handler for "${key}". Fill the page and click its button — the runner follows`);
    }
    engine.log(`[PIP] Step ${engine.stepCount}: ${key}`);
    handler(engine, key, look);
    return engine.goTo === null ? { actions: engine.actions } : { actions: [], goTo: engine.goTo };
  } catch (failure) {
    const text = failure instanceof Stop ? failure.text : `Unexpected error: ${failure instanceof Error ? failure.message : String(failure)}`;
    engine.log(`[PAUSE] ${text}`);
    return { actions: engine.actions, stop: text };
  }
}
