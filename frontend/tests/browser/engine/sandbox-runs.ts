// Filling runs against the sandbox claim service, for a browser test file: the app in the window `main`
// drives the sandbox in the window `form` (both played by chromium through the shell stand-in), and a
// claimant stand-in answers the pages only the claimant may answer. Each test ends by comparing the
// sandbox's record of the claim with what the claimant has.
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import type { Page, Request } from "playwright-core";
import { startSandbox, type RunningSandbox } from "../../../../devstack/claim-service/test-support/index.mjs";
import { sha256, type EvidenceFixture } from "../../../../devstack/claim-service/test-support/evidence-files.mjs";
import { answerAsClaimant } from "../claimant-stand-in";
import { collectErrors } from "../harness";
import { useHarness } from "../setup";
import { startShellStandIn, type ShellStandIn } from "../shell-stand-in";
import { keyOf } from "../../signed-in";
import { changeStoredEvidence } from "../evidence-store";
import { compareClaim, describeDifference } from "../../../scripts/claim-compare";
import { isActions } from "./page-script-kinds";

export const RUN_LIMIT_MS = 240_000;
export const SA = "/health-information/submit-application";
export const DECLARATION = `${SA}/declaration`;
export const UPLOADED = `${SA}/uploaded-files`;

export interface Claimant {
  phone: string;
  token: string;
}

/** The runs of one test file: one sandbox for the file, one shell stand-in per test. */
export function sandboxRuns({ phone, token }: Claimant) {
  const harness = useHarness();
  let sandbox: RunningSandbox;
  let shell: ShellStandIn | null = null;

  beforeAll(async () => {
    sandbox = await startSandbox();
  });
  afterAll(async () => {
    await sandbox?.stop();
  });
  afterEach(async () => {
    await shell?.close();
    shell = null;
  });

  /** Seeds a claimant whose answers are ready and opens the form screen (or another) in the window `main`. */
  async function openFormScreen(answers: unknown = "complete", path = "/pip-form") {
    await harness.reset();
    await sandbox.reset();
    await harness.seed({
      phone,
      password: "sandbox-run-password",
      sessionToken: token,
      firstName: "Rowena",
      lastName: "Fairweather",
      leadRef: "QB-2661",
      pipForm: { origin: sandbox.origin, accessKey: sandbox.accessKey },
      claim: { stage: "ready", answers, dwpRegisteredAt: "2025-03-04T10:00:00Z", lastCallAt: "2025-03-05T10:00:00Z" },
    });
    shell = await startShellStandIn({ messageOrigins: [sandbox.origin] });
    const main = shell.main;
    const errors = collectErrors(main);
    await harness.open(main, path, { sessionToken: token, storage: { tour_seen: "true" } });
    return { main, errors };
  }

  /** Changes the account's evidence files in the app's own store: some removed, some added. */
  const changeEvidence = (main: Page, change: { add?: EvidenceFixture[]; remove?: string[] }) => changeStoredEvidence(main, keyOf("quillory-evidence", phone), change);
  const setNoEvidence = (main: Page) => main.evaluate((key) => localStorage.setItem(key, "true"), keyOf("pip_no_evidence", phone));
  /** Corrects the claimant's answers on the back end, as a call with Marlo would. */
  const setAnswers = (answers: unknown) => harness.control("PATCH", `/__standin/accounts/${phone}/claim`, { answers });

  const press = (main: Page, name: string) => main.getByRole("button", { name }).click();

  /** Begins the review and starts filling once the form window is open (a script sent before is refused). */
  async function startFilling(main: Page): Promise<void> {
    await press(main, "Begin your review");
    await expect.poll(() => shell?.form?.url() ?? "", { timeout: 60_000 }).toContain(sandbox.origin);
    await press(main, "Start filling my form");
  }

  /** Stops the run and waits until the status line says so. */
  async function stopRun(main: Page): Promise<void> {
    await press(main, "Stop filling my form");
    await main.getByTestId("run-status").getByText("Stopped").waitFor();
  }

  async function statusOf(main: Page): Promise<string> {
    const status = main.getByTestId("run-status");
    return (await status.count()) > 0 ? ((await status.textContent()) ?? "") : "";
  }

  const injected = (): string[] => shell!.calls.filter((c) => c.from === "main" && c.cmd === "inject_form").map((c) => String(c.args.script));
  // An action script is a routine called with a list; the claimant acts only once the run's decision on a
  // page has been carried out, so what they do is never undone by it.
  const actionsLast = () => isActions(injected().at(-1) ?? "");
  const formPath = () => (shell?.form ? new URL(shell.form.url()).pathname : "");

  /**
   * Lets the run go on, answering as the claimant each page it pauses on for the claimant, until `until`
   * holds. The declaration page is never answered: the run pausing there is for the claimant to sign and
   * send, so the loop only waits for `until` (which can be read a moment before the pause shows).
   * Fails with the status line when the run pauses twice on one page or times out.
   */
  async function runUntil(main: Page, until: () => Promise<boolean>): Promise<void> {
    const deadline = Date.now() + RUN_LIMIT_MS;
    const strip = main.getByTestId("progress-strip");
    let answered = "";
    let mark = 0;
    while (!(await until())) {
      if (Date.now() > deadline) throw new Error(`the run did not get there in time; status: ${await statusOf(main)}`);
      const form = shell!.form;
      const paused = (await strip.count()) > 0 && ((await strip.textContent()) ?? "").includes("The form needs you");
      if (!paused || !form || injected().length === mark || !actionsLast() || formPath() === DECLARATION) {
        await main.waitForTimeout(100);
        continue;
      }
      // The pause may be the one awaited, shown a moment after `until` was read.
      if (await until()) break;
      const url = form.url();
      if (url === answered) throw new Error(`the run paused twice on ${url}: ${await statusOf(main)}`);
      answered = url;
      mark = injected().length;
      await answerAsClaimant(form);
    }
  }

  /** What the sandbox holds of the uploads. */
  async function uploadsOnForm() {
    return (await sandbox.claim()).uploads.map((u) => ({ name: u.name, size: u.size, sha256: u.sha256 })).sort((a, b) => (a.name < b.name ? -1 : 1));
  }
  /** What the sandbox should hold of the uploads for these files, each once. */
  const recordOf = (files: EvidenceFixture[]) =>
    files.map((f) => ({ name: f.name, size: f.bytes.length, sha256: sha256(f.bytes) })).sort((a, b) => (a.name < b.name ? -1 : 1));

  /** The run offers the declaration: "Go to the declaration" shows. */
  const offered = async (main: Page) => (await main.getByRole("button", { name: "Go to the declaration" }).count()) > 0;
  const onDeclaration = async (main: Page) => formPath() === DECLARATION && (await offered(main));

  /** What the sandbox's record differs in from the answers, given the evidence the claimant has now. */
  const differences = async (answers: Record<string, unknown>, files: EvidenceFixture[]) =>
    compareClaim(await sandbox.claim(), { ...answers, supporting_evidence: { upload_now: files.length > 0, files: files.map((f) => f.name) } }).differences.map(describeDifference);

  /**
   * Holds the first request of the form window to `url` that `holds` picks, stops the run while it is
   * held (the run is then waiting for that page), and lets it go on once the run has stopped. Every
   * other request goes on at once.
   */
  async function stopWhileHeld(main: Page, url: string, holds: (request: Request) => boolean): Promise<void> {
    let held = false;
    let release = () => undefined as void;
    const released = new Promise<void>((r) => (release = r));
    await shell!.form!.route(url, async (route) => {
      if (!held && holds(route.request())) {
        held = true;
        await released;
      }
      await route.continue().catch(() => undefined);
    });
    try {
      await runUntil(main, async () => held);
      await stopRun(main);
    } finally {
      release();
    }
  }

  return {
    harness,
    get sandbox() {
      return sandbox;
    },
    get shell() {
      return shell;
    },
    openFormScreen,
    changeEvidence,
    setNoEvidence,
    setAnswers,
    press,
    startFilling,
    stopRun,
    statusOf,
    injected,
    actionsLast,
    formPath,
    runUntil,
    uploadsOnForm,
    recordOf,
    offered,
    onDeclaration,
    differences,
    stopWhileHeld,
  };
}
