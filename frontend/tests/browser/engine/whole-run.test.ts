// Whole filling runs: the app in the window `main` drives the sandbox claim service in the window
// `form` (both played by chromium through the shell stand-in), from the form screen to the
// confirmation, with a stand-in for the claimant on the pages only the claimant may answer.
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { startSandbox, type RunningSandbox } from "../../../../devstack/claim-service/test-support/index.mjs";
import { answersFixture } from "../../../../devstack/brix/src/fixtures";
import { compareClaim, describeDifference } from "../../../scripts/claim-compare";
import { answerAsClaimant } from "../claimant-stand-in";
import { expectNoSeriousViolations } from "../account-home/helpers";
import { collectErrors, screenshot } from "../harness";
import { useHarness } from "../setup";
import { startShellStandIn, type ShellStandIn } from "../shell-stand-in";
import type { CDPSession } from "playwright-core";
import { NAVIGATION_WAIT_MS, TEXTS } from "../../../engine/run-controller";
import { keyOf } from "../../signed-in";

const harness = useHarness();
const PHONE = "07700900555";
const TOKEN = "whole-run-session-token-0001";
const RUN_LIMIT_MS = 240_000;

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

interface Reports {
  filled: unknown[];
  submitted: unknown[];
}
const reportsOf = async (): Promise<Reports> =>
  (await harness.control<{ reports: Record<string, Reports> }>("GET", `/__standin/reports?phone=${PHONE}`)).reports[PHONE] ?? { filled: [], submitted: [] };

/** Opens the form screen for a claimant whose answers are ready, and begins the review. */
async function openFormScreen(answers: "complete" | "sparse", prepare?: (main: ShellStandIn["main"]) => Promise<void>) {
  await harness.reset();
  await sandbox.reset();
  await harness.seed({
    phone: PHONE,
    password: "whole-run-password",
    sessionToken: TOKEN,
    firstName: "Rowena",
    lastName: "Fairweather",
    leadRef: "QB-2001",
    pipForm: { origin: sandbox.origin, accessKey: sandbox.accessKey },
    claim: { stage: "ready", answers, dwpRegisteredAt: "2025-03-04T10:00:00Z", lastCallAt: "2025-03-05T10:00:00Z" },
  });
  shell = await startShellStandIn({ messageOrigins: [sandbox.origin] });
  const main = shell.main;
  const logs: string[] = [];
  main.on("console", (m) => logs.push(m.text()));
  const errors = collectErrors(main);
  await prepare?.(main);
  await harness.open(main, "/pip-form", { sessionToken: TOKEN, storage: { tour_seen: "true", [keyOf("pip_no_evidence", PHONE)]: "true" } });
  await main.getByRole("button", { name: "Begin your review" }).click();
  await main.getByRole("button", { name: "Start filling my form" }).click();
  return { main, logs, errors };
}

const DECLARATION = "/health-information/submit-application/declaration";

const injected = (): string[] => shell!.calls.filter((c) => c.from === "main" && c.cmd === "inject_form").map((c) => String(c.args.script));

/**
 * Whether the run has read a page since `mark` (a count of scripts run in the form window) and its
 * decision's action script was the last script run there. Scripts run in order, so anything the test
 * then runs in the page sees what the decision did: the claimant reads the page as the run left it.
 */
function decidedSince(mark: number): boolean {
  const scripts = injected();
  const last = scripts.at(-1) ?? "";
  return scripts.slice(mark).some(isLook) && isActions(last);
}

// Page scripts are a routine called with its data: the look script has none, an action script a list.
const isLook = (script: string) => script.endsWith(")();\ntrue;");
const isActions = (script: string) => /\)\(\[[\s\S]*\]\);\ntrue;$/.test(script);

/**
 * Lets the run go on, answering each page the run pauses on as the claimant, until `until` holds or
 * the run pauses on the declaration page. Fails with the status line when the run pauses twice on the
 * same page or stops moving.
 */
async function drive(main: ShellStandIn["main"], until: () => Promise<boolean>, claimant = answerAsClaimant): Promise<void> {
  const deadline = Date.now() + RUN_LIMIT_MS;
  const STALL_MS = 45_000;
  let lastPaused = "";
  let mark = 0;
  let seenUrl = "";
  let seenAt = Date.now();
  const strip = main.getByTestId("progress-strip");
  while (!(await until())) {
    if (Date.now() > deadline) throw new Error(`the run did not finish in time; status: ${await statusOf(main)}`);
    const form = shell!.form;
    const now = form?.url() ?? "";
    if (now !== seenUrl) [seenUrl, seenAt] = [now, Date.now()];
    else if (Date.now() - seenAt > STALL_MS) throw new Error(`the run stalled on ${now}: ${await statusOf(main)}`);
    const paused = (await strip.count()) > 0 && (await strip.textContent())?.includes("The form needs you");
    if (!paused || !form || !decidedSince(mark)) {
      await main.waitForTimeout(100);
      continue;
    }
    if (new URL(now).pathname === DECLARATION) return;
    if (now === lastPaused) throw new Error(`the run stopped twice on ${now}: ${await statusOf(main)}`);
    lastPaused = now;
    mark = injected().length;
    await claimant(form);
  }
}

async function statusOf(main: ShellStandIn["main"]): Promise<string> {
  const status = main.getByTestId("run-status");
  return (await status.count()) > 0 ? ((await status.textContent()) ?? "") : "(no status line)";
}

describe("a whole run against the sandbox", () => {
  test(
    "the complete answers: to the declaration with one filled report, then the claimant submits and the run ends with one submitted report",
    async () => {
      const { main, logs, errors } = await openFormScreen("complete");
      await drive(main, async () => false);
      await main.getByRole("button", { name: "Go to the declaration" }).waitFor();
      await expect.poll(async () => (await reportsOf()).filled.length).toBe(1);
      expect((await reportsOf()).submitted).toHaveLength(0);
      expect(logs.filter((l) => l.startsWith("[DUMMY]"))).toEqual([]);

      // The declaration, signed in the app while the form window stays open beneath it.
      await expectNoSeriousViolations(main, "the form screen ready to declare");
      await screenshot(main, "run-ready-to-declare");
      await main.getByRole("button", { name: "Go to the declaration" }).click();
      const sign = main.getByRole("button", { name: "Sign and go to submit" });
      await sign.waitFor();
      await expectNoSeriousViolations(main, "the declaration");
      for (const box of await main.getByRole("checkbox").all()) await box.click();
      await main.getByLabel("Type your full name to sign").fill("Rowena Fairweather");
      await sign.click();
      await main.getByText("Signed by Rowena Fairweather. Press Submit application on the form to send it to the DWP.").waitFor();
      expect(shell!.form).not.toBeNull();

      // The claimant presses the form's own submit button.
      await answerAsClaimant(shell!.form!);
      await main.waitForURL((u) => u.pathname === "/pip-submitted", { timeout: 30_000 });
      await expect.poll(async () => (await reportsOf()).submitted.length).toBe(1);
      expect((await reportsOf()).filled).toHaveLength(1);
      await main.getByRole("heading", { name: "Your claim is with the DWP" }).waitFor();
      await main.getByText("Reference QB-2001").waitFor();
      await main.getByText("Backdated to 4 March 2025").waitFor();

      const recorded = await sandbox.claim();
      expect(recorded.submitted).not.toBeNull();
      const { checked, differences } = compareClaim(recorded, answersFixture("complete") as Record<string, unknown>);
      expect(checked).toBeGreaterThan(30);
      expect(differences.map(describeDifference)).toEqual([]);
      expect(errors).toEqual([]);
    },
    RUN_LIMIT_MS + 60_000,
  );

  // Closed while the gate sends the window on to the form, nothing is due to be sent to the window, so
  // only the check of a quiet window finds it; closed on a form page, the next action or reading does.
  test.each([
    ["while the gate sends it on to the form", "/sandbox-access"],
    ["on a page of the form", "/eligibility/"],
  ])(
    "a form window closed by hand %s: the run pauses and says how to open the window again",
    async (_when, path) => {
      const { main, errors } = await openFormScreen("complete");
      await shell!.waitForMessage((m) => m.includes(`"url":"${sandbox.origin}${path}`), 30_000);
      await shell!.form!.close();
      await main.getByTestId("run-status").getByText(TEXTS.windowClosed).waitFor({ timeout: NAVIGATION_WAIT_MS + 20_000 });
      await main.getByTestId("progress-strip").getByText("The form needs you").waitFor();
      expect(shell!.form).toBeNull();
      expect(errors.filter((e) => !e.includes("the form window is closed"))).toEqual([]);
    },
    NAVIGATION_WAIT_MS + 60_000,
  );

  test(
    "the sparse answers: every placeholder the run types passes the page's own rules",
    async () => {
      const { main, logs } = await openFormScreen("sparse");
      await drive(main, async () => false);
      expect(new URL(shell!.form!.url()).pathname).toBe(DECLARATION);
      expect(logs.some((l) => l.startsWith("[DUMMY]"))).toBe(true);
      const recorded = await sandbox.claim();
      // The service refused nothing the engine sent: no accepted page was ever first refused for a placeholder.
      const refused = recorded.posts.filter((p) => p.outcome === "invalid");
      expect(refused).toEqual([]);
    },
    RUN_LIMIT_MS + 60_000,
  );
});

// By hand: QUILLORY_RUN_BENCH=1 npx vitest run --config vitest.browser.config.ts tests/browser/engine/whole-run.test.ts -t benchmark
describe.runIf(process.env.QUILLORY_RUN_BENCH)("benchmark", () => {
  test(
    "a full run of the complete answers: wall time, pages and the engine's own share",
    async () => {
      // The engine's own time is bounded by all script time in the window main (run controller,
      // decision engine, page-script building, and the screen's own rendering on top), read from the
      // browser's own counters. The page scripts' time in the form window is the look script's
      // (bench/look) and the action scripts', a fraction of a millisecond each.
      let cdp: CDPSession | null = null;
      const scriptSeconds = async () => (await cdp!.send("Performance.getMetrics")).metrics.find((m) => m.name === "ScriptDuration")?.value ?? 0;
      let claimantMs = 0;
      const { main } = await openFormScreen("complete", async (page) => {
        cdp = await page.context().newCDPSession(page);
        await cdp.send("Performance.enable");
      });
      const started = Date.now();
      const before = await scriptSeconds();
      await drive(main, async () => false, async (form) => {
        const t0 = Date.now();
        const answer = await answerAsClaimant(form);
        await form.waitForURL((u) => u.toString() !== answer.url, { timeout: 15_000 });
        claimantMs += Date.now() - t0;
        return answer;
      });
      const wall = Date.now() - started;
      const mainMs = 1000 * ((await scriptSeconds()) - before);
      const pages = shell!.loads.filter((l) => l.finished).length;
      const looks = shell!.messages.length;
      const filling = wall - claimantMs;
      console.log(
        JSON.stringify({ wallMs: wall, claimantMs, fillingMs: filling, pages, looks, mainScriptMs: Math.round(mainMs), engineShare: `${((100 * mainMs) / filling).toFixed(2)} %` }),
      );
    },
    RUN_LIMIT_MS + 60_000,
  );
});
