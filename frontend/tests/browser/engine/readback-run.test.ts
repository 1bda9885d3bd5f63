// The last word before the declaration is the form's own: roads on which the claimant changes what they
// have (answers, evidence) while a run is paused, stopped, left, reloaded or signed, and the run goes on
// with what the claimant has then. Each road ends with the sandbox's record of the claim compared with
// what the claimant has: equal, or a pause naming every difference, and never the declaration offered
// (or "Signed by …" shown) while they differ.
import { describe, expect, test } from "vitest";
import type { Page, Route } from "playwright-core";
import { evidenceFile, type EvidenceFixture } from "../../../../devstack/claim-service/test-support/evidence-files.mjs";
import { answersFixture } from "../../../../devstack/brix/src/fixtures";
import { TEXTS } from "../../../engine/run-controller";
import { settle } from "../account-home/helpers";
import { onRoute } from "../journey/steps";
import { RUN_LIMIT_MS, SA, sandboxRuns } from "./sandbox-runs";

const runs = sandboxRuns({ phone: "07700900662", token: "readback-run-session-token-0662" });
const { openFormScreen, changeEvidence, setAnswers, press, startFilling, statusOf, formPath, runUntil, uploadsOnForm, recordOf, offered, onDeclaration, differences } = runs;

type Answers = Record<string, any>;
const complete = () => answersFixture("complete") as Answers;
const [alpha, bravo, charlie] = ["alpha letter.pdf", "bravo letter.pdf", "charlie letter.pdf"].map((name) => evidenceFile(name));
const signedBy = (main: Page) => main.getByText(/^Signed by /);

/** Seeds the claimant with these answers and files, opens the form screen from the claim hub and starts filling. */
async function startFromHub(answers: unknown, files: EvidenceFixture[]) {
  const opened = await openFormScreen(answers, "/pip");
  await changeEvidence(opened.main, { add: files });
  await opened.main.getByText("Check and submit my form").click();
  await startFilling(opened.main);
  return opened;
}

/** Leaves the form screen for the claim hub (the form window closes), then opens it again from there. */
async function leaveAndComeBack(main: Page, between: () => Promise<void> = async () => undefined): Promise<void> {
  await main.getByRole("button", { name: "Go back" }).click();
  await expect.poll(() => runs.shell!.form, { timeout: 60_000 }).toBeNull();
  await between();
  runs.shell!.forget();
  await main.getByText("Back to my form").click();
}

describe("the run goes on with what the claimant has now", () => {
  test(
    "the form screen left while filling; a file removed, another added and two answers not yet filled corrected: the form gets them as they are now",
    async () => {
      const { main, errors } = await startFromHub("complete", [alpha, bravo]);
      await runUntil(main, async () => formPath().startsWith("/health-information/washing-bathing/"));

      const answers = complete();
      answers.additional_information.pip2_free_text = "Corrected while the form screen was closed.";
      answers.assessment.adjustments_needed = "A ground-floor room, corrected while the form screen was closed.";
      await leaveAndComeBack(main, async () => {
        await changeEvidence(main, { add: [charlie], remove: [bravo.name] });
        await setAnswers(answers);
      });
      await runUntil(main, () => onDeclaration(main));
      expect(await uploadsOnForm()).toEqual(recordOf([alpha, charlie]));
      expect(await differences(answers, [alpha, charlie])).toEqual([]);
      expect(errors.filter((e) => !e.includes("the form window is closed"))).toEqual([]);
    },
    2 * RUN_LIMIT_MS,
  );

  test(
    "stopped at the declaration; a file replaced by a corrected one of the same name, an answer of a Completed section corrected, a condition renamed: each put right on the form before the declaration is offered again",
    async () => {
      const old = evidenceFile("GP letter.pdf", "the GP letter as first scanned");
      const corrected = evidenceFile("GP letter.pdf", "the GP letter, corrected");
      const { main, errors } = await startFromHub("complete", [old, bravo]);
      await runUntil(main, () => onDeclaration(main));
      expect(await uploadsOnForm()).toEqual(recordOf([old, bravo]));
      await main.getByRole("button", { name: "Go to the declaration" }).waitFor();

      // The claimant goes back over the claim in the app.
      const answers = complete();
      answers.daily_living_activities.preparing_food.explanation = "Corrected: I cannot stand at the cooker at all now.";
      answers.conditions_medication_treatment.conditions[2].name = "Generalised anxiety";
      await changeEvidence(main, { remove: [old.name] });
      await changeEvidence(main, { add: [corrected] });
      await setAnswers(answers);
      // Back on the form screen, the offer is withdrawn until the form is read again.
      await leaveAndComeBack(main);
      await expect.poll(() => offered(main), { timeout: 60_000 }).toBe(false);
      await runUntil(main, () => onDeclaration(main));
      expect(await uploadsOnForm()).toEqual(recordOf([corrected, bravo]));
      expect(await differences(answers, [corrected, bravo])).toEqual([]);
      expect(errors.filter((e) => !e.includes("the form window is closed"))).toEqual([]);
    },
    2 * RUN_LIMIT_MS,
  );

  test(
    "personal details corrected after the first part was sent: the run pauses at the declaration naming each, with the form's value and the claimant's, and never offers it",
    async () => {
      const { main, errors } = await startFromHub("complete", [alpha]);
      await runUntil(main, () => onDeclaration(main));

      const answers = complete();
      answers.claimant.surname = "Fairweather-Lowe";
      answers.claimant.phone = "07700 900999";
      answers.claimant.ni_number = "QQ 65 43 21 C";
      await setAnswers(answers);
      await leaveAndComeBack(main);
      await runUntil(main, async () => (await statusOf(main)).includes("Declaration page, but the form differs from your answers"));
      expect(await offered(main)).toBe(false);
      const status = await statusOf(main);
      // Every difference the sandbox's record shows is named, with both values and what to do.
      const left = await differences(answers, [alpha]);
      expect(left.map((l) => l.split(":")[0]).sort()).toEqual(["claimant.ni_number", "claimant.phone", "claimant.surname"]);
      for (const [path, was, now] of [
        ["claimant.surname", "Fairweather", "Fairweather-Lowe"],
        ["claimant.phone", "07700900417", "07700900999"],
        ["claimant.ni_number", "QQ123456C", "QQ654321C"],
      ]) {
        expect(status).toContain(`${path} in the first part: the form has "${was}", you have "${now}" (the first part was sent already, so it can't be changed on the form: tell the DWP about the change when they contact you)`);
      }
      expect(errors.filter((e) => !e.includes("the form window is closed"))).toEqual([]);
    },
    2 * RUN_LIMIT_MS,
  );

  test(
    "the app's page reloaded, then a condition's start and description and a professional's phone corrected: what each was filled from is kept on this computer, and the form is put right",
    async () => {
      const { main, errors } = await openFormScreen();
      await changeEvidence(main, { add: [alpha] });
      await startFilling(main);
      await runUntil(main, () => onDeclaration(main));

      const answers = complete();
      Object.assign(answers.conditions_medication_treatment.conditions[0], { approximate_start_date: "2015", about: "Corrected: the swelling now lasts for weeks." });
      answers.health_professionals.further[0].phone = "01632 960999";
      await setAnswers(answers);
      // A reload of the app's page: the run is gone; the claimant begins again from the start of the form.
      await main.reload();
      await press(main, "Begin your review");
      await expect.poll(() => runs.shell?.form?.url() ?? "", { timeout: 60_000 }).toContain(runs.sandbox.origin);
      await press(main, "Start filling my form");
      await runUntil(main, () => onDeclaration(main));
      expect(await differences(answers, [alpha])).toEqual([]);
      expect(errors).toEqual([]);
    },
    2 * RUN_LIMIT_MS,
  );
});

describe("a file went up only when this app saw the form answer it", () => {
  // The first upload's request is held, and the form window closed by hand meanwhile: either the
  // request had reached the form (its answer never reaches the window) or it never did.
  test.each<[string, (route: Route) => Promise<void>]>([
    ["the upload reached the form, its answer never came back", async (route) => void (await route.fetch())],
    ["the upload never reached the form", async () => undefined],
  ])(
    "the window closed while the first of two uploads was held (%s), then carried on: both files end on the form, each once",
    async (_what, meanwhile) => {
      const { main, errors } = await startFromHub("complete", [alpha, bravo]);
      let held = false;
      await runs.shell!.form!.route(`${runs.sandbox.origin}/health-information/upload/*/file`, async (route) => {
        if (held || route.request().method() !== "POST") return route.continue();
        held = true;
        await meanwhile(route);
      });
      await runUntil(main, async () => held);
      await runs.shell!.form!.close();
      await main.getByTestId("run-status").getByText(TEXTS.windowClosed).waitFor({ timeout: 60_000 });

      await leaveAndComeBack(main);
      await runUntil(main, () => onDeclaration(main));
      expect(await uploadsOnForm()).toEqual(recordOf([alpha, bravo]));
      expect(await differences(complete(), [alpha, bravo])).toEqual([]);
      expect(errors.filter((e) => !e.includes("the form window is closed"))).toEqual([]);
    },
    2 * RUN_LIMIT_MS,
  );
});

describe("items by what identifies them, and the declaration signed", () => {
  test(
    "two professionals of one name both reach the form; signed, then an answer corrected: \"Signed by …\" is withdrawn until the form holds the answer",
    async () => {
      const answers = complete();
      answers.health_professionals.further[1].name = answers.health_professionals.main.name;
      const { main, errors } = await startFromHub(answers, [alpha]);
      await runUntil(main, () => onDeclaration(main));
      expect(await differences(answers, [alpha])).toEqual([]);
      expect((await runs.sandbox.claim()).professionals.filter((p) => p.name === "Dr Imogen Hartley")).toHaveLength(2);

      await press(main, "Go to the declaration");
      await settle(main, "pip-declaration");
      const declaration = onRoute(main, "pip-declaration");
      await declaration.getByRole("checkbox").first().waitFor();
      for (const box of await declaration.getByRole("checkbox").all()) await box.click();
      await declaration.getByLabel("Type your full name to sign").fill("Rowena Fairweather");
      await press(main, "Sign and go to submit");
      await signedBy(main).waitFor({ timeout: 60_000 });

      answers.mobility_activities.planning_following_journeys.explanation = "Corrected after signing: I get lost on any new route.";
      await setAnswers(answers);
      await leaveAndComeBack(main);
      // Shown again only once the form, read back, holds the corrected answer.
      await signedBy(main).waitFor({ state: "hidden", timeout: 60_000 });
      await signedBy(main).waitFor({ timeout: RUN_LIMIT_MS });
      expect(await differences(answers, [alpha])).toEqual([]);
      expect(formPath()).toBe(`${SA}/declaration`);
      expect(errors.filter((e) => !e.includes("the form window is closed"))).toEqual([]);
    },
    2 * RUN_LIMIT_MS,
  );
});
