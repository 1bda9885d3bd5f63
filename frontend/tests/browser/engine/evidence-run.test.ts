// Filling runs with several evidence files against the sandbox claim service: the app in the window
// `main` drives the sandbox in the window `form` (both played by chromium through the shell stand-in).
// The sandbox's record of each upload (name, size, digest of the bytes) shows which file went up.
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { CLOSE_NAMED_EVIDENCE, evidenceFile, type EvidenceFixture } from "../../../../devstack/claim-service/test-support/evidence-files.mjs";
import { answersFixture } from "../../../../devstack/brix/src/fixtures";
import { settle } from "../account-home/helpers";
import { onRoute } from "../journey/steps";
import { createRunner } from "../../../engine/decide";
import { LOOK, PAGE_START_SCRIPT } from "../../../engine/page-scripts";
import type { AnswerObject, EvidenceUpload, Look } from "../../../engine/types";
import { RUN_LIMIT_MS, SA, UPLOADED, DECLARATION, sandboxRuns } from "./sandbox-runs";

const PHONE = "07700900661";
const runs = sandboxRuns({ phone: PHONE, token: "evidence-run-session-token-0661" });
const { harness, openFormScreen, changeEvidence, setNoEvidence, setAnswers, press, startFilling, stopRun, statusOf, actionsLast, formPath, runUntil, uploadsOnForm, recordOf, offered, onDeclaration, differences, stopWhileHeld } = runs;
const ABOUT_HEALTH = "/health-information/additional-information/about-health-condition";

/** Picks files through the call step's document picker, then goes back to the form screen; gives the step's error text. */
async function pickInApp(main: Page, files: EvidenceFixture[], kept: number): Promise<string> {
  await main.goto(harness.url("/call-marlo"));
  await settle(main, "call-marlo");
  const item = onRoute(main, "call-marlo").locator('[data-item="evidence"]');
  const [chooser] = await Promise.all([main.waitForEvent("filechooser"), item.getByRole("button", { name: /^Add (a|another) file$/ }).click()]);
  await chooser.setFiles(files.map((f) => ({ name: f.name, mimeType: f.type, buffer: f.bytes })));
  await expect.poll(() => item.locator('[data-part="file"]').count()).toBe(kept);
  const error = await item.locator("p").last().textContent();
  await main.goto(harness.url("/pip-form"));
  await settle(main, "pip-form");
  return error ?? "";
}

const upload = (f: EvidenceFixture): EvidenceUpload => ({ name: f.name, type: f.type, base64: f.bytes.toString("base64") });

describe("evidence files on a run against the sandbox", () => {
  test(
    "one name composed and decomposed, and files the form would refuse, picked in the app: the refused ones are named, the rest reach the form each once",
    async () => {
      const composed = evidenceFile("caf\u00e9.pdf", "the letter named composed");
      const decomposed = evidenceFile("cafe\u0301.pdf", "the letter named decomposed");
      const spaced = evidenceFile("letter.pdf ", "a name with a trailing space");
      const refused = [
        { name: "empty.pdf", type: "application/pdf", bytes: Buffer.alloc(0) },
        { name: "big.pdf", type: "application/pdf", bytes: Buffer.concat([Buffer.from("%PDF-1.4\n"), Buffer.alloc(5 * 1024 * 1024 - 9, 0x20)]) },
        { name: "notes.pdf", type: "application/pdf", bytes: Buffer.from("plain words, not a PDF") },
      ];
      const { main, errors } = await openFormScreen();
      const said = await pickInApp(main, [composed, decomposed, ...refused, spaced], 3);
      expect(said.split("\n")).toEqual(["empty.pdf is empty", "big.pdf is over 5 MB", "notes.pdf: its content isn’t a PDF file, so the form would refuse it"]);
      await startFilling(main);
      await runUntil(main, () => onDeclaration(main));
      // Kept under one composed name each: the second "café.pdf" as a repeat of the first.
      expect(await uploadsOnForm()).toEqual(
        recordOf([composed, { ...decomposed, name: "caf\u00e9 (2).pdf" }, { ...spaced, name: "letter.pdf" }]),
      );
      expect(errors).toEqual([]);
    },
    RUN_LIMIT_MS + 60_000,
  );

  // The form refuses a file the app took: once (it could not take it just then), or for good (a
  // record kept before files were checked when picked, text named .pdf).
  const [first, second, third] = ["A letter.pdf", "B report.pdf", "C scan.pdf"].map((n) => evidenceFile(n));
  const refusedOnPage = async (main: Page, name: string) => (await statusOf(main)).includes(`The form refused "${name}": `);

  test(
    "a file the form refuses: the run pauses naming it and the reason; uploaded again by hand, the other files go up",
    async () => {
      const { main, errors } = await openFormScreen();
      await changeEvidence(main, { add: [first, second, third] });
      const reason = "The selected file could not be uploaded – try again";
      await runs.sandbox.faults({ validationError: { path: "/health-information/upload/:id/file", message: reason, field: "file", count: 1 } });
      await startFilling(main);
      await runUntil(main, () => refusedOnPage(main, first.name));
      expect(await statusOf(main)).toContain(reason);
      expect(formPath()).toMatch(/^\/health-information\/upload\//);

      // The claimant tries the same file again on the page.
      const form = runs.shell!.form!;
      await form.setInputFiles('main input[type="file"]', { name: first.name, mimeType: first.type, buffer: first.bytes });
      await form.getByRole("button", { name: "Upload and continue" }).click();
      // The run reads the list that follows and goes on by itself before any page is the claimant's again.
      await expect.poll(() => statusOf(main), { timeout: 60_000 }).not.toContain("The form refused");
      await runUntil(main, () => onDeclaration(main));
      expect(await uploadsOnForm()).toEqual(recordOf([first, second, third]));
      expect(errors).toEqual([]);
    },
    RUN_LIMIT_MS + 60_000,
  );

  test(
    "a file the form refuses for good: the other files go up and the run pauses naming it with the reason, and names it again at the declaration; removed from the evidence, the run carries on to the declaration",
    async () => {
      const broken = { name: second.name, type: second.type, bytes: Buffer.from("plain words, not a PDF") };
      const { main, errors } = await openFormScreen();
      await changeEvidence(main, { add: [first, broken, third] });
      await startFilling(main);
      await runUntil(main, () => refusedOnPage(main, broken.name));
      expect(await statusOf(main)).toContain("The selected file is damaged or not what its name says");

      // The claimant has no other copy and goes back to the list of uploaded files.
      await runs.shell!.form!.goto(`${runs.sandbox.origin}${UPLOADED}`);
      await expect.poll(() => statusOf(main), { timeout: 60_000 }).not.toContain("Upload a copy it takes on this page");
      await runUntil(main, async () => formPath() === UPLOADED && (await statusOf(main)).includes("Check the uploaded files"));
      const status = await statusOf(main);
      expect(status).toMatch(new RegExp(`^\\[PAUSE\\] The form refused "${broken.name}": .*The selected file is damaged or not what its name says\\. Check the uploaded files`));
      // The form holds every file but the refused one; the pause names that one, the only difference.
      expect(await uploadsOnForm()).toEqual(recordOf([first, third]));
      expect(status).not.toContain(first.name);
      expect(status).not.toContain(third.name);
      expect(await offered(main)).toBe(false);

      // The claimant presses Continue on the list all the same: the run follows to the declaration,
      // which names the refused file instead of being offered to sign.
      await runs.shell!.form!.locator("main #continue-button").click();
      await expect
        .poll(() => statusOf(main), { timeout: 60_000 })
        .toContain(`Declaration page, but the form differs from your answers: the form refused "${broken.name}": `);
      expect(formPath()).toBe(DECLARATION);
      expect(await offered(main)).toBe(false);

      // The claimant removes it from the evidence in the app and carries on: what the form holds is now
      // all they have, and the run goes on to the declaration.
      await stopRun(main);
      await changeEvidence(main, { remove: [broken.name] });
      await press(main, "Carry on filling my form");
      await runUntil(main, () => onDeclaration(main));
      expect(await uploadsOnForm()).toEqual(recordOf([first, third]));
      expect(errors).toEqual([]);
    },
    RUN_LIMIT_MS + 60_000,
  );

  test(
    "files whose names differ only in case or spacing, or begin with another's, each reach the form once with their own bytes",
    async () => {
      const { main, errors } = await openFormScreen();
      await changeEvidence(main, { add: CLOSE_NAMED_EVIDENCE });
      await startFilling(main);
      await runUntil(main, () => onDeclaration(main));
      expect(await uploadsOnForm()).toEqual(recordOf(CLOSE_NAMED_EVIDENCE));
      expect(errors).toEqual([]);
    },
    RUN_LIMIT_MS + 60_000,
  );

  test(
    "a stop, files and an answer changed, a carry-on: the form gets exactly the files and the answer as they are now",
    async () => {
      const [kept, dropped, added] = [CLOSE_NAMED_EVIDENCE[0], CLOSE_NAMED_EVIDENCE[1], CLOSE_NAMED_EVIDENCE[3]];
      const { main, errors } = await openFormScreen();
      await changeEvidence(main, { add: [kept, dropped] });
      await startFilling(main);

      // Stopped part-way through the daily-living sections, before any upload.
      await runUntil(main, async () => formPath().startsWith("/health-information/washing-bathing/"));
      await stopRun(main);
      expect((await runs.sandbox.claim()).answers[ABOUT_HEALTH]).toBeUndefined();

      // Meanwhile one file is removed, one added, and one answer corrected.
      await changeEvidence(main, { add: [added], remove: [dropped.name] });
      const answers = answersFixture("complete") as { additional_information: Record<string, unknown> };
      const corrected = "Corrected after the stop: my husband now helps me every day.";
      answers.additional_information.pip2_free_text = corrected;
      await setAnswers(answers);
      await press(main, "Carry on filling my form");
      await runUntil(main, () => onDeclaration(main));
      expect(await uploadsOnForm()).toEqual(recordOf([kept, added]));
      expect((await runs.sandbox.claim()).answers[ABOUT_HEALTH]?.aboutHealthCondition).toBe(corrected);

      // The claimant then removes a file that is already on the form. A run built from the evidence as
      // it stands now, reading the service's list of uploaded files, removes it through the list's own
      // Remove link. The list is read by the look script in a frame of the form page, so the paused run
      // itself is left alone.
      await changeEvidence(main, { remove: [added.name] });
      const message = await runs.shell!.form!.evaluate(
        ({ url, script, start }) =>
          new Promise<string>((resolve, reject) => {
            const frame = document.createElement("iframe");
            frame.onload = () => {
              const inner = frame.contentWindow as unknown as { __QUILLORY__: unknown; eval(code: string): unknown };
              inner.__QUILLORY__ = { documentId: "", invoke: (_cmd: string, args: { message: string }) => (frame.remove(), resolve(args.message)) };
              inner.eval(start);
              inner.eval(script);
            };
            frame.onerror = () => reject(new Error(`${url} did not load`));
            frame.src = url;
            document.body.appendChild(frame);
          }),
        { url: `${SA}/uploaded-files`, script: LOOK, start: PAGE_START_SCRIPT },
      );
      const runner = createRunner({ answers: answersFixture("complete") as AnswerObject, origin: runs.sandbox.origin, log: () => undefined, evidence: [upload(kept)], carriedOn: true });
      const id = (await runs.sandbox.claim()).uploads.find((u) => u.name === added.name)!.id;
      expect(runner.decide((JSON.parse(message) as { look: Look }).look)).toEqual({ actions: [], goTo: `${runs.sandbox.origin}/health-information/upload/${id}/remove` });
      expect(errors).toEqual([]);
    },
    2 * RUN_LIMIT_MS,
  );
});

// Carrying on after the claimant changed things: the form ends up holding what the claimant has now,
// or the run pauses naming each difference it cannot put right itself, and never offers the
// declaration while the form differs. Each road ends by comparing the sandbox's record of the claim
// with the answers and evidence the claimant has at the end.
describe("carrying on after changes", () => {
  const [first, second] = [CLOSE_NAMED_EVIDENCE[0], CLOSE_NAMED_EVIDENCE[3]];
  test(
    "stopped after a finished section; a condition and a professional removed, an explanation corrected: the section is filled again, each item taken off the form through its Remove link",
    async () => {
      const { main, errors } = await openFormScreen();
      await changeEvidence(main, { add: [first] });
      await startFilling(main);
      // Stopped once the preparing-food section is finished.
      await runUntil(main, async () => formPath().startsWith("/health-information/eating-drinking/"));
      await stopRun(main);

      const answers = answersFixture("complete") as {
        conditions_medication_treatment: { conditions: { name?: string }[] };
        health_professionals: { further: { name: string }[] };
        daily_living_activities: { preparing_food: Record<string, unknown> };
      };
      answers.conditions_medication_treatment.conditions = answers.conditions_medication_treatment.conditions.filter((c) => c.name !== "Anxiety");
      answers.health_professionals.further = answers.health_professionals.further.filter((p) => p.name !== "Dr Helen Marsh-Whitby");
      const corrected = "Corrected after the stop: I cannot stand at the cooker for more than a minute.";
      answers.daily_living_activities.preparing_food.explanation = corrected;
      await setAnswers(answers);
      await press(main, "Carry on filling my form");

      await runUntil(main, () => onDeclaration(main));
      const claim = await runs.sandbox.claim();
      expect(claim.conditions.map((c) => c.conditionName)).not.toContain("Anxiety");
      expect(claim.professionals.map((p) => p.name)).not.toContain("Dr Helen Marsh-Whitby");
      expect(claim.answers["/health-information/preparing-food/difficulties"]?.difficulties).toBe(corrected);
      expect(await differences(answers, [first])).toEqual([]);
      expect(errors).toEqual([]);
    },
    2 * RUN_LIMIT_MS,
  );

  test(
    "\"no evidence\" after two uploads: the run takes the files off the form through their Remove links, answers no, and offers the declaration",
    async () => {
      const { main, errors } = await openFormScreen();
      await changeEvidence(main, { add: [first, second] });
      await startFilling(main);
      // Stopped on the list of uploaded files once both are on it: the way on from there is held until then.
      await stopWhileHeld(main, `${runs.sandbox.origin}${SA}/check-your-answers`, () => true);
      expect((await uploadsOnForm()).map((u) => u.name).sort()).toEqual([first.name, second.name].sort());
      await runs.shell!.form!.waitForURL((u) => u.pathname === `${SA}/check-your-answers`, { timeout: 60_000 });

      await changeEvidence(main, { remove: [first.name, second.name] });
      await setNoEvidence(main);
      await press(main, "Carry on filling my form");
      await runUntil(main, () => onDeclaration(main));
      expect(await uploadsOnForm()).toEqual([]);
      expect(await differences(answersFixture("complete") as Record<string, unknown>, [])).toEqual([]);
      expect(errors).toEqual([]);
    },
    2 * RUN_LIMIT_MS,
  );

  test(
    "stopped during an upload, carried on from the task list through the what-to-upload page: the list is read first and nothing goes up twice",
    async () => {
      const { main, errors } = await openFormScreen();
      await changeEvidence(main, { add: [first, second] });
      await startFilling(main);
      // The second upload is held on its way to the service while the claimant stops the run.
      let posts = 0;
      await stopWhileHeld(main, `${runs.sandbox.origin}/health-information/upload/*/file`, (request) => request.method() === "POST" && ++posts === 2);
      await runs.shell!.form!.waitForURL((u) => u.pathname === `${SA}/uploaded-files`, { timeout: 60_000 });

      // The claimant goes back to the task list on the form and carries on from there.
      await runs.shell!.form!.goto(`${runs.sandbox.origin}/health-information/task-list`);
      await press(main, "Carry on filling my form");
      await runUntil(main, () => onDeclaration(main));
      expect(await uploadsOnForm()).toEqual(recordOf([first, second]));
      expect(await differences(answersFixture("complete") as Record<string, unknown>, [first, second])).toEqual([]);
      expect(errors).toEqual([]);
    },
    2 * RUN_LIMIT_MS,
  );

  test(
    "paused at the declaration, the form screen left and opened again: the run goes back over the form by itself and uploads nothing",
    async () => {
      const { main, errors } = await openFormScreen("complete", "/pip");
      await changeEvidence(main, { add: [first, second] });
      await main.getByText("Check and submit my form").click();
      await startFilling(main);
      await runUntil(main, () => onDeclaration(main));
      expect(await uploadsOnForm()).toEqual(recordOf([first, second]));

      // Leaving the form screen closes the form window; coming back opens it again on the task list.
      await main.getByRole("button", { name: "Go back" }).click();
      await expect.poll(() => runs.shell!.form, { timeout: 60_000 }).toBeNull();
      runs.shell!.forget();
      await main.getByText("Back to my form").click();
      // Back on the declaration page after the run has read the task list again.
      await runUntil(main, async () => runs.shell!.messages.some((m) => m.includes("/health-information/task-list")) && (await onDeclaration(main)) && actionsLast());
      expect(await uploadsOnForm()).toEqual(recordOf([first, second]));
      expect(await differences(answersFixture("complete") as Record<string, unknown>, [first, second])).toEqual([]);
      expect(errors).toEqual([]);
    },
    2 * RUN_LIMIT_MS,
  );
});
