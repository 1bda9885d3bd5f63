// Filling runs with several evidence files against the sandbox claim service: the app in the window
// `main` drives the sandbox in the window `form` (both played by chromium through the shell stand-in).
// The sandbox's record of each upload (name, size, digest of the bytes) shows which file went up.
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startSandbox, type RunningSandbox } from "../../../../devstack/claim-service/test-support/index.mjs";
import { CLOSE_NAMED_EVIDENCE, sha256, type EvidenceFixture } from "../../../../devstack/claim-service/test-support/evidence-files.mjs";
import { answersFixture } from "../../../../devstack/brix/src/fixtures";
import { answerAsClaimant } from "../claimant-stand-in";
import { collectErrors } from "../harness";
import { useHarness } from "../setup";
import { startShellStandIn, type ShellStandIn } from "../shell-stand-in";
import { keyOf } from "../../signed-in";

const harness = useHarness();
const PHONE = "07700900661";
const TOKEN = "evidence-run-session-token-0661";
const RUN_LIMIT_MS = 240_000;
const SA = "/health-information/submit-application";
const DECLARATION = `${SA}/declaration`;
const ABOUT_HEALTH = "/health-information/additional-information/about-health-condition";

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

/** Seeds a claimant whose answers are ready and opens the form screen in the window `main`. */
async function openFormScreen(answers: unknown = "complete") {
  await harness.reset();
  await sandbox.reset();
  await harness.seed({
    phone: PHONE,
    password: "evidence-run-password",
    sessionToken: TOKEN,
    firstName: "Rowena",
    lastName: "Fairweather",
    leadRef: "QB-2661",
    pipForm: { origin: sandbox.origin, accessKey: sandbox.accessKey },
    claim: { stage: "ready", answers, dwpRegisteredAt: "2025-03-04T10:00:00Z", lastCallAt: "2025-03-05T10:00:00Z" },
  });
  shell = await startShellStandIn({ messageOrigins: [sandbox.origin] });
  const main = shell.main;
  const errors = collectErrors(main);
  await harness.open(main, "/pip-form", { sessionToken: TOKEN, storage: { tour_seen: "true" } });
  return { main, errors };
}

/** Changes the account's evidence files in the app's own store: some removed, some added. */
async function changeEvidence(main: Page, change: { add?: EvidenceFixture[]; remove?: string[] }): Promise<void> {
  const add = (change.add ?? []).map((f) => ({ name: f.name, type: f.type, bytes: [...f.bytes] }));
  await main.evaluate(
    ({ db, add, remove }) =>
      new Promise<void>((resolve, reject) => {
        const req = indexedDB.open(db, 1);
        req.onupgradeneeded = () => req.result.createObjectStore("files", { keyPath: "name" });
        req.onsuccess = () => {
          const tx = req.result.transaction("files", "readwrite");
          for (const name of remove) tx.objectStore("files").delete(name);
          for (const f of add) tx.objectStore("files").put({ name: f.name, type: f.type, bytes: new Uint8Array(f.bytes) });
          tx.oncomplete = () => {
            req.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
        req.onerror = () => reject(req.error);
      }),
    { db: keyOf("quillory-evidence", PHONE), add, remove: change.remove ?? [] },
  );
}

const press = (main: Page, name: string) => main.getByRole("button", { name }).click();

async function statusOf(main: Page): Promise<string> {
  const status = main.getByTestId("run-status");
  return (await status.count()) > 0 ? ((await status.textContent()) ?? "") : "";
}

const injected = (): string[] => shell!.calls.filter((c) => c.from === "main" && c.cmd === "inject_form").map((c) => String(c.args.script));
// An action script is a routine called with a list; the claimant acts only once the run's decision on a
// page has been carried out, so what they do is never undone by it.
const actionsLast = () => /\)\(\[[\s\S]*\]\);\ntrue;$/.test(injected().at(-1) ?? "");

/**
 * Lets the run go on, answering as the claimant each page it pauses on for the claimant, until `until`
 * holds. Fails with the status line when the run pauses twice on one page or times out.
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
    if (!paused || !form || injected().length === mark || !actionsLast()) {
      await main.waitForTimeout(100);
      continue;
    }
    const url = form.url();
    if (url === answered) throw new Error(`the run paused twice on ${url}: ${await statusOf(main)}`);
    answered = url;
    mark = injected().length;
    await answerAsClaimant(form);
  }
}

const formPath = () => (shell?.form ? new URL(shell.form.url()).pathname : "");

/** What the sandbox holds of the uploads, and what it should hold for these files, each once. */
async function uploadsOnForm() {
  return (await sandbox.claim()).uploads.map((u) => ({ name: u.name, size: u.size, sha256: u.sha256 })).sort((a, b) => (a.name < b.name ? -1 : 1));
}
const recordOf = (files: EvidenceFixture[]) =>
  files.map((f) => ({ name: f.name, size: f.bytes.length, sha256: sha256(f.bytes) })).sort((a, b) => (a.name < b.name ? -1 : 1));

describe("evidence files on a run against the sandbox", () => {
  test(
    "files whose names differ only in case or spacing, or begin with another's, each reach the form once with their own bytes",
    async () => {
      const { main, errors } = await openFormScreen();
      await changeEvidence(main, { add: CLOSE_NAMED_EVIDENCE });
      await press(main, "Begin your review");
      await press(main, "Start filling my form");
      await runUntil(main, async () => formPath() === DECLARATION && (await main.getByRole("button", { name: "Go to the declaration" }).count()) > 0);
      expect(await uploadsOnForm()).toEqual(recordOf(CLOSE_NAMED_EVIDENCE));
      expect(errors).toEqual([]);
    },
    RUN_LIMIT_MS + 60_000,
  );

  test(
    "a stop, files and an answer changed, a carry-on: the form gets the files and answer as they are now, and a file removed after it went up pauses the run, named",
    async () => {
      const [kept, dropped, added] = [CLOSE_NAMED_EVIDENCE[0], CLOSE_NAMED_EVIDENCE[1], CLOSE_NAMED_EVIDENCE[3]];
      const { main, errors } = await openFormScreen();
      await changeEvidence(main, { add: [kept, dropped] });
      await press(main, "Begin your review");
      await press(main, "Start filling my form");

      // Stopped part-way through the daily-living sections, before any upload.
      await runUntil(main, async () => formPath().startsWith("/health-information/washing-bathing/"));
      await press(main, "Stop filling my form");
      await main.getByTestId("run-status").getByText("Stopped").waitFor();
      expect((await sandbox.claim()).answers[ABOUT_HEALTH]).toBeUndefined();

      // Meanwhile one file is removed, one added, and one answer corrected.
      await changeEvidence(main, { add: [added], remove: [dropped.name] });
      const answers = answersFixture("complete") as { additional_information: Record<string, unknown> };
      const corrected = "Corrected after the stop: my husband now helps me every day.";
      answers.additional_information.pip2_free_text = corrected;
      await harness.control("PATCH", `/__standin/accounts/${PHONE}/claim`, { answers });
      // The page after the uploads fails once, so the run can be stopped again with every file up.
      await sandbox.faults({ serviceError: { path: `${SA}/check-your-answers`, count: 1 } });

      await press(main, "Carry on filling my form");
      await runUntil(main, async () => (await statusOf(main)).includes("DWP service error"));
      await press(main, "Stop filling my form");
      await main.getByTestId("run-status").getByText("Stopped").waitFor();
      expect(await uploadsOnForm()).toEqual(recordOf([kept, added]));
      expect((await sandbox.claim()).answers[ABOUT_HEALTH]?.aboutHealthCondition).toBe(corrected);

      // A file already on the form is removed from the evidence; the claimant opens the list of
      // uploaded files and carries on: the run names the file for the claimant to remove on the form.
      await changeEvidence(main, { remove: [added.name] });
      await shell!.form!.goto(`${sandbox.origin}${SA}/uploaded-files`);
      await press(main, "Carry on filling my form");
      await main
        .getByTestId("run-status")
        .getByText(`The form has "${added.name}", which is not among your evidence files now. If you removed it, remove it on the form too, then continue`)
        .waitFor({ timeout: 30_000 });
      expect(await uploadsOnForm()).toEqual(recordOf([kept, added]));
      expect(errors).toEqual([]);
    },
    2 * RUN_LIMIT_MS,
  );
});
