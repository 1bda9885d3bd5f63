// The engine's reports to the back end (the form is filled in; the claim is submitted) are kept on
// this computer, per account, until the back end has them. A report that cannot be sent (no
// connection, the back end or a gateway in front of it failing) is tried again with a growing delay
// while the app runs, and again at the next start or run when the app ended first. A report the back
// end refused for what it is is dropped, with a line in the console; one refused for the session
// waits for the account's next sign-in.
import { BrixError } from "../foundation/brix";
import { accountKey, deleteItemAsync, getItemAsync, setItemAsync } from "../foundation/storage";

export type ReportKind = "filled" | "submitted";
const KINDS: readonly ReportKind[] = ["filled", "submitted"];

/** The local-storage key (followed by ":" and the account) of the reports an account has not delivered yet. */
export const PIP_PENDING_REPORTS_KEY = "pip_pending_reports";
/** The first wait before a failed report is sent again; each further failure doubles it, up to the cap. */
export const FIRST_RETRY_MS = 5_000;
export const MAX_RETRY_MS = 300_000;

export interface ReportQueueDeps {
  /** Sends one report with the signed-in account's session. */
  send: Record<ReportKind, () => Promise<void>>;
  /** The signed-in account, found out when this computer does not know it yet; null when signed out. */
  account: () => Promise<string | null>;
  /**
   * The signed-in account as this computer knows it, without asking the back end; null when unknown. A
   * report is only ever sent with its own account's session.
   */
  knownAccount: () => string | null;
}

/** What a failed send means for the report. */
type Outcome = "again" | "wait" | "drop";

function outcomeOf(err: unknown): Outcome {
  if (err instanceof BrixError) {
    if (err.status === 401) return "wait"; // the session ended: sent after the next sign-in
    if (err.status >= 500 || err.status === 408 || err.status === 429) return "again";
    return "drop"; // the back end had it and refused it: sending it again changes nothing
  }
  if (err instanceof Error && err.message === "Sign in first") return "wait";
  // Not sent, or no usable reply: the back end may not have it.
  return "again";
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

export class ReportQueue {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private delay = FIRST_RETRY_MS;
  /** The send going on, so that two never overlap and a report is never sent twice at once. */
  private sending: Promise<unknown> = Promise.resolve();

  constructor(private readonly deps: ReportQueueDeps) {}

  /** The reports kept for an account, in the order they are sent. */
  async pending(account: string): Promise<ReportKind[]> {
    const raw = await getItemAsync(accountKey(PIP_PENDING_REPORTS_KEY, account));
    let list: unknown;
    try {
      list = raw === null ? [] : JSON.parse(raw);
    } catch {
      list = [];
    }
    return Array.isArray(list) ? KINDS.filter((kind) => list.includes(kind)) : [];
  }

  private async keep(account: string, kinds: readonly ReportKind[]): Promise<void> {
    const key = accountKey(PIP_PENDING_REPORTS_KEY, account);
    if (kinds.length === 0) await deleteItemAsync(key);
    else await setItemAsync(key, JSON.stringify(kinds));
  }

  /**
   * Keeps a report for the signed-in account and sends what the account has waiting. Settles once this
   * first try has: with the report's own failure when it is still not delivered (further tries go on).
   */
  async deliver(kind: ReportKind): Promise<void> {
    const account = await this.deps.account();
    if (account === null) throw new Error("Sign in first");
    const kept = await this.pending(account);
    if (!kept.includes(kind)) await this.keep(account, [...kept, kind]);
    const failures = await this.sendKept(account);
    const failure = failures.get(kind);
    if (failure !== undefined) throw failure;
  }

  /** Sends every report kept for the signed-in account; never fails. */
  async flush(): Promise<void> {
    // Reports are kept only for an account this computer knows, so an unknown one has none waiting.
    const account = this.deps.knownAccount();
    if (account !== null) await this.sendKept(account).catch(() => undefined);
  }

  /** Forgets an account's kept reports (the account was deleted). */
  forget(account: string): Promise<void> {
    return this.keep(account, []);
  }

  /** Sends the account's kept reports one by one, after any send going on; gives the failures by report. */
  private sendKept(account: string): Promise<Map<ReportKind, unknown>> {
    const run = this.sending.then(() => this.sendNow(account));
    this.sending = run.catch(() => undefined);
    return run;
  }

  private async sendNow(account: string): Promise<Map<ReportKind, unknown>> {
    const failures = new Map<ReportKind, unknown>();
    let retry = false;
    for (const kind of await this.pending(account)) {
      // Another account signed in meanwhile: its session must never carry this account's report.
      if (this.deps.knownAccount() !== account) return failures;
      try {
        await this.deps.send[kind]();
      } catch (err) {
        failures.set(kind, err);
        const outcome = outcomeOf(err);
        if (outcome !== "drop") {
          retry ||= outcome === "again";
          continue;
        }
        console.error(`BRIX refused the "${kind}" report, which is not sent again: ${messageOf(err)}`);
      }
      await this.keep(account, (await this.pending(account)).filter((k) => k !== kind));
    }
    if (retry) this.retryLater(account);
    else this.delay = FIRST_RETRY_MS;
    return failures;
  }

  private retryLater(account: string): void {
    if (this.timer !== null) return;
    const wait = this.delay;
    this.delay = Math.min(this.delay * 2, MAX_RETRY_MS);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.sendKept(account).catch(() => undefined);
    }, wait);
  }
}
