// The run controller's state machine, kept apart from React so that it can be driven directly: it
// loads the form target, starts, resumes, stops and forgets runs, reads every page of the window
// `form` through the form view's handle and carries out each decision of the engine.
import { BrixError, BrixUnreachable, shownMessage } from "../foundation/brix";
import { inputsKeyOf } from "./decide/engine";
import { serviceTrouble } from "./decide/looks";
import { TASK_LIST_PATH, withoutFragment } from "./decide/pages";
import { GATE_PATH, GATE_REFUSED, LOOK_TOO_LONG } from "./page-scripts";
import { EMPTY_PROGRESS, progressFromTaskRows } from "./progress";
import { emptyRecord, type ClaimRecord } from "./decide/record";
import type { RunServices, DecisionRunner } from "./run-services";
import type { AnswerObject, Claimant, Decision, EvidenceUpload, FormTarget, Look, PageMessage, Progress, RunState, TaskRow } from "./types";

export interface FormViewHandle {
  /** Runs a script in the form's page; with `document` (a look's), only in that document. */
  injectJavaScript(script: string, document?: string): void;
  reload(): void;
  /** Settles once the window has been asked to run an empty script; a closed window is reported to `onWindowClosed`. */
  check?(): Promise<void>;
}

export interface LoadEvent {
  /** At a load's end: the new page's HTTP status, or why the load failed (the window then still shows its page). */
  nativeEvent: { url: string; status?: number; error?: string };
}
export interface MessageEvent {
  nativeEvent: { data: string };
}

export interface FormEvents {
  onLoadStart(event: LoadEvent): void;
  onLoadEnd(event: LoadEvent): void;
  onMessage(event: MessageEvent): void;
  /** The window `form` turned out to be closed when a script was sent to it. */
  onWindowClosed(): void;
  /** A script for one document did not run: the window `form` shows another page. */
  onPageChanged(): void;
}

/** What the screens see of the controller; a new record on every change. */
export interface RunSnapshot {
  form: FormTarget | null;
  claimant: Claimant | null;
  runState: RunState;
  progress: Progress;
  status: string;
  /** Every task-list section except the submit row is Completed, by the last task list seen. */
  formComplete: boolean;
  /**
   * The run is paused on the declaration page, and the form, read back, equals the answers and evidence
   * as they are now: the declaration may be offered.
   */
  atDeclaration: boolean;
  /** The path of the page of the form a look was last decided for; null before any, and after a reset. */
  lastPage: string | null;
  /** The form is being read back, or the answers and evidence read again, before the declaration is offered. */
  checking: boolean;
  /**
   * When this app began a claim on the form for the signed-in account (an ISO 8601 time, from what
   * this computer keeps of it); null when it has begun none.
   */
  claimBegun: string | null;
  /** The form no longer shows the claim begun: its session there ended. */
  claimLost: boolean;
}

export { EMPTY_PROGRESS };

export const START_PATH = "/eligibility/check-if-eligible";
export { TASK_LIST_PATH };

/** How long a click may go without a page load before the page is read again. */
export const NAVIGATION_WAIT_MS = 10_000;
/** How long a running run may hear nothing from the window before it checks the window is still open. */
export const WINDOW_CHECK_MS = 5_000;
/** How long a run that has sent the window to a page waits for that page to be read before it pauses. */
export const LOAD_WAIT_MS = 30_000;
/** How often one page load may be read again because it changed under an action, before the run pauses. */
export const MAX_LOOKS_AGAIN = 3;
/** After a page of the run's could not be loaded: the wait before it is loaded again, and how often in a row. */
export const LOAD_RETRY_MS = 5_000;
export const MAX_LOAD_RETRIES = 3;

export const TEXTS = {
  fetching: "Fetching your answers from BRIX…",
  evidenceNotReady: "Finish Supporting information on the PIP page first: add your evidence, or say there is none",
  scriptFailed: " — fill in this page and press its button, filling carries on after",
  stopped: "Stopped",
  answersNotReady: "Your answers aren’t ready yet",
  answersOutOfReach: "[PIP] Quillory can’t connect just now to fetch your answers again: filling carries on with your answers as they were last fetched",
  noTarget: "Your form isn’t set up yet — call Quillory",
  badTarget: "Your form’s address isn’t one Quillory can open — call Quillory",
  submittedSandbox: "Submitted — the sandbox has the application",
  submittedLive: "Submitted — your application is with the DWP",
  filledFailed: "BRIX wasn't told the form is filled in: ",
  submittedFailed: "BRIX wasn't told about the submission: ",
  elsewhere: (origin: string, form: string) =>
    `The form window is showing ${origin}, not your form. Go back to ${form} — filling carries on there`,
  gateRefused: "The sandbox didn’t let the form window in: its access key was refused. Call Quillory to check it",
  gateFailed: "Your form couldn’t be opened: the sandbox didn’t answer the form window. Stop filling, then start again",
  stuck: "The page didn’t move on after its button was pressed. Check the page and press its button — filling carries on after",
  noLoad: "The form window hasn’t shown a page of your form for 30 seconds. Stop filling, then start again",
  screenLeft: "Filling paused because the form screen was closed. Open it again to carry on",
  windowClosed: "Filling paused because the form window was closed. Leave this screen and come back to open the form again, then carry on",
  pageChanged:
    "This page kept changing while it was being filled, or asks for an answer where it would go somewhere else, so nothing more was put on it. Check the page, fill it in yourself and press its button — filling carries on after",
  tooLong: "This page holds more than Quillory can read at once. Fill it in yourself and press its button — filling carries on after",
  unsent: (reason: string) => `Quillory couldn’t read this page (${reason}). Fill it in yourself and press its button — filling carries on after`,
  unreachableRetry: (reason: string, tries: number) =>
    `The form couldn’t be reached: ${reason}. Trying again in ${LOAD_RETRY_MS / 1000} seconds (try ${tries} of ${MAX_LOAD_RETRIES})`,
  unreachableStill: (reason: string) =>
    `The form still couldn’t be reached: ${reason}. Check your internet connection — filling carries on by itself when a page of your form loads again, or press Stop, then Carry on`,
  unreachableOwn: (reason: string) =>
    `The form couldn’t be reached: ${reason}. Nothing on your page was lost: press its button again when you’re ready — filling carries on after`,
  unreachableIdle: (reason: string) => `The form couldn’t be reached: ${reason}. Nothing on your page was lost: press its button again when you’re ready`,
  unreachableFirst: (reason: string) => `The form couldn’t be reached: ${reason}. Check your internet connection, then try again with the button below`,
  carryOn: (begun: string) =>
    `You began filling in your form on ${shortDate(begun)}. Marlo carries on with that claim where it stopped`,
  claimLost: (begun: string) =>
    `A claim was already begun for you on the form on ${shortDate(begun)}, but the form no longer shows it: its session there has ended, and that claim can’t be reached from here. Nothing more was sent. Call the DWP on 0800 917 2222 to carry on with it. Quillory won’t begin a second claim; if you choose to make a new one, start it on the form yourself, then press Carry on`,
  newClaimReady: "You started a new claim on the form. Press Carry on filling my form and Marlo fills in the new one",
  newClaimChosen: "You started a new claim on the form. Marlo fills in this one from here",
  serviceTroubleOwn: (status: number | undefined) =>
    `The form’s service had a problem${status === undefined ? "" : ` (error ${status})`} and may not have your answers from this page. Your page is back as you left it: press its button again — filling carries on after`,
} as const;

/** A day as "14 December 2026", from an ISO 8601 time (the text as it stands when it is not one). */
export function shortDate(iso: string): string {
  const day = new Date(iso);
  if (Number.isNaN(day.getTime())) return iso;
  return day.toLocaleDateString("en-GB", { day: "numeric", month: "long", year: "numeric" });
}

/** The progress a kept record of the claim says the task list last showed; empty when it says none. */
export function progressOfRecord(record: ClaimRecord | null): Progress {
  const p = record?.progress;
  if (!p || p.total === 0) return EMPTY_PROGRESS;
  return { completed: p.completed, total: p.total, percent: Math.min(99, Math.round((p.completed / p.total) * 100)), sections: [] };
}

function targetAddress(target: FormTarget, path: string): string {
  const key = target.accessKey;
  return key ? `${target.origin}${GATE_PATH}#${path}` : target.origin + path;
}

/** The online form's start page for a target; through the sandbox's gate page when it has an access key. */
export function formUrl(target: FormTarget): string {
  return targetAddress(target, START_PATH);
}

/**
 * The script that loads `address` in the window. When the window already shows that address but for
 * the part after "#" (the gate page, whose script only runs when it loads), setting the address would
 * only move within the page: the page is loaded again instead.
 */
export function loadScript(address: string): string {
  return `(function (to) {
  var hash = to.indexOf("#");
  if (hash >= 0 && location.href.split("#")[0] === to.slice(0, hash)) {
    location.hash = to.slice(hash);
    location.reload();
  } else {
    location.href = to;
  }
})(${JSON.stringify(address)});
true;`;
}

/** The online form's task list for a target, the same way. */
export function taskListUrl(target: FormTarget): string {
  return targetAddress(target, TASK_LIST_PATH);
}

/**
 * Where the form window opens when the form screen shows it: a run with task-list progress carries on
 * from the task list; one that has read pages of the form before any task list (the first part of the
 * form, which has no list of its own) from the page it last read, since the start page would begin the
 * form again and answer its first parts twice; anything else from the start page.
 */
export function windowStartUrl(target: FormTarget, run: Pick<RunSnapshot, "runState" | "progress" | "lastPage">): string {
  const { runState, progress, lastPage } = run;
  if (runState === "done") return formUrl(target);
  if (progress.total > 0) return taskListUrl(target);
  return lastPage !== null ? targetAddress(target, lastPage) : formUrl(target);
}

const LOOPBACK = new Set(["127.0.0.1", "localhost", "[::1]"]);

/**
 * A form target is used only when its origin is a plain web origin: http or https with a host and
 * nothing else, plain http only for this machine. Anything else (a script address, a path, a user
 * part) would let the back end's record run code in the form window or send answers elsewhere.
 */
export function usableTarget(value: unknown): FormTarget | null {
  if (value === null || typeof value !== "object") return null;
  const { origin, accessKey } = value as { origin?: unknown; accessKey?: unknown };
  if (typeof origin !== "string") return null;
  let url: URL;
  try {
    url = new URL(origin);
  } catch {
    return null;
  }
  if (url.protocol !== "https:" && !(url.protocol === "http:" && LOOPBACK.has(url.hostname))) return null;
  if (url.origin !== origin) return null;
  if (accessKey !== undefined && accessKey !== null && typeof accessKey !== "string") return null;
  return { origin, accessKey: (accessKey as string | null | undefined) ?? null };
}

function originOf(url: string): string | null {
  try {
    const origin = new URL(url).origin;
    return origin === "null" ? null : origin;
  } catch {
    return null;
  }
}

function pathOf(url: string): { path: string; hash: string } | null {
  try {
    const u = new URL(url);
    return { path: u.pathname, hash: u.hash };
  } catch {
    return null;
  }
}

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function parseMessage(data: unknown): PageMessage | null {
  if (typeof data !== "string") return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(data);
  } catch {
    return null;
  }
  if (!isRecord(parsed)) return null;
  if (parsed.type === "error" && typeof parsed.message === "string") return { type: "error", message: parsed.message };
  if (parsed.type === "changed") return { type: "changed" };
  if (parsed.type === "unsent" && typeof parsed.reason === "string") return { type: "unsent", reason: parsed.reason };
  if (parsed.type === "look" && isRecord(parsed.look)) {
    const look = parsed.look;
    if (typeof look.url === "string" && Array.isArray(look.taskRows)) return { type: "look", look: look as unknown as Look };
  }
  return null;
}

/** A back end that could not be reached, or whose gateway failed: the request may go through later. */
function outOfReach(err: unknown): boolean {
  return err instanceof BrixUnreachable || (err instanceof BrixError && err.status >= 500);
}

/** Every section the progress counts is Completed (and there is at least one): the strip's own rule. */
export function sectionsComplete(rows: TaskRow[]): boolean {
  const progress = progressFromTaskRows(rows);
  return progress !== null && progress.completed === progress.total;
}

/** Whether a kept record says the claim has reached the form: a page of it read, or a file put on it. */
function onTheForm(claim: ClaimRecord): boolean {
  return claim.lastPage !== undefined || claim.progress !== undefined || claim.files.length > 0;
}

export class RunController {
  readonly webView: { current: FormViewHandle | null } = { current: null };
  readonly formEvents: FormEvents;

  private snapshot: RunSnapshot = {
    form: null,
    claimant: null,
    runState: "idle",
    progress: EMPTY_PROGRESS,
    status: "",
    formComplete: false,
    atDeclaration: false,
    lastPage: null,
    checking: false,
    claimBegun: null,
    claimLost: false,
  };
  private readonly listeners = new Set<() => void>();

  private runner: DecisionRunner | null = null;
  private awaitingNavigation = false;
  private currentUrl = "";
  private filledReported = false;
  /** Bumped by stop, reset and a change of account: a start still in flight then gives up. */
  private generation = 0;
  /** Bumped by a change of account: a form load still in flight then gives up. */
  private accountEpoch = 0;
  private startingToken: number | null = null;
  /** The account fetch in flight, shared by everyone who asks for the form target meanwhile. */
  private formLoad: Promise<void> | null = null;
  /** The status line a failed form load wrote; a later successful load takes it away. */
  private loadFailure: string | null = null;
  private reloadTimer: ReturnType<typeof setTimeout> | null = null;
  private navigationTimer: ReturnType<typeof setTimeout> | null = null;
  private loadTimer: ReturnType<typeof setTimeout> | null = null;
  private navigationTimeouts = 0;
  /** How often the page of this load was read again because it changed under an action. */
  private looksAgain = 0;
  private windowCheckTimer: ReturnType<typeof setTimeout> | null = null;
  /** The address of the page the window shows (its last load that brought a page) and the status it came with. */
  private pageUrl = "";
  private pageStatus: number | undefined;
  /**
   * Whether the load going on, and the one that brought the page shown, were the run's own (not the
   * claimant's), and the address of the page each left.
   */
  private loadByRun = false;
  private pageByRun = false;
  private loadFrom = "";
  private pageFrom = "";
  /** The last load failed: its address, why, and whether it was the run's; gone once a load brings a page. */
  private failedLoad: { url: string; reason: string; byRun: boolean } | null = null;
  /** Failed loads of the run's in a row, and the wait before the next try. */
  private loadFailures = 0;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  /** What the claimant was told when their page was brought back; said again over the pause that page gives. */
  private ownPageNote: string | null = null;
  /**
   * The answers and evidence may have changed since the run last took them: set whenever the run
   * pauses, so that it takes them again before it goes on. A look that comes meanwhile waits for them.
   */
  private inputsStale = false;
  private refreshing: Promise<void> | null = null;
  private pendingLook: { look: Look; load: number } | null = null;
  /** Page loads started in the window, counted: a look older than the latest load is not decided. */
  private loads = 0;
  /** What the run last took of the answers and evidence, to tell whether they changed since. */
  private inputsDigest: string | null = null;
  /** The answers the run last took: what it goes on with while the back end cannot be reached. */
  private lastAnswers: AnswerObject | null = null;
  /** What this computer keeps of the claim the run fills, and the form origin it is kept for. */
  private record: { origin: string; claim: ClaimRecord } | null = null;
  /** Looks the run has decided on since it started: the first one shows whether the claim carries on. */
  private looksThisRun = 0;

  constructor(private readonly services: RunServices) {
    this.formEvents = {
      onLoadStart: (e) => this.onLoadStart(e),
      onLoadEnd: (e) => this.onLoadEnd(e),
      onMessage: (e) => this.onMessage(e),
      onWindowClosed: () => this.onWindowClosed(),
      onPageChanged: () => this.lookAgain(),
    };
  }

  // -------------------------------------------------------------------------------------------------
  // Subscription

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): RunSnapshot => this.snapshot;

  private set(changes: Partial<RunSnapshot>): void {
    // A pause (the window closed, a page that failed to load, the screen left) ends a read-back too: the
    // strip then says the form needs the claimant, not that it is being checked.
    if (changes.runState === "paused") {
      this.inputsStale = true;
      if (changes.checking === undefined) changes = { ...changes, checking: false };
    }
    this.snapshot = { ...this.snapshot, ...changes };
    if (this.snapshot.runState !== "running") this.clearWindowCheck();
    else if (this.windowCheckTimer === null) this.armWindowCheck();
    for (const l of [...this.listeners]) l();
  }

  /** Writes a line to the console and makes it the status; the engine logs through this too. */
  readonly log = (line: string): void => {
    console.log(line);
    this.set({ status: line });
  };

  get canResume(): boolean {
    return this.snapshot.runState !== "done" && (this.snapshot.progress.total > 0 || this.snapshot.claimBegun !== null);
  }

  get live(): boolean {
    return this.runner !== null;
  }

  // -------------------------------------------------------------------------------------------------
  // Operations

  loadForm = (): Promise<void> => {
    if (!this.formLoad) {
      const epoch = this.accountEpoch;
      const load = this.fetchForm(epoch).finally(() => {
        if (this.formLoad === load) this.formLoad = null;
      });
      this.formLoad = load;
    }
    return this.formLoad;
  };

  private async fetchForm(epoch: number): Promise<void> {
    try {
      const account = await this.services.fetchAccount();
      if (epoch !== this.accountEpoch) return;
      const claimant: Claimant = {
        firstName: account.firstName,
        lastName: account.lastName,
        leadRef: account.leadRef as string,
      };
      const raw = account.pipForm;
      const form = usableTarget(raw);
      // A claim this app began on the form carries on: its progress and the page it was at come from
      // what this computer keeps of it, so the window opens where the claim stands, not at the start.
      const record = form ? await this.findRecord(form.origin) : null;
      if (epoch !== this.accountEpoch) return;
      // An earlier failure's line goes once the account has been read.
      const failed = this.loadFailure !== null && this.snapshot.status === this.loadFailure;
      this.loadFailure = null;
      const changes: Partial<RunSnapshot> = failed ? { claimant, form, status: "" } : { claimant, form };
      if (record !== null && this.snapshot.runState === "idle" && this.runner === null) {
        changes.claimBegun = record.begun;
        if (this.snapshot.progress.total === 0) changes.progress = progressOfRecord(record);
        if (this.snapshot.lastPage === null && record.lastPage !== undefined) changes.lastPage = record.lastPage;
        if (this.snapshot.status === "" || failed) changes.status = TEXTS.carryOn(record.begun);
      }
      this.set(changes);
      if (!form) this.log(raw && typeof raw === "object" && "origin" in raw && raw.origin ? TEXTS.badTarget : TEXTS.noTarget);
    } catch (err) {
      if (epoch !== this.accountEpoch) return;
      const text = shownMessage(err);
      this.loadFailure = text;
      this.log(text);
    }
  }

  /** The kept record of the account's claim on the form at `origin`; null when there is none or it can't be read. */
  private async findRecord(origin: string): Promise<ClaimRecord | null> {
    try {
      return (await this.services.findClaimRecord?.(origin)) ?? null;
    } catch {
      return null;
    }
  }

  /** Notes in the kept record what the run last read of the form: the page, and the task list's progress. */
  private noteOnRecord(path: string | null, progress: Progress | null): void {
    const kept = this.record;
    if (!kept) return;
    const { claim } = kept;
    let changed = false;
    if (path !== null && claim.lastPage !== path) {
      claim.lastPage = path;
      changed = true;
    }
    if (progress && (claim.progress?.completed !== progress.completed || claim.progress?.total !== progress.total)) {
      claim.progress = { completed: progress.completed, total: progress.total };
      changed = true;
    }
    if (changed) void this.services.keepClaimRecord?.(kept.origin, claim).catch((err) => console.error(messageOf(err)));
  }

  /**
   * Whether the first page a run reads shows that the form no longer holds the claim it carries on: a
   * page of the form's origin that is no page of the form (the service's note that the session ended,
   * a sign-in), or, for a claim that reached the task list, the form's start page. (Later in a run, a
   * page that is not the form's is one the claimant may have to see to, such as the service's sign-in.)
   */
  private claimGone(look: Look): boolean {
    const kept = this.record;
    const form = this.snapshot.form;
    if (!kept || !form || this.looksThisRun > 0 || !onTheForm(kept.claim)) return false;
    if (!this.services.isFormPage(look.url, form.origin)) return true;
    return kept.claim.progress !== undefined && pathOf(look.url)?.path === START_PATH;
  }

  startRun = async (): Promise<void> => {
    // A second press while a start is on its way does nothing.
    if (this.startingToken !== null) return;
    const generation = this.generation;
    const token = generation;
    this.startingToken = token;
    try {
      // Without a target, the account is read again (an earlier read may have failed) and the start
      // goes on once it gives one.
      if (!this.snapshot.form) await this.loadForm();
      const form = this.snapshot.form;
      if (!form || generation !== this.generation) return;
      // A load of the run's that failed is loaded again (never sent again); a page the claimant could not
      // send stays as it is and is read as it stands.
      const again = this.loadAgainAt(form);
      let resume = this.snapshot.runState !== "done" && (again !== null || this.services.isFormPage(this.currentUrl, form.origin));
      // Told that the form no longer shows the claim begun, the claimant started a new one on the form
      // with their own click: the run fills that one, and this computer's record starts afresh.
      const newClaim = this.snapshot.claimLost && !this.pageByRun && pathOf(this.currentUrl)?.path === START_PATH;
      void this.services.sendPendingReports?.().catch(() => undefined);
      // A claim this app began (and the form still holds, as far as it knows) carries on where it stands.
      const begun = this.snapshot.runState !== "done" && !newClaim && (this.snapshot.claimBegun !== null || this.snapshot.progress.total > 0);
      if (!resume && !begun) this.set({ progress: EMPTY_PROGRESS, formComplete: false, atDeclaration: false });
      this.log(TEXTS.fetching);
      let inputs: { answers: AnswerObject; evidence: EvidenceUpload[] } | string;
      let record: ClaimRecord | undefined;
      try {
        inputs = await this.loadInputs();
        if (generation !== this.generation) return;
        if (typeof inputs === "string") {
          this.log(inputs);
          return;
        }
        if (newClaim) await this.services.keepClaimRecord?.(form.origin, emptyRecord());
        record = await this.services.openClaimRecord?.(form.origin);
        if (generation !== this.generation) return;
      } catch (err) {
        if (generation === this.generation) this.log(shownMessage(err));
        return;
      }
      // A run, also one that carries on after a stop, is built from the answers and evidence as they
      // stand now, and takes them again whenever it goes on; what is on the form the engine reads from
      // the form's own pages.
      let runner: DecisionRunner;
      const origin = form.origin;
      const kept = record;
      this.record = kept ? { origin, claim: kept } : null;
      // Not on a page of the form, a run that carries on a begun claim opens it where it stands.
      const carryOnAt = !resume && begun && kept && (kept.progress !== undefined || kept.lastPage !== undefined)
        ? windowStartUrl(form, { runState: "idle", progress: progressOfRecord(kept), lastPage: kept.lastPage ?? null })
        : null;
      if (carryOnAt !== null) resume = true;
      const recordChanged = kept ? () => void this.services.keepClaimRecord?.(origin, kept).catch((err) => console.error(messageOf(err))) : undefined;
      try {
        runner = this.services.createRunner({ ...inputs, origin, log: this.log, carriedOn: resume, record: kept, recordChanged });
      } catch (err) {
        this.log(messageOf(err));
        return;
      }
      this.inputsStale = false;
      this.pendingLook = null;
      this.inputsDigest = inputsKeyOf(inputs.answers, inputs.evidence);
      this.lastAnswers = inputs.answers;
      this.runner = runner;
      this.awaitingNavigation = false;
      this.filledReported = false;
      this.navigationTimeouts = 0;
      this.looksThisRun = 0;
      this.clearTimers();
      this.set({ runState: "running", claimBegun: kept?.begun ?? this.snapshot.claimBegun, claimLost: false });
      if (newClaim) this.log(TEXTS.newClaimChosen);
      const view = this.webView.current;
      if (!view) return;
      if (again !== null) this.sendWindow(again);
      else if (carryOnAt !== null) this.sendWindow(carryOnAt);
      else if (resume) view.injectJavaScript(this.services.look);
      else this.sendWindow(formUrl(form));
      this.watchLoad();
    } finally {
      if (this.startingToken === token) this.startingToken = null;
    }
  };

  stopRun = (): void => {
    this.generation++;
    this.startingToken = null;
    this.runner = null;
    this.clearTimers();
    this.pendingLook = null;
    this.set({ runState: "idle", status: TEXTS.stopped, atDeclaration: false, checking: false });
  };

  resetRun = (): void => {
    this.generation++;
    this.startingToken = null;
    this.runner = null;
    this.awaitingNavigation = false;
    this.currentUrl = "";
    this.filledReported = false;
    this.failedLoad = null;
    this.pendingLook = null;
    this.lastAnswers = null;
    this.record = null;
    this.clearTimers();
    this.set({ runState: "idle", progress: EMPTY_PROGRESS, status: "", formComplete: false, atDeclaration: false, checking: false, lastPage: null, claimBegun: null, claimLost: false });
  };

  /** Sends the reports the back end has not had yet (kept from an earlier run or an earlier start). */
  sendPendingReports = (): void => {
    void this.services.sendPendingReports?.().catch(() => undefined);
  };

  /** The session changed: nothing of the previous account's form, claimant or run may carry over. */
  forgetAccount = (): void => {
    this.accountEpoch++;
    this.formLoad = null;
    this.loadFailure = null;
    this.resetRun();
    this.set({ form: null, claimant: null });
  };

  /** The form view went away (the form screen was left): a running run waits instead of going on unseen. */
  viewClosed = (): void => {
    this.clearTimers();
    this.inputsStale = true;
    if (this.runner && this.snapshot.runState === "running") {
      this.set({ runState: "paused", status: TEXTS.screenLeft });
    }
  };

  /**
   * The form screen came into view again (from the declaration screen, or from another screen): a run
   * paused at the declaration takes the answers and evidence again before the declaration is shown as
   * offered or signed; when they changed, the offer is withdrawn and the form read back again.
   */
  recheck = async (): Promise<void> => {
    const runner = this.runner;
    if (!runner || !this.snapshot.atDeclaration) return;
    this.set({ checking: true });
    const changed = await this.takeInputs(runner).catch((err) => {
      this.log(shownMessage(err));
      return null;
    });
    if (this.runner !== runner) return;
    if (changed === false) {
      this.set({ checking: false });
      return;
    }
    this.set({ atDeclaration: false, checking: false });
    if (changed === true) this.webView.current?.injectJavaScript(this.services.look);
  };

  // -------------------------------------------------------------------------------------------------
  // Window events

  private onLoadStart({ nativeEvent }: LoadEvent): void {
    this.heardFromWindow();
    // While a run is filling, every load is the run's (its click, a start, a reload, the gate going on);
    // otherwise it is the claimant's own.
    this.loadByRun = this.runner !== null && this.snapshot.runState === "running";
    this.loadFrom = this.pageUrl;
    this.loads++;
    this.currentUrl = nativeEvent.url;
    this.awaitingNavigation = false;
    this.navigationTimeouts = 0;
    this.looksAgain = 0;
    this.clearNavigationTimer();
    if (this.snapshot.atDeclaration) this.set({ atDeclaration: false });
  }

  private onLoadEnd({ nativeEvent }: LoadEvent): void {
    this.heardFromWindow();
    if (nativeEvent.error !== undefined) {
      this.onLoadFailed(nativeEvent.url, nativeEvent.error);
      return;
    }
    this.currentUrl = nativeEvent.url;
    this.pageUrl = nativeEvent.url;
    this.pageStatus = nativeEvent.status;
    this.pageByRun = this.loadByRun;
    this.pageFrom = this.loadFrom;
    this.failedLoad = null;
    if (!this.runner) return;
    if (!this.onTarget(nativeEvent.url)) {
      this.pauseElsewhere(nativeEvent.url);
      return;
    }
    this.webView.current?.injectJavaScript(this.services.look);
  }

  private onMessage({ nativeEvent }: MessageEvent): void {
    this.heardFromWindow();
    const runner = this.runner;
    if (!runner) return;
    const message = parseMessage(nativeEvent.data);
    if (!message) return;
    if (message.type === "changed") {
      this.lookAgain();
      return;
    }
    if (message.type === "unsent") {
      if (this.onTarget(this.currentUrl)) this.pause(message.reason === LOOK_TOO_LONG ? TEXTS.tooLong : TEXTS.unsent(message.reason));
      return;
    }
    if (message.type === "error") {
      if (!this.onTarget(this.currentUrl)) return;
      // The gate script's report that its request to the gate failed: the form never opened.
      if (pathOf(this.currentUrl)?.path === GATE_PATH) {
        this.pause(message.message === GATE_REFUSED ? TEXTS.gateRefused : TEXTS.gateFailed);
        return;
      }
      this.clearNavigationTimer();
      this.set({ runState: "paused" });
      this.log(message.message + TEXTS.scriptFailed);
      return;
    }
    const look = this.withStatus(message.look);
    // Only a page of the form target's origin, in a window that last loaded a page of it, is read.
    if (!this.onTarget(look.url) || !this.onTarget(this.currentUrl)) {
      this.pauseElsewhere(this.onTarget(look.url) ? this.currentUrl : look.url);
      return;
    }
    const where = pathOf(look.url);
    if (where?.path === GATE_PATH) {
      // The gate page with an address after "#" is on its way to the form; without one it is the
      // gate's answer to a key it refused.
      if (where.hash.length <= 1) this.pause(TEXTS.gateRefused);
      return;
    }
    if (this.awaitingNavigation) return;
    if (!this.pageByRun && this.backToOwnPage(look)) return;
    this.loadFailures = 0;
    if (this.snapshot.claimLost && !this.pageByRun && pathOf(look.url)?.path === START_PATH) {
      // Told, the claimant started a new claim on the form themselves: the run ends, and the next start
      // fills the new claim from its first page, with a record of its own.
      this.clearTimers();
      this.generation++;
      this.runner = null;
      this.set({ runState: "idle", status: TEXTS.newClaimReady });
      return;
    }
    if (this.claimGone(look)) {
      // Nothing is filled on a page that is not the claim: a second claim is begun only by the claimant.
      this.clearTimers();
      this.set({ claimLost: true });
      this.pause(TEXTS.claimLost(this.record?.claim.begun ?? this.snapshot.claimBegun ?? ""));
      return;
    }
    this.looksThisRun += 1;
    if (this.services.isFormPage(look.url, this.snapshot.form?.origin ?? "")) {
      const path = pathOf(look.url)?.path ?? null;
      if (path !== this.snapshot.lastPage) this.set({ lastPage: path });
      this.noteOnRecord(path, null);
    }
    if (this.inputsStale || this.refreshing) {
      // The run goes on, with the answers and evidence as they are now: from this look, not once they
      // have come, it is running (a pause left standing meanwhile would be taken for one on this page).
      this.pendingLook = { look, load: this.loads };
      if (!this.refreshing) {
        if (this.snapshot.runState === "paused") this.set({ runState: "running" });
        void this.refresh(runner);
      }
      return;
    }
    this.decideLook(runner, look);
  }

  /**
   * Loads the answers and evidence for a run; a text when the evidence is not settled. Given the answers
   * a run took before, a back end out of reach (no connection, or a gateway in front of it failing) is
   * not a stop: the evidence is read from this computer again and the answers last taken stand, the
   * latest there are, until the run next goes on.
   */
  private async loadInputs(before: AnswerObject | null = null): Promise<{ answers: AnswerObject; evidence: EvidenceUpload[] } | string> {
    const evidence = await this.services.loadEvidenceForRun();
    if (!evidence.ready) return TEXTS.evidenceNotReady;
    let answers: unknown;
    try {
      answers = await this.services.fetchAnswerObject();
    } catch (err) {
      if (before === null || !outOfReach(err)) throw err;
      this.log(TEXTS.answersOutOfReach);
      answers = before;
    }
    if (!isRecord(answers)) return TEXTS.answersNotReady;
    const files = evidence.files;
    return { answers: { ...answers, supporting_evidence: { upload_now: files.length > 0, files: files.map((f) => f.name) } }, evidence: files };
  }

  /** Hands the runner the answers and evidence as they are now; whether they changed (null when they could not be taken). */
  private async takeInputs(runner: DecisionRunner): Promise<boolean | null> {
    const inputs = await this.loadInputs(this.lastAnswers);
    if (this.runner !== runner) return null;
    if (typeof inputs === "string") {
      this.pause(inputs);
      return null;
    }
    this.inputsStale = false;
    this.lastAnswers = inputs.answers;
    const before = this.inputsDigest;
    this.inputsDigest = inputsKeyOf(inputs.answers, inputs.evidence);
    runner.update?.(inputs);
    return before !== null && before !== this.inputsDigest;
  }

  /** Takes the inputs again, then decides the look that waited for them, unless a later page has begun loading. */
  private refresh(runner: DecisionRunner): Promise<void> {
    const done = this.takeInputs(runner)
      .catch((err) => {
        if (this.runner === runner) this.pause(shownMessage(err));
        return null;
      })
      .then((taken) => {
        this.refreshing = null;
        const pending = this.pendingLook;
        this.pendingLook = null;
        if (taken === null || this.runner !== runner || !pending || pending.load !== this.loads || this.awaitingNavigation) return;
        this.decideLook(runner, pending.look);
      });
    this.refreshing = done;
    return done;
  }

  private decideLook(runner: DecisionRunner, look: Look): void {
    const progress = this.services.progressFromTaskRows(look.taskRows);
    if (progress) {
      this.set({ progress, formComplete: sectionsComplete(look.taskRows) });
      this.noteOnRecord(null, progress);
    }

    let decision: Decision;
    try {
      decision = runner.decide(look);
    } catch (err) {
      this.pause("Unexpected error: " + messageOf(err));
      return;
    }
    this.clearTimers();
    const note = this.ownPageNote;
    this.ownPageNote = null;
    this.carryOut(decision, look);
    if (note !== null && decision.stop !== undefined) this.log(note);
  }

  private carryOut(decision: Decision, look: Look): void {
    if (decision.done) {
      this.services.reportPipSubmitted().catch((err) => console.error(TEXTS.submittedFailed + messageOf(err)));
      void this.services.cancelReviewReminders().catch(() => undefined);
      this.runner = null;
        const origin = this.snapshot.form?.origin ?? "";
      this.set({
        runState: "done",
        status: this.services.isSandbox(origin) ? TEXTS.submittedSandbox : TEXTS.submittedLive,
        progress: { ...this.snapshot.progress, percent: 100 },
        lastPage: null,
      });
      return;
    }
    if (decision.filled && !this.filledReported) {
      this.filledReported = true;
      this.services.reportPipFormFilled().catch((err) => console.error(TEXTS.filledFailed + messageOf(err)));
      void this.services.scheduleReviewReminders().catch(() => undefined);
    }
    // Only the declaration decision carries `filled`; it always pauses. A form not filled, or one the
    // run knows differs from the answers, is not one to sign.
    const atDeclaration = decision.filled === true && decision.stop !== undefined;
    this.set({ runState: decision.stop !== undefined ? "paused" : "running", atDeclaration, checking: decision.checking === true });
    if (decision.reloadIn !== undefined) {
      // A fresh request of the address without its fragment: never a form's submission sent again,
      // and never a jump within the page, which would load nothing.
      const address = withoutFragment(decision.reloadUrl ?? look.url);
      const runner = this.runner;
      this.reloadTimer = setTimeout(() => {
        this.reloadTimer = null;
        if (this.runner !== runner) return;
        this.sendWindow(address, true);
      }, decision.reloadIn);
      return;
    }
    if (decision.goTo !== undefined) {
      // A page the run must read first: loaded like a click's next page.
      this.awaitingNavigation = true;
      this.webView.current?.injectJavaScript(`location.href = ${JSON.stringify(withoutFragment(decision.goTo))};\ntrue;`);
      this.watchNavigation();
      return;
    }
    const clicks = decision.stop === undefined && decision.actions.some((a) => a.do === "click");
    this.awaitingNavigation = clicks;
    // The actions go only to the document the look read, and only to the elements it saw there.
    const handle = look.handle ?? null;
    const script = this.services.doScript(decision.actions, handle, this.snapshot.form?.origin ?? "");
    // Without a document (a look that had none) the script runs nowhere else either: it finds no look there.
    this.webView.current?.injectJavaScript(script, handle?.document || undefined);
    if (clicks) this.watchNavigation();
  }

  /**
   * An action found its page, or the element it was for, changed since the look it was decided on (or
   * the window had gone on to another page): nothing more was done there, and the page is read again
   * rather than filled from the old look. A page that keeps changing pauses the run.
   */
  private lookAgain(): void {
    if (!this.runner || this.snapshot.runState !== "running") return;
    this.clearNavigationTimer();
    this.awaitingNavigation = false;
    this.looksAgain += 1;
    if (this.looksAgain > MAX_LOOKS_AGAIN) {
      this.pause(TEXTS.pageChanged);
      return;
    }
    this.webView.current?.injectJavaScript(this.services.look);
  }

  /** After a click, a page load should start; if none does, read the page again once, then pause. */
  private watchNavigation(): void {
    const runner = this.runner;
    this.navigationTimer = setTimeout(() => {
      this.navigationTimer = null;
      if (this.runner !== runner || !this.awaitingNavigation) return;
      this.awaitingNavigation = false;
      this.navigationTimeouts++;
      if (this.navigationTimeouts === 1) this.webView.current?.injectJavaScript(this.services.look);
      else this.pause(TEXTS.stuck);
    }, NAVIGATION_WAIT_MS);
  }

  /**
   * After the run has sent the window to a page (a start, a timed reload), that page should be read:
   * when no page of the form has been read within `LOAD_WAIT_MS`, the run pauses and says so rather
   * than wait for ever.
   */
  private watchLoad(): void {
    const runner = this.runner;
    if (this.loadTimer !== null) clearTimeout(this.loadTimer);
    this.loadTimer = setTimeout(() => {
      this.loadTimer = null;
      if (this.runner === runner && this.snapshot.runState === "running") this.pause(TEXTS.noLoad);
    }, LOAD_WAIT_MS);
  }

  // -------------------------------------------------------------------------------------------------
  // Loads that failed, and pages of trouble after the claimant's own answer

  /**
   * A load that brought no page: the window still shows the page it showed. A load of the run's is
   * loaded again by a plain GET of its address after a wait, a bounded number of times in a row (an
   * answer is never sent again: the page is read afresh and decided on), and then the run pauses, to
   * carry on by itself once a page of the form loads. A load of the claimant's own (their answer on a
   * page the run left to them) is not loaded again over what they typed: they are told, and press the
   * page's button again.
   */
  private onLoadFailed(url: string, reason: string): void {
    const byRun = this.loadByRun;
    this.loadByRun = false;
    this.currentUrl = this.pageUrl;
    this.failedLoad = { url, reason, byRun };
    const runner = this.runner;
    if (!runner) {
      this.log(this.pageUrl === "" ? TEXTS.unreachableFirst(reason) : TEXTS.unreachableIdle(reason));
      return;
    }
    this.clearTimers();
    this.awaitingNavigation = false;
    if (!byRun) {
      this.pause(TEXTS.unreachableOwn(reason));
      return;
    }
    runner.answerNotTaken?.();
    this.loadFailures += 1;
    if (this.loadFailures > MAX_LOAD_RETRIES || !this.onTarget(url)) {
      this.pause(TEXTS.unreachableStill(reason));
      return;
    }
    this.set({ runState: "running" });
    this.log(TEXTS.unreachableRetry(reason, this.loadFailures));
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      if (this.runner === runner) this.sendWindow(url);
    }, LOAD_RETRY_MS);
  }

  /** The address a carry-on loads again: a failed load of the run's, or any when no page of the form is shown. */
  private loadAgainAt(form: FormTarget): string | null {
    const failed = this.failedLoad;
    if (failed === null || !this.onTarget(failed.url)) return null;
    return failed.byRun || !this.services.isFormPage(this.currentUrl, form.origin) ? failed.url : null;
  }

  /** Sends the window to an address (a GET): the run's own load, read when it ends. */
  private sendWindow(address: string, replace = false): void {
    this.webView.current?.injectJavaScript(replace ? `location.replace(${JSON.stringify(address)});\ntrue;` : loadScript(address));
    this.watchLoad();
  }

  /**
   * The claimant's own answer on a page was met by a page of trouble at that page's address (a gateway's
   * error, the service's "problem" page): the window goes back to their page, which comes back with
   * what they typed, and they are told to press its button again. Nothing is read or decided on the page
   * of trouble. (Trouble at another address, a page they went to, is loaded again like any other.)
   */
  private backToOwnPage(look: Look): boolean {
    const trouble = serviceTrouble(look);
    if (trouble === null || withoutFragment(look.url) !== withoutFragment(this.pageFrom)) return false;
    this.ownPageNote = TEXTS.serviceTroubleOwn(trouble.status);
    this.webView.current?.injectJavaScript("history.back();\ntrue;");
    this.pause(this.ownPageNote);
    return true;
  }

  /**
   * The look with the status its page came with, as the window's load said (never as the page says):
   * only for the page the window last loaded.
   */
  private withStatus(look: Look): Look {
    const { status: _claimed, ...reported } = look;
    const same = withoutFragment(look.url) === withoutFragment(this.pageUrl);
    return same && this.pageStatus !== undefined ? { ...reported, status: this.pageStatus } : reported;
  }

  /** Nothing more can be read or filled until the form screen opens the window again. */
  private onWindowClosed(): void {
    this.clearTimers();
    this.awaitingNavigation = false;
    if (this.runner && this.snapshot.runState === "running") this.pause(TEXTS.windowClosed);
  }

  /**
   * The shell says nothing when the window `form` is closed by hand. While a run goes on and the window
   * has been quiet for a while (a slow page, the gate on its way to the form), an empty script is sent:
   * the shell refuses it once the window is gone, and the view reports that as `onWindowClosed`.
   */
  private armWindowCheck(): void {
    this.clearWindowCheck();
    const going = () => this.runner !== null && this.snapshot.runState === "running";
    this.windowCheckTimer = setTimeout(() => {
      this.windowCheckTimer = null;
      const view = this.webView.current;
      if (!going() || !view?.check) return;
      const again = () => {
        if (going() && this.windowCheckTimer === null) this.armWindowCheck();
      };
      view.check().then(again, again);
    }, WINDOW_CHECK_MS);
  }

  private heardFromWindow(): void {
    if (this.windowCheckTimer !== null) this.armWindowCheck();
  }

  private clearWindowCheck(): void {
    if (this.windowCheckTimer !== null) clearTimeout(this.windowCheckTimer);
    this.windowCheckTimer = null;
  }

  private onTarget(url: string): boolean {
    const form = this.snapshot.form;
    return form !== null && originOf(url) === form.origin;
  }

  private pauseElsewhere(url: string): void {
    const origin = originOf(url) ?? "another page";
    this.clearTimers();
    this.awaitingNavigation = false;
    this.pause(TEXTS.elsewhere(origin, this.snapshot.form?.origin ?? ""));
  }

  private pause(text: string): void {
    this.clearNavigationTimer();
    this.set({ runState: "paused" });
    this.log(text);
  }

  private clearNavigationTimer(): void {
    if (this.navigationTimer !== null) clearTimeout(this.navigationTimer);
    this.navigationTimer = null;
  }

  private clearTimers(): void {
    this.clearNavigationTimer();
    if (this.reloadTimer !== null) clearTimeout(this.reloadTimer);
    this.reloadTimer = null;
    if (this.loadTimer !== null) clearTimeout(this.loadTimer);
    this.loadTimer = null;
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }
}
