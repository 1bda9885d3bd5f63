// The decision engine's state for one filling run, and the helpers its page handlers share. The cycle
// that turns each look into a decision is in cycle.ts; the handlers in stage-one.ts and stage-two.ts;
// the read-back of the form before the declaration in readback.ts.
import { cssString } from "../page-scripts";
import type { Action, AnswerObject, EvidenceUpload, Look, TaskRow } from "../types";
import { answerAt, answerText, holdsRecord, isRecord, yesNoAnswer, type AnswerRecord } from "./answers";
import { answerConditions, answerProfessionals, itemKey, type Condition, type Identity, type ItemKind } from "./items";
import { isSandbox } from "./pages";
import { digest, emptyRecord, type ClaimRecord } from "./record";
import { readUploadedList, type ListedFile, type UploadedList } from "./uploads";
import { enteredAs, oneLine } from "./values";

export const MAX_TEXT = 5000;
export const MAX_STEPS = 400;
export const RELOAD_DELAY = 5000;
export const MAX_RELOADS = 3;
export const DECLARATION_KEY = "submit-application/declaration";
export const UPLOAD_PAGE_KEY = "upload/<id>/file";
export const UPLOADED_FILES_KEY = "submit-application/uploaded-files";

export type { Condition };

/** A pause: the handler's remaining work is abandoned and the run waits for the claimant. */
export class Stop {
  constructor(readonly text: string) {}
}

export interface RunnerInput {
  answers: AnswerObject;
  origin: string;
  log?: (line: string) => void;
  evidence?: EvidenceUpload[];
  /** The run carries on after a stop, on whatever page the form window shows. */
  carriedOn?: boolean;
  /**
   * What this computer keeps of the claim (the files put on the form, what each section was filled
   * from, what the first part held when sent). The engine reads it and adds to it, and tells
   * `recordChanged` each time, so whoever keeps it can write it down.
   */
  record?: ClaimRecord;
  recordChanged?: () => void;
}

/** The claimant's answers and evidence as they are now: what a run fills from. */
export interface Inputs {
  answers: AnswerObject;
  evidence: EvidenceUpload[];
}

export type Handler = (engine: Engine, key: string, look: Look) => void;

/** A page the read-back reads, and what it reads there. */
export interface ReadStep {
  path: string;
  kind: "task-list" | "section" | "conditions" | "condition-texts" | "professionals" | "professional" | "page" | "files" | "first-part";
  section?: string;
}

/** What the form showed on the pages read back. */
export interface FormReading {
  taskRows: TaskRow[] | null;
  /** Field values by page path (with "<id>" for an item's identifier) and field name. */
  fields: Map<string, Map<string, string | string[]>>;
  conditions: FormItem[] | null;
  professionals: FormItem[] | null;
  files: ListedFile[] | null;
  /** Pages that could not be read: another page came instead. */
  unread: string[];
}

/** An item on the form: its name, its second mark where shown, its fields where read, and its links. */
export interface FormItem {
  name: string;
  second?: string;
  fields: Map<string, string>;
  change?: string;
  remove?: string;
}

/** A read-back in progress: the pages still to read, what has been read, and where to go after. */
export interface ReadPass {
  purpose: "declaration" | "first-part";
  steps: ReadStep[];
  /** The step whose page the run has been sent to; null before the first and after the last. */
  current: ReadStep | null;
  /** Every page has been read: the run has been sent to `after`. */
  done: boolean;
  reading: FormReading;
  /** What the first part's pages held, by page and field, once read. */
  firstPart: Record<string, Record<string, string | string[]>>;
  /** Where the run goes once every page has been read. */
  after: string;
}

/** What a read-back found: whether the form equals the answers and evidence of `inputsKey`. */
export interface Verdict {
  inputsKey: string;
  equal: boolean;
  /** Each difference, described for the claimant. */
  differences: string[];
  /** Differences this app cannot put right on the form: the claimant must. */
  unfixable: string[];
}

export class Engine {
  answers: AnswerObject;
  evidence: EvidenceUpload[];
  /** A digest of the answers and evidence (what a read-back's verdict holds for), worked out when first asked for. */
  private inputsDigest: string | null = null;
  readonly origin: string;
  readonly log: (line: string) => void;
  readonly sandbox: boolean;
  readonly carriedOn: boolean;
  readonly record: ClaimRecord;
  private readonly recordChanged: () => void;

  actions: Action[] = [];
  /** An address of the form to go to instead of acting on the page; null unless a handler set it. */
  goTo: string | null = null;
  stepCount = 0;
  serviceErrorCount = 0;
  lastTaskRows: TaskRow[] = [];
  taskRowTries = new Map<string, number>();
  currentCondition: Condition | null = null;
  currentProfessional: AnswerRecord | null = null;
  /** The items the last summary of each loop listed; null until one is seen. */
  conditionsListed: FormItem[] | null = null;
  professionalsListed: FormItem[] | null = null;
  /** Items whose last page this run has filled, by kind and identity. */
  itemsAdded = new Set<string>();
  /** Item keys this run has changed through the form's Change link, so it does not change them twice. */
  itemsChanged = new Set<string>();
  /** Loops whose last summary held items the run could not put right: their section is not noted as filled. */
  listDiffers = new Set<ItemKind>();
  /** Entries of the form's last list of uploaded files; null until seen. */
  listedFiles: ListedFile[] | null = null;
  /** The evidence file the last decision put on an upload page, until the next look. */
  uploadSent: EvidenceUpload | null = null;
  /** The upload whose answer the look being decided is (the page the form showed after it), or null. */
  uploadAnswered: EvidenceUpload | null = null;
  /** Files the form refused, with its reason, until a list of uploaded files shows them. */
  filesRefused = new Map<string, string>();
  /** Files whose upload the form did not answer, or answered with a page of trouble: not sent, until a list shows them. */
  filesNotSent = new Set<string>();
  /** The page to go back to once the list of uploaded files has been read; null to carry on from the list. */
  returnTo: string | null = null;
  /** The address of a removal the run has chosen (a Remove link); the removal page's button is pressed only there. */
  removing: string | null = null;
  declarationSeen = false;
  /** Sections whose task-list row this run opened, so it filled them from their first page. */
  sectionsOpened = new Set<string>();
  /** The read-back in progress, the last verdict, and whether a page was filled since it. */
  readPass: ReadPass | null = null;
  verdict: Verdict | null = null;
  touched = false;
  /** Readings of the first part begun in this run: one cut short is begun again, a few times at most. */
  firstPartTries = 0;
  /** Sections and items the last read-back found different: the run fills them again. */
  fixSections = new Set<string>();
  fixItems = new Set<string>();
  /** Differences a read-back sent the run to put right: found again after that, they are the claimant's to see to. */
  triedFixing = new Set<string>();
  readBacks = 0;

  constructor(input: RunnerInput) {
    this.answers = isRecord(input.answers) ? input.answers : {};
    this.evidence = Array.isArray(input.evidence) ? input.evidence : [];
    this.origin = input.origin;
    this.log = input.log ?? ((line: string) => console.log(line));
    this.sandbox = isSandbox(input.origin);
    this.carriedOn = input.carriedOn === true;
    this.record = input.record ?? emptyRecord();
    this.recordChanged = input.recordChanged ?? (() => undefined);
  }

  /**
   * Takes the answers and evidence as they are now. When they differ from the run's, an item being
   * added that the answers no longer hold is dropped, no earlier read-back's verdict holds, and every
   * task-list row may be opened again.
   */
  setInputs(inputs: Inputs): void {
    const answers = isRecord(inputs.answers) ? inputs.answers : {};
    const evidence = Array.isArray(inputs.evidence) ? inputs.evidence : [];
    const key = inputsKeyOf(answers, evidence);
    if (key === this.inputsKey) return;
    this.answers = answers;
    this.evidence = evidence;
    this.inputsDigest = key;
    this.verdict = null;
    this.triedFixing.clear();
    // Sections and items filled from the answers before may be out of date now: each may be filled again.
    this.taskRowTries.clear();
    this.itemsChanged.clear();
    const same = (a: unknown, b: unknown) => digest(a) === digest(b);
    if (this.currentCondition && !this.answerConditions().some((c) => same(c, this.currentCondition))) this.currentCondition = null;
    if (this.currentProfessional && !this.answerProfessionals().some((p) => same(p, this.currentProfessional))) this.currentProfessional = null;
  }

  get inputsKey(): string {
    this.inputsDigest ??= inputsKeyOf(this.answers, this.evidence);
    return this.inputsDigest;
  }

  /** Tells the keeper of the record that it changed. */
  noteRecord(): void {
    this.recordChanged();
  }

  /** What the form's last list of uploaded files says about the evidence now; null until a list was read. */
  get uploadedList(): UploadedList | null {
    return this.listedFiles === null ? null : readUploadedList(this.listedFiles, this.evidence, this.record.files);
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
    return answerConditions(this.answers);
  }

  answerProfessionals(): AnswerRecord[] {
    return answerProfessionals(this.answers);
  }

  /** Notes the answers an item was put on the form from, under its identity. */
  itemFilled(kind: ItemKind, id: Identity, item: unknown): void {
    if (id.name === "") return;
    this.record.sections[itemKey(kind, id)] = digest(item);
    this.noteRecord();
  }

  /** Whether the record says the item on the form was filled from answers other than `item`. */
  filledFromOther(kind: ItemKind, id: Identity, item: unknown): boolean {
    const was = this.record.sections[itemKey(kind, id)];
    return was !== undefined && was !== digest(item);
  }

  /**
   * The answer the last decision sent never reached the form, as far as the run can tell (its load
   * failed, or a page of trouble came back in place of the next page): a file it put up is not sent, no
   * page is read as the upload's answer, and the form's list of uploaded files is read again before
   * anything more goes up, in case the form got it after all.
   */
  answerNotTaken(why = "the form didn't answer"): void {
    const sent = this.uploadSent;
    this.uploadSent = null;
    if (sent === null) return;
    this.listedFiles = null;
    this.filesNotSent.add(sent.name);
    this.log(`[PIP] "${sent.name}" was not sent: ${why}. It goes up once the form's list of uploaded files shows it isn't there`);
  }
}

/** A digest of the answers and of the evidence files' names and bytes. */
export function inputsKeyOf(answers: AnswerObject, evidence: readonly EvidenceUpload[]): string {
  return digest([answers, evidence.map((f) => [f.name, f.type, f.sha256 ?? digest(f.base64)])]);
}
