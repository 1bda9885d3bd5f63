// One claimant's road, played in the browser harness: the app in the window `main` and the sandbox
// in the window `form` (both chromium, through the shell stand-in), the claimant's answers on the
// stand-in back end and their evidence in the app's own call step. The road's steps are taken in
// turn; then the claimant goes back to the form screen and lets the run go on to its end. Whenever
// the declaration is offered (or "Signed by …" shows) and nothing has changed since, and at the end,
// the sandbox's record is compared with what the claimant has: the declaration may be offered only
// when nothing differs, and a road may end in a pause only when the pause names every difference.
import type { Page } from "playwright-core";
import { startSandbox, type RunningSandbox } from "../../../../../devstack/claim-service/test-support/index.mjs";
import type { EvidenceFixture } from "../../../../../devstack/claim-service/test-support/evidence-files.mjs";
import { answerAsClaimant } from "../../claimant-stand-in";
import { changeStoredEvidence } from "../../evidence-store";
import { isActions } from "../page-script-kinds";
import { screenshot, type Harness } from "../../harness";
import { startShellStandIn, type ShellStandIn } from "../../shell-stand-in";
import { keyOf } from "../../../signed-in";
import { Claimant } from "./claimant";
import { describePlan, planOf, type Plan, type Step } from "./plan";
import { gapsOf, unnamed, type Gap } from "./verdict";

const DECLARATION = "/health-information/submit-application/declaration";
const PASSWORD = "road-claimant-password";
const FETCHING = "Fetching your answers from BRIX…";
const NAME = "Rowena Fairweather";
/** A run that reads no new page for this long has stalled. */
const STALL_MS = 60_000;
/** A pause the claimant answered that reads no new page for this long is one they cannot help on. */
const STUCK_MS = 15_000;
/** The pages a road's last leg may read before it must have ended: a whole run reads about 130. */
const LAST_LEG_PAGES = 600;
/** A step, or the last leg, that takes longer than this has hung somewhere: the road fails. */
const STEP_LIMIT_MS = 5 * 60_000;
const LAST_LEG_LIMIT_MS = 8 * 60_000;
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function within<T>(work: Promise<T>, ms: number, what: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, fail) => (timer = setTimeout(() => fail(new Error(`${what} took more than ${ms / 1000} s`)), ms)));
  return Promise.race([work, late]).finally(() => clearTimeout(timer));
}

/** What the window `main` shows of the run. */
interface View {
  route: string;
  strip: string;
  status: string;
  buttons: string[];
  signed: boolean;
}

type Ending =
  | { kind: "offered" | "signed" | "declaration pause" | "stuck" | "stalled" | "stopped" | "waiting" | "read"; status: string; path: string };

export interface RoadReport {
  seed: number;
  plan: string[];
  /** Each step as taken: what the claimant did and where the run was. */
  taken: string[];
  failures: string[];
  /** How the road ended: the declaration offered, or a pause, and how the form stood then. */
  ending: string;
}

export class Road {
  readonly plan: Plan;
  readonly taken: string[] = [];
  readonly failures: string[] = [];
  private ending = "broke off";
  private readonly claimant: Claimant;
  private shell: ShellStandIn | null = null;
  private sandbox: RunningSandbox | null = null;
  private readonly phone: string;
  private token: string;
  /** The claimant changed something since the run last went on: an offer seen now may predate it. */
  private changedSinceGoOn = false;
  /** The page the claimant last answered for the run, and how many pages had been read then. */
  private answered = { url: "", looks: 0 };
  private mark = 0;

  constructor(
    private readonly harness: Harness,
    seed: number,
    slot: number,
    /** Prints each step as it is taken (a replay), besides the report at the end. */
    private readonly trace = false,
  ) {
    this.plan = planOf(seed);
    this.claimant = new Claimant(seed, this.plan.answers);
    this.phone = `0770090${String(1000 + (slot % 9000)).padStart(4, "0")}`;
    this.token = `road-session-${seed}-${slot}`;
  }

  report(): RoadReport {
    return { seed: this.plan.seed, plan: describePlan(this.plan), taken: [...this.taken], failures: [...this.failures], ending: this.ending };
  }

  private get main(): Page {
    return this.shell!.main;
  }

  private note(line: string): void {
    this.taken.push(line);
    if (this.trace) console.log(`seed ${this.plan.seed}: ${line}`);
  }

  private fail(line: string): void {
    this.failures.push(line);
    this.note(`FAILED: ${line}`);
  }

  /** Plays the whole road; every process it started is ended whatever happens. */
  async run(): Promise<RoadReport> {
    try {
      this.sandbox = await startSandbox();
      await this.setUp();
      for (const [i, step] of this.plan.steps.entries()) await within(this.take(step, i + 1), STEP_LIMIT_MS, `step ${i + 1} (${step.kind})`);
      await within(this.lastLeg(), LAST_LEG_LIMIT_MS, "the last leg");
    } catch (e) {
      // A browser call's failure says what it waited for on its next lines.
      const said = e instanceof Error ? e.message.split("\n").filter((l) => l.trim() !== "" && !l.includes("Call log")).slice(0, 3).join(" / ") : String(e);
      this.fail(`the road broke off: ${said}`);
      if (this.shell) await screenshot(this.main, `road-${this.plan.seed}-broke-off`).catch(() => undefined);
    } finally {
      await this.shell?.close().catch(() => undefined);
      await this.sandbox?.stop().catch(() => undefined);
    }
    return this.report();
  }

  // -----------------------------------------------------------------------------------------------
  // Setting up and the steps

  private async setUp(): Promise<void> {
    const started = this.claimant.startWith(this.plan.files);
    for (const step of this.plan.before) {
      const did = this.claimant.changeAnswers(step.kind, step.r);
      if (did) this.note(`before the start: ${did}`);
    }
    await this.harness.seed({
      phone: this.phone,
      password: PASSWORD,
      sessionToken: this.token,
      firstName: "Rowena",
      lastName: "Fairweather",
      leadRef: "QB-7000",
      pipForm: { origin: this.sandbox!.origin, accessKey: this.sandbox!.accessKey },
      claim: { stage: "ready", answers: this.claimant.answers, dwpRegisteredAt: "2025-03-04T10:00:00Z", lastCallAt: "2025-03-05T10:00:00Z" },
    });
    this.shell = await startShellStandIn({ messageOrigins: [this.sandbox!.origin] });
    const storage: Record<string, string> = { tour_seen: "true" };
    if (this.claimant.noEvidence) storage[keyOf("pip_no_evidence", this.phone)] = "true";
    await this.harness.open(this.main, "/", { sessionToken: this.token, storage });
    if (this.claimant.files.length > 0) await changeStoredEvidence(this.main, keyOf("quillory-evidence", this.phone), { add: this.claimant.evidence() });
    await this.settled();
    this.note(`the claimant ${started}`);
  }

  private async take(step: Step, n: number): Promise<void> {
    const at = () => `[run: ${this.whereRunIs()}]`;
    const say = (did: string) => this.note(`${n}. ${step.kind}: ${did} ${at()}`);
    switch (step.kind) {
      case "go": {
        const pages = 5 + Math.floor(step.r[0] * 60);
        const how = await this.goOn();
        const end = await this.drive(pages);
        say(`${how}; read ${end.kind === "read" ? pages : "pages"} until ${end.kind}${end.status ? ` (${end.status})` : ""}`);
        await this.checkpoint(end);
        return;
      }
      case "stop": {
        await this.toFormScreen();
        const v = await this.view();
        if (!v.buttons.includes("Stop filling my form")) return say("nothing to stop");
        await this.press("Stop filling my form");
        // Stopped before the form's task list was seen, the screen shows its cover again.
        await this.until(async () => {
          const now = await this.view();
          return now.status === "Stopped" || now.buttons.includes("Begin your review");
        }, "the run to stop");
        return say("stopped");
      }
      case "leaveScreen":
        await this.toFormScreen();
        await this.leaveFormScreen();
        await this.toFormScreen();
        this.goneOn();
        return say("left the form screen and came back");
      case "closeWindow": {
        const form = this.shell!.form;
        if (!form) return say("no form window open");
        // The browser passes over a close asked for while the page is on its way to the next: the
        // claimant presses close again until the window goes. A browser that keeps the page open all
        // the same leaves the road without this step (a limit of the harness's browser, not the app's).
        for (let tries = 1; tries <= 10; tries++) {
          await form.close({ runBeforeUnload: true }).catch(() => undefined);
          const closed = await this.until(async () => this.shell!.form === null, "the form window to close", 3_000).then(() => true, () => false);
          if (closed) return say(`closed the form window${tries > 1 ? ` (pressed close ${tries} times)` : ""}`);
        }
        return say("the browser kept the form window open: step left out");
      }
      case "signOutIn":
        await this.signOutIn();
        this.goneOn();
        return say("signed out and in again");
      case "reload":
        if (step.r[0] < 0.5) await this.main.reload();
        else await this.main.goto(this.harness.url("/"));
        await this.settled();
        this.goneOn();
        return say(step.r[0] < 0.5 ? "reloaded the app's page" : "loaded the app's first page again");
      case "sign": {
        const how = await this.goOn();
        const end = await this.drive(LAST_LEG_PAGES);
        await this.checkpoint(end);
        if (end.kind !== "offered") return say(`${how}; ran until ${end.kind}${end.status ? ` (${end.status})` : ""}: nothing to sign`);
        await this.sign();
        await this.checkpoint({ kind: "signed", status: "", path: this.formPath() });
        return say(`${how}; ran until the declaration was offered, and signed it`);
      }
      case "correct":
      case "turn":
      case "addCondition":
      case "removeCondition":
      case "renameCondition":
      case "addProfessional":
      case "removeProfessional":
      case "renameProfessional": {
        const did = this.claimant.changeAnswers(step.kind, step.r);
        if (!did) return say("nothing to change");
        await this.harness.control("PATCH", `/__standin/accounts/${this.phone}/claim`, { answers: this.claimant.answers });
        this.changedSinceGoOn = true;
        return say(`${did}, on the back end`);
      }
      default: {
        const change = this.claimant.changeEvidence(step.kind, step.r);
        if (!change) return say("nothing to change");
        await this.changeEvidenceInApp(change);
        this.changedSinceGoOn = true;
        return say(`${change.did}, in the call step`);
      }
    }
  }

  /**
   * The road's last leg: the claimant comes back to the form screen afresh and lets the run go on until
   * it offers the declaration or pauses where the claimant cannot help it on; then the verdict.
   */
  private async lastLeg(): Promise<void> {
    await this.toFormScreen();
    if (this.shell!.form) await this.leaveFormScreen();
    await this.toFormScreen();
    this.goneOn();
    let end: Ending = { kind: "stopped", status: "", path: "" };
    for (let tries = 0; tries < 4; tries++) {
      const how = await this.goOn();
      end = await this.drive(LAST_LEG_PAGES);
      this.note(`last leg: ${how}; ran until ${end.kind} on ${end.path || "(no page)"}${end.status ? ` (${end.status})` : ""}`);
      if (end.kind !== "waiting" && end.kind !== "stopped") break;
      if (process.env.ROAD_DEBUG) await this.probe();
    }
    this.ending = end.kind;
    if (end.kind === "read") return this.fail(`the run read ${LAST_LEG_PAGES} pages without reaching an end`);
    if (end.kind === "stalled") return this.fail(`the run stopped moving on ${end.path}: ${end.status}`);
    if (end.kind === "waiting" || end.kind === "stopped") return this.fail(`the run would not go on: ${end.status}`);
    await this.verdict(end, true);
  }

  private async probe(): Promise<void> {
    const sandboxAnswers = await within(fetch(this.sandbox!.origin + "/health-information/task-list").then((r) => r.status), 10_000, "sandbox probe").catch((e) => String(e));
    const form = this.shell!.form;
    const formAnswers = form ? await within(form.evaluate("location.href + ' ' + document.readyState"), 10_000, "form probe").catch((e) => String(e)) : "no form";
    const calls = this.shell!.calls.slice(-8).map((c) => `${c.from} ${c.cmd} ${JSON.stringify(c.args).slice(0, 80)}`);
    const loads = this.shell!.loads.slice(-6).map((l) => `${l.finished ? "end" : "start"} ${l.url}`);
    console.log(`seed ${this.plan.seed} waiting: sandbox ${sandboxAnswers}; form ${formAnswers}; pages ${this.shell!.browser.context.pages().map((p) => p.url()).join(", ")}\n  ${calls.join("\n  ")}\n  ${loads.join("\n  ")}`);
  }

  // -----------------------------------------------------------------------------------------------
  // The verdict

  private async gaps(): Promise<Gap[]> {
    return gapsOf(await this.sandbox!.claim(), this.claimant.expected() as never, this.claimant.evidence());
  }

  /** At an offer or a signature seen mid-road, with nothing changed since the run last went on. */
  private async checkpoint(end: Ending): Promise<void> {
    if ((end.kind === "offered" || end.kind === "signed") && !this.changedSinceGoOn) await this.verdict(end, false);
  }

  private async verdict(end: Ending, last: boolean): Promise<void> {
    const gaps = await this.gaps();
    const where = last ? "at the end" : "mid-road";
    const lines = (list: Gap[]) => list.map((g) => `  - ${g.line}`).join("\n");
    if (last) this.ending = `${end.kind === "offered" || end.kind === "signed" ? end.kind : `${end.kind} (a pause)`}, ${gaps.length === 0 ? "the form equal" : `${gaps.length} difference(s)`}`;
    if (end.kind === "offered" || end.kind === "signed") {
      if (gaps.length > 0) this.fail(`${where}: ${end.kind === "signed" ? '"Signed by …" shown' : "the declaration offered"} while the form differs:\n${lines(gaps)}`);
      else this.note(`${where}: ${end.kind === "signed" ? '"Signed by …" shown' : "the declaration offered"}, and the form equals what the claimant has`);
      return;
    }
    const missed = unnamed(gaps, end.status);
    if (missed.length > 0) this.fail(`${where}: ended in a pause (${end.status || "no status"}) that does not name every difference; not named:\n${lines(missed)}`);
    else if (gaps.length === 0) this.note(`${where}: ended in a pause although the form equals what the claimant has: ${end.status}`);
    else this.note(`${where}: ended in a pause naming every difference (${gaps.length})`);
    const claimed = [...end.status.matchAll(/"([^"]+)" already went up/g)].map((m) => m[1]);
    const uploaded = new Set((await this.sandbox!.claim()).uploads.map((u) => u.name));
    for (const name of claimed.filter((c) => !uploaded.has(c))) this.fail(`${where}: the pause says "${name}" already went up, but the form never received it`);
  }

  // -----------------------------------------------------------------------------------------------
  // The run

  private injected(): string[] {
    return this.shell!.calls.filter((c) => c.from === "main" && c.cmd === "inject_form").map((c) => String(c.args.script));
  }

  /** The run's decision on the page it read last has been carried out: its action script ran last. */
  private decided(): boolean {
    return isActions(this.injected().at(-1) ?? "");
  }

  private looks(): number {
    return this.shell!.messages.length;
  }

  private formPath(): string {
    const form = this.shell?.form;
    return form ? new URL(form.url()).pathname : "";
  }

  private whereRunIs(): string {
    return this.formPath() || "no form window";
  }

  private goneOn(): void {
    this.changedSinceGoOn = false;
  }

  private async view(): Promise<View> {
    return this.main.evaluate(() => {
      // The screen in front: the last one shown (a screen on its way out may still show beneath it).
      const screen = [...document.querySelectorAll('section[data-route]:not([aria-hidden="true"])')].at(-1);
      const text = (sel: string) => (screen?.querySelector(sel)?.textContent ?? "").trim();
      const buttons = [...(screen?.querySelectorAll('button, [role="button"], [role="link"], [role="checkbox"]') ?? [])].map((b) => (b.getAttribute("aria-label") || b.textContent || "").trim());
      return {
        route: screen?.getAttribute("data-route") ?? "",
        strip: text('[data-testid="progress-strip"]'),
        status: text('[data-testid="run-status"]'),
        buttons,
        signed: (screen?.textContent ?? "").includes("Signed by "),
      };
    });
  }

  private async until(check: () => Promise<boolean>, what: string, timeoutMs = 60_000): Promise<void> {
    const end = Date.now() + timeoutMs;
    while (!(await check())) {
      if (Date.now() > end) {
        const v = await this.view();
        await screenshot(this.main, `road-${this.plan.seed}-waiting`).catch(() => undefined);
        throw new Error(`timed out waiting for ${what}; on ${v.route}, status "${v.status}", buttons ${v.buttons.join(" | ")}`);
      }
      await sleep(100);
    }
  }

  private async press(name: string): Promise<void> {
    await this.main.locator('section[data-route]:not([aria-hidden="true"])').last().getByRole("button", { name, exact: true }).first().click();
  }

  /**
   * Lets a run that is stopped or waiting go on, as the claimant would: opens the form window again when
   * it was closed by hand, stops and starts again where the status line asks for that, and presses the
   * run button when it offers to start or carry on.
   */
  private async goOn(): Promise<string> {
    await this.toFormScreen();
    const did: string[] = [];
    let v = await this.view();
    if (v.status.startsWith("Filling paused because the form window was closed") || !this.shell!.form) {
      await this.leaveFormScreen();
      await this.toFormScreen();
      this.goneOn();
      did.push("opened the form window again");
      v = await this.view();
    }
    if (/Stop filling, then start again/.test(v.status) && v.buttons.includes("Stop filling my form")) {
      await this.press("Stop filling my form");
      await this.until(async () => (await this.view()).status === "Stopped", "the run to stop");
      did.push("stopped, as the status line asked");
      v = await this.view();
    }
    const button = v.buttons.find((b) => b === "Start filling my form" || b === "Carry on filling my form");
    if (!button) return did.length > 0 ? did.join(", ") : "the run was going";
    // A script sent before the window has loaded a page of the form is refused: wait for one.
    await this.until(async () => (this.shell!.form?.url() ?? "").startsWith(this.sandbox!.origin), "the form window");
    this.mark = this.injected().length;
    await this.press(button);
    // The run starts once the answers and the evidence have been read.
    await this.until(async () => {
      const now = await this.view();
      return !now.buttons.includes(button) || (now.status !== v.status && now.status !== FETCHING);
    }, "the run to start");
    this.goneOn();
    did.push(`pressed "${button}"`);
    return did.join(", ");
  }

  /**
   * Lets the run go on, answering as the claimant each page it pauses on for them, until it has read
   * `pages` more pages or comes to an end: the declaration offered or signed, a pause at the
   * declaration, a pause again on a page the claimant has just answered, the run stopped or waiting
   * for its window, or no page read for a minute.
   */
  private async drive(pages: number): Promise<Ending> {
    const first = this.looks();
    let seen = { looks: first, at: Date.now() };
    for (;;) {
      const v = await this.view();
      const looks = this.looks();
      const path = this.formPath();
      const ending = (kind: Ending["kind"]): Ending => ({ kind, status: v.status, path });
      if (looks !== seen.looks) seen = { looks, at: Date.now() };
      if (v.route !== "pip-form") return ending("waiting");
      if (v.signed) return ending("signed");
      if (v.buttons.includes("Go to the declaration")) return ending("offered");
      const paused = v.strip.includes("The form needs you");
      if (paused && !this.shell!.form) return ending("waiting");
      if (paused && this.decided() && this.injected().length > this.mark) {
        if (path === DECLARATION) return ending("declaration pause");
        const url = this.shell!.form!.url();
        // Paused again on the page the claimant has just answered: they cannot help the run on.
        if (url === this.answered.url && looks - this.answered.looks <= 2) return ending("stuck");
        this.answered = { url, looks };
        this.mark = this.injected().length;
        await answerAsClaimant(this.shell!.form!).catch(() => undefined);
        continue;
      }
      // The claimant's answer led nowhere (a page without a button): the run stays paused there.
      if (paused && this.answered.url === this.shell!.form?.url() && looks === this.answered.looks && Date.now() - seen.at > STUCK_MS) return ending("stuck");
      // The form window opened again lets the run go on by itself once it shows a page of the form
      // (the status line says the window was closed until then).
      if (paused && /Stop filling, then start again/.test(v.status)) return ending("waiting");
      if ((v.buttons.includes("Carry on filling my form") || v.buttons.includes("Start filling my form")) && v.status !== FETCHING) return ending("stopped");
      if (looks - first >= pages) return ending("read");
      if (Date.now() - seen.at > STALL_MS) return ending("stalled");
      await sleep(100);
    }
  }

  // -----------------------------------------------------------------------------------------------
  // The app's screens

  private async settled(): Promise<void> {
    await this.main.locator('[data-testid="opening-curtain"]').waitFor({ state: "detached", timeout: 60_000 });
    await this.until(async () => (await this.view()).route !== "", "a screen");
  }

  /** Goes to the form screen the way a claimant does, from wherever the app is, and past its cover. */
  private async toFormScreen(): Promise<void> {
    for (let moves = 0; moves < 8; moves++) {
      let v = await this.view();
      if (v.route === "pip-form") {
        // The screen shows its cover, or its progress strip, once its code has loaded.
        await this.until(async () => {
          v = await this.view();
          return v.buttons.includes("Begin your review") || v.strip !== "";
        }, "the form screen");
        // The cover of a screen still coming in may miss a press: pressed until the form view shows.
        const covered = v.buttons.includes("Begin your review");
        for (let tries = 0; (await this.view()).buttons.includes("Begin your review"); tries++) {
          if (tries === 5) throw new Error("the review's cover stays");
          await this.press("Begin your review");
          await this.until(async () => !(await this.view()).buttons.includes("Begin your review"), "the form view", 5_000).catch(() => undefined);
        }
        // The form view opens the window as it appears.
        if (moves > 0 || covered) await this.until(async () => this.shell!.form !== null, "the form window to open");
        return;
      }
      if (v.route === "pip") {
        const ways = ["Check and submit my form", "Back to my form", "Carry on with my form"];
        // The claim screen shows its steps once the claim's status has been read; the form's row opens
        // to show its button when another row was opened meanwhile. A claim this app has begun on the
        // form is carried on, with no run going on.
        const row = this.main.locator('section[data-route="pip"]').getByRole("button", { name: /^Check and submit your form/ });
        await row.waitFor();
        if ((await row.getAttribute("aria-expanded")) !== "true") await row.click();
        await this.until(async () => (await this.view()).buttons.some((b) => ways.includes(b)), "the claim screen's way to the form");
        await this.press((await this.view()).buttons.find((b) => ways.includes(b))!);
      } else if (v.route === "index") {
        await this.main.locator('section[data-route="index"] [data-part="pip-tile"]').click();
      } else if (v.buttons.includes("Go back")) {
        await this.press("Go back");
      } else {
        await this.main.goto(this.harness.url("/pip"));
        await this.settled();
      }
      await this.until(async () => (await this.view()).route !== v.route, `leaving ${v.route}`);
    }
    throw new Error(`could not reach the form screen; on ${(await this.view()).route}`);
  }

  /**
   * From the form screen back to the claim screen, by its back button: the form view closes the window
   * as it goes. A screen opened by loading the app's page has no back button; the claim screen is
   * then loaded afresh, and the window stays as the page left it.
   */
  private async leaveFormScreen(): Promise<void> {
    const v = await this.view();
    const viewShown = v.strip !== "";
    const back = v.buttons.includes("Go back");
    if (back) await this.press("Go back");
    else {
      await this.main.goto(this.harness.url("/pip"));
      await this.settled();
    }
    await this.until(async () => (await this.view()).route === "pip", "the claim screen");
    if (back && viewShown) await this.until(async () => this.shell!.form === null, "the form window to close");
  }

  private async toCallStep(): Promise<void> {
    let v = await this.view();
    if (v.route === "pip-form") {
      await this.leaveFormScreen();
      v = await this.view();
    }
    if (v.route !== "pip") {
      await this.toFormScreen();
      await this.leaveFormScreen();
    }
    // The call step's row, once the claim screen shows its steps, opens to show its link.
    const pip = this.main.locator('section[data-route="pip"]');
    const row = pip.getByRole("button", { name: /Your call with Marlo/ });
    const link = pip.getByRole("link", { name: "Change my details" });
    await row.waitFor();
    if ((await row.getAttribute("aria-expanded")) !== "true") await row.click();
    await link.click();
    await this.until(async () => (await this.view()).route === "call-marlo", "the call step");
  }

  /** Removes and adds files, or chooses "no evidence", in the call step as the claimant does. */
  private async changeEvidenceInApp(change: { remove: string[]; add: EvidenceFixture[]; none: boolean }): Promise<void> {
    await this.toCallStep();
    const item = this.main.locator('section[data-route="call-marlo"] [data-item="evidence"]');
    const removal = (name: string) => item.getByRole("button", { name: `Remove ${name}`, exact: true });
    for (const name of change.remove) {
      // The list shows once the store has been read.
      await removal(name).waitFor();
      await removal(name).click();
      await this.until(async () => (await removal(name).count()) === 0, `"${name}" to leave the list`);
    }
    for (const file of change.add) {
      const [chooser] = await Promise.all([this.main.waitForEvent("filechooser"), item.getByRole("button", { name: /^Add (a|another) file$/ }).click()]);
      await chooser.setFiles([{ name: file.name, mimeType: file.type, buffer: file.bytes }]);
      await removal(file.name).waitFor();
    }
    if (change.none) {
      const box = item.getByRole("checkbox", { name: "I have no evidence to add" });
      if ((await box.getAttribute("aria-checked")) !== "true") await box.click();
      await this.until(async () => (await box.getAttribute("aria-checked")) === "true", '"no evidence" to be ticked');
    }
    // The call step is a sheet over the claim screen: it closes rather than goes back.
    await this.press((await this.view()).buttons.includes("Close") ? "Close" : "Go back");
    await this.until(async () => (await this.view()).route === "pip", "the claim screen");
  }

  private async sign(): Promise<void> {
    await this.press("Go to the declaration");
    await this.until(async () => (await this.view()).route === "pip-declaration", "the declaration screen");
    const screen = this.main.locator('section[data-route="pip-declaration"]');
    await screen.getByRole("checkbox").first().waitFor();
    for (const box of await screen.getByRole("checkbox").all()) await box.click();
    await screen.getByLabel("Type your full name to sign").fill(NAME);
    await screen.getByRole("button", { name: "Sign and go to submit" }).click();
    // Back on the form screen, the run button shows a moment before the signature's line takes its place.
    await this.until(async () => {
      const v = await this.view();
      return v.route === "pip-form" && v.signed;
    }, "the form screen to show the signature", 120_000);
  }

  private async signOutIn(): Promise<void> {
    for (let moves = 0; moves < 6 && (await this.view()).route !== "index"; moves++) {
      const v = await this.view();
      if (v.buttons.includes("Go back")) await this.press("Go back");
      else {
        await this.main.goto(this.harness.url("/"));
        await this.settled();
      }
      await this.until(async () => (await this.view()).route !== v.route, `leaving ${v.route}`);
    }
    await this.main.getByRole("button", { name: "Account" }).first().click();
    await this.until(async () => (await this.view()).route === "manage-account", "the account screen");
    await this.press("Sign out");
    await this.main.getByRole("heading", { name: "Welcome back." }).waitFor();
    await this.main.getByLabel("Mobile number", { exact: true }).fill(this.phone);
    await this.main.getByLabel("Password", { exact: true }).fill(PASSWORD);
    await this.press("Sign in");
    await this.until(async () => ["index", "tour"].includes((await this.view()).route), "the home screen");
    if ((await this.view()).route === "tour") {
      await this.press("Skip");
      await this.until(async () => (await this.view()).route === "index", "the home screen");
    }
  }
}
