// Whole filling runs: the app in the window `main` drives the sandbox claim service in the window
// `form` (both played by chromium through the shell stand-in), from the form screen to the
// confirmation, with a stand-in for the claimant on the pages only the claimant may answer.
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { startSandbox, type RunningSandbox } from "../../../../devstack/claim-service/test-support/index.mjs";
import { answersFixture, type AnswerFixtureName } from "../../../../devstack/brix/src/fixtures";
import { CLAIMANT_PAGES, choicesNotRecorded, ROADS } from "../../../../devstack/claim-service/test-support/claimant.mjs";
import { compareClaim, describeDifference } from "../../../scripts/claim-compare";
import { answerAsClaimant, type ClaimantAnswer } from "../claimant-stand-in";
import { expectNoSeriousViolations } from "../account-home/helpers";
import { collectErrors, screenshot } from "../harness";
import { useHarness } from "../setup";
import { startShellStandIn, type ShellStandIn } from "../shell-stand-in";
import type { CDPSession, Page } from "playwright-core";
import { NAVIGATION_WAIT_MS, TEXTS } from "../../../engine/run-controller";
import { WINDOW_CLOSED } from "../../../engine/FormWindowView";
import { keyOf } from "../../signed-in";
import { isActions, isLook } from "./page-script-kinds";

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

/** Who the run is for: the claimant's phone and session, and the sandbox their form target names. */
interface Claimant {
  phone: string;
  token: string;
  leadRef: string;
  sandbox: RunningSandbox;
}

/**
 * Opens the form screen for a claimant whose answers are ready, begins the review and starts the
 * run, in a shell stand-in of its own (given to `opened` at once, so the caller can close it whatever
 * happens next).
 */
async function startRun(who: Claimant, answers: AnswerFixtureName, opened: (shell: ShellStandIn) => void, prepare?: (main: ShellStandIn["main"]) => Promise<void>, fromClaimScreen = false) {
  await harness.seed({
    phone: who.phone,
    password: "whole-run-password",
    sessionToken: who.token,
    firstName: "Rowena",
    lastName: "Fairweather",
    leadRef: who.leadRef,
    pipForm: { origin: who.sandbox.origin, accessKey: who.sandbox.accessKey },
    claim: { stage: "ready", answers, dwpRegisteredAt: "2025-03-04T10:00:00Z", lastCallAt: "2025-03-05T10:00:00Z" },
  });
  const own = await startShellStandIn({ messageOrigins: [who.sandbox.origin] });
  opened(own);
  const main = own.main;
  const logs: string[] = [];
  main.on("console", (m) => logs.push(m.text()));
  const errors = collectErrors(main);
  await prepare?.(main);
  // Opened on the claim screen, the form screen has a way back to it.
  await harness.open(main, fromClaimScreen ? "/pip" : "/pip-form", { sessionToken: who.token, storage: { tour_seen: "true", [keyOf("pip_no_evidence", who.phone)]: "true" } });
  if (fromClaimScreen) await main.getByText("Check and submit my form").click();
  await main.getByRole("button", { name: "Begin your review" }).click();
  await main.getByRole("button", { name: "Start filling my form" }).click();
  return { main, logs, errors, shell: own };
}

/** The run of the file's own claimant against the file's sandbox, both fresh. */
async function openFormScreen(answers: AnswerFixtureName, prepare?: (main: ShellStandIn["main"]) => Promise<void>, fromClaimScreen = false) {
  await harness.reset();
  await sandbox.reset();
  return startRun({ phone: PHONE, token: TOKEN, leadRef: "QB-2001", sandbox }, answers, (own) => (shell = own), prepare, fromClaimScreen);
}

const DECLARATION = "/health-information/submit-application/declaration";

const injected = (own: ShellStandIn): string[] => own.calls.filter((c) => c.from === "main" && c.cmd === "inject_form").map((c) => String(c.args.script));

/**
 * Whether the run has read a page since `mark` (a count of scripts run in the form window) and its
 * decision's action script was the last script run there. Scripts run in order, so anything the test
 * then runs in the page sees what the decision did: the claimant reads the page as the run left it.
 */
function decidedSince(own: ShellStandIn, mark: number): boolean {
  const scripts = injected(own);
  const last = scripts.at(-1) ?? "";
  return scripts.slice(mark).some(isLook) && isActions(last);
}


/**
 * Lets the run go on, answering each page the run pauses on as the claimant, until `until` holds or
 * the run pauses on the declaration page. Fails with the status line when the run pauses twice on the
 * same page or stops moving. Gives the paths of the pages the run paused on for the claimant, in order.
 */
async function drive(
  main: ShellStandIn["main"],
  until: () => Promise<boolean>,
  claimant: (form: Page) => Promise<ClaimantAnswer> = answerAsClaimant,
  own: ShellStandIn = shell!,
  limitMs = RUN_LIMIT_MS,
): Promise<string[]> {
  const deadline = Date.now() + limitMs;
  const STALL_MS = 45_000;
  const pauses: string[] = [];
  let lastPaused = "";
  let mark = 0;
  let seenUrl = "";
  let seenAt = Date.now();
  const strip = main.getByTestId("progress-strip");
  while (!(await until())) {
    if (Date.now() > deadline) throw new Error(`the run did not finish in time; status: ${await statusOf(main)}`);
    const form = own.form;
    const now = form?.url() ?? "";
    if (now !== seenUrl) [seenUrl, seenAt] = [now, Date.now()];
    else if (Date.now() - seenAt > STALL_MS) throw new Error(`the run stalled on ${now}: ${await statusOf(main)}`);
    // Ready to declare, the strip gives the count alone and the declaration button shows.
    if (new URL(now || "about:blank").pathname === DECLARATION && (await main.getByRole("button", { name: "Go to the declaration" }).count()) > 0) return pauses;
    const paused = (await strip.count()) > 0 && (await strip.textContent())?.includes("The form needs you");
    if (!paused || !form || !decidedSince(own, mark)) {
      await main.waitForTimeout(100);
      continue;
    }
    if (new URL(now).pathname === DECLARATION) return pauses;
    if (now === lastPaused) throw new Error(`the run stopped twice on ${now}: ${await statusOf(main)}`);
    lastPaused = now;
    pauses.push(new URL(now).pathname);
    mark = injected(own).length;
    await claimant(form);
  }
  return pauses;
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
      expect(await drive(main, async () => false)).toEqual(CLAIMANT_PAGES);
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
      await main.waitForURL((u) => u.pathname === "/pip-submitted", { timeout: 60_000 });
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
      // Once the submitted screen has replaced the form screen, the app closes the form window, and a
      // script still due for the confirmation page may then find it closed.
      expect(errors.filter((e) => !e.endsWith(WINDOW_CLOSED))).toEqual([]);
    },
    RUN_LIMIT_MS + 60_000,
  );

  // Closed while the gate sends the window on to the form, nothing is due to be sent to the window, so
  // only the check of a quiet window finds it; closed on a form page, the next action or reading does.
  // The gate page lasts only as long as its request, so that request is held until the window has
  // been closed: the window is then certainly on the gate page, whatever the machine's load.
  test.each([
    ["while the gate sends it on to the form", "gate"],
    ["on a page of the form", "form"],
  ])(
    "a form window closed by hand %s: the run pauses and says how to open the window again",
    async (_when, where) => {
      let release = () => undefined as void;
      const released = new Promise<void>((r) => (release = r));
      let held = () => undefined as void;
      const gateHeld = new Promise<void>((r) => (held = r));
      try {
        const { main, errors } = await openFormScreen("complete", async (page) => {
          if (where !== "gate") return;
          await page.context().route(`${sandbox.origin}/sandbox-access`, async (route) => {
            if (route.request().method() !== "POST") return route.continue();
            held();
            await released;
            await route.abort().catch(() => undefined);
          });
        });
        if (where === "gate") await gateHeld;
        else await shell!.waitForMessage((m) => m.includes(`"url":"${sandbox.origin}/eligibility/`), 60_000);
        await shell!.form!.close();
        await main.getByTestId("run-status").getByText(TEXTS.windowClosed).waitFor({ timeout: NAVIGATION_WAIT_MS + 60_000 });
        await main.getByTestId("progress-strip").getByText("The form needs you").waitFor();
        expect(shell!.form).toBeNull();
        expect(errors.filter((e) => !e.includes("the form window is closed"))).toEqual([]);
      } finally {
        release();
      }
    },
    NAVIGATION_WAIT_MS + 180_000,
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

// The claimant's other roads, each in a run of its own beside the others (its own sandbox, claimant
// and browser), with answers that stretch every loop: four professionals, four conditions, one with
// an empty name, one text over the form's cut. Each ends on the declaration page. Runs side by side
// share the machine, so each may take longer than a run alone; one that stops moving still fails soon.
const OTHER_ROADS = Object.entries(ROADS).filter(([name]) => name !== "default");
const ROAD_LIMIT_MS = 2 * RUN_LIMIT_MS;

describe.concurrent("the claimant's other roads against the sandbox", () => {
  test.for(OTHER_ROADS.map(([name, road], i) => [name, road, i] as const))(
    "the %s road: the run pauses on that road's claimant pages only, and the claim is recorded field by field",
    { timeout: ROAD_LIMIT_MS + 60_000 },
    async ([, road, i], { expect }) => {
      const own = await startSandbox();
      let opened: ShellStandIn | null = null;
      try {
        const who = { phone: `0770090070${i}`, token: `whole-run-road-token-000${i}`, leadRef: `QB-21${i}0`, sandbox: own };
        const { main, errors } = await startRun(who, "loops", (s) => (opened = s));
        const pauses = await drive(main, async () => false, (form) => answerAsClaimant(form, road.choices), opened!, ROAD_LIMIT_MS);
        expect([...pauses].sort()).toEqual([...CLAIMANT_PAGES.filter((p) => !road.skips.includes(p)), ...road.pauses].sort());

        const recorded = await own.claim();
        // The run tells the form about the claimant's evidence, and these claimants have none.
        const answers = { ...(answersFixture("loops") as Record<string, unknown>), supporting_evidence: { upload_now: false, files: [] } };
        const { checked, differences } = compareClaim(recorded, answers);
        expect(differences.map(describeDifference)).toEqual([]);
        expect(checked).toBeGreaterThan(90);
        expect(choicesNotRecorded(recorded.answers, road.choices)).toEqual([]);
        const accepted = new Set(recorded.posts.filter((p) => p.outcome === "accepted").map((p) => p.path));
        expect(road.reaches.filter((p) => !accepted.has(p))).toEqual([]);
        expect(errors).toEqual([]);
      } finally {
        await (opened as ShellStandIn | null)?.close();
        await own.stop();
      }
    },
  );
});

// By hand: QUILLORY_RUN_BENCH=1 npx vitest run --config vitest.browser.config.ts tests/browser/engine/whole-run.test.ts -t benchmark
describe.runIf(process.env.QUILLORY_RUN_BENCH)("benchmark", () => {
  test(
    "a full run of the complete answers: wall time, pages, the read-back's pages and the engine's own share; then the filled claim read back again on opening the form screen once more",
    async () => {
      // The engine's own time is bounded by all script time in the window main (run controller,
      // decision engine, page-script building, and the screen's own rendering on top), read from the
      // browser's own counters. The page scripts' time in the form window is the look script's
      // (bench/look) and the action scripts', a fraction of a millisecond each.
      let cdp: CDPSession | null = null;
      const scriptSeconds = async () => (await cdp!.send("Performance.getMetrics")).metrics.find((m) => m.name === "ScriptDuration")?.value ?? 0;
      let claimantMs = 0;
      // Where the read-back of the form began: the pages loaded by then, at each status line saying so.
      const readBackFrom: number[] = [];
      const loaded = () => shell!.loads.filter((l) => l.finished).length;
      const { main } = await openFormScreen("complete", async (page) => {
        cdp = await page.context().newCDPSession(page);
        await cdp.send("Performance.enable");
        page.on("console", (m) => {
          if (m.text().startsWith("[PIP] Reading your form back")) readBackFrom.push(loaded());
        });
      }, true);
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
      const pages = loaded();
      const looks = shell!.messages.length;
      const filling = wall - claimantMs;
      // The pages the read-back loaded before the declaration was offered (none before it reads back).
      const readBackPages = readBackFrom.length > 0 ? pages - readBackFrom[0] : 0;

      // A filled claim read back again: the form screen left and opened once more, until the
      // declaration is offered again.
      await main.getByRole("button", { name: "Go back" }).click();
      await expect.poll(() => shell!.form, { timeout: 60_000 }).toBeNull();
      shell!.forget();
      const readBacksBefore = readBackFrom.length;
      const reopened = Date.now();
      await main.getByText("Back to my form").click();
      // Once the run has read the window's pages again and decided on the declaration page.
      const back = async () =>
        decidedSince(shell!, 0) &&
        new URL(shell!.form?.url() ?? "about:blank").pathname === DECLARATION &&
        (await main.getByRole("button", { name: "Go to the declaration" }).count()) > 0;
      await expect.poll(back, { timeout: RUN_LIMIT_MS }).toBe(true);
      const reopenMs = Date.now() - reopened;
      console.log(
        JSON.stringify({
          wallMs: wall,
          claimantMs,
          fillingMs: filling,
          pages,
          looks,
          readBackPages,
          reopenedPages: loaded(),
          reopenedReadBackPages: readBackFrom.length > readBacksBefore ? loaded() - readBackFrom[readBacksBefore] : 0,
          reopenedMs: reopenMs,
          mainScriptMs: Math.round(mainMs),
          engineShare: `${((100 * mainMs) / filling).toFixed(2)} %`,
        }),
      );
    },
    RUN_LIMIT_MS + 60_000,
  );
});
