// The read-back before the declaration: the form, read from its own pages, compared with the answers and
// evidence as they are at that moment. The declaration is offered only when nothing differs; what differs
// and the form lets the run change is filled again, the rest is named in a pause.
import { describe, expect, it } from "vitest";
import { emptyRecord, type ClaimRecord } from "../../../engine/decide";
import type { AnswerObject, EvidenceUpload } from "../../../engine/types";
import { faithfulForm, lookAt, playFromDeclaration, type FakeForm } from "./fake-form";
import { complete, engine, file, keptRecord, look, SANDBOX } from "./helpers";

const HI = "/health-information/";
const FILLED = "Your form is filled in. Check it, then sign and send it yourself";
const sha = (f: EvidenceUpload, digest: string): EvidenceUpload => ({ ...f, sha256: digest, size: 10 });
const letter = sha(file("GP letter.pdf"), "aaaa");

/** A run at the declaration of a form holding `form`, with these answers and files, and this record. */
function atDeclaration(answers: AnswerObject, form: FakeForm, evidence: EvidenceUpload[] = [], record: ClaimRecord = keptRecord()) {
  const run = engine(answers, SANDBOX, evidence, false, record);
  return { run, ...playFromDeclaration(run, form) };
}

/** The answers with one change made. */
function changed(change: (a: AnswerObject & Record<string, any>) => void): AnswerObject {
  const a = complete() as AnswerObject & Record<string, any>;
  change(a);
  return a;
}

describe("the read-back of a form that holds the answers", () => {
  it("reads every section's summary, each professional's details and the uploaded files, then offers the declaration", () => {
    const { decision, visited, run } = atDeclaration(complete(), faithfulForm(complete(), ["GP letter.pdf"]), [letter]);
    expect(decision).toEqual({ actions: [], stop: FILLED, filled: true });
    expect(run.lines).toContain("[PIP] Reading your form back before the declaration, to check it holds what you have now");
    expect(visited[0]).toBe(`${HI}task-list`);
    expect(visited).toContain(`${HI}preparing-food/check-your-answers`);
    expect(visited).toContain(`${HI}submit-application/uploaded-files`);
    // The walking distance is shown in words ("It varies"): its own page says which choice it is.
    expect(visited).toContain(`${HI}moving-around/walking-distance`);
    expect(visited.at(-1)).toBe(`${HI}submit-application/declaration`);
    // Within the page loads a read-back may take.
    expect(visited.length).toBeLessThanOrEqual(30);
  });

  it("is done again once the answers or evidence change, and once a page was filled since", () => {
    const form = faithfulForm(complete(), []);
    const { run } = atDeclaration(complete(), form);
    const declaration = look(`${HI}submit-application/declaration`);
    expect(run.decide(declaration)).toMatchObject({ filled: true });
    run.update({ answers: changed((a) => (a.additional_information.pip2_free_text = "Something new.")), evidence: [] });
    expect(run.decide(declaration)).toMatchObject({ goTo: `${SANDBOX}${HI}task-list`, checking: true });
    const again = engine(complete(), SANDBOX, [], false);
    playFromDeclaration(again, form);
    again.decide(lookAt(form, `${SANDBOX}${HI}task-list`));
    expect(again.decide(declaration)).toMatchObject({ checking: true });
  });

  it("a text longer than the form takes, cut where a space follows, is the text the summary shows without that space", () => {
    const answers = changed((a) => (a.conditions_medication_treatment.conditions[0].about = "My hands hurt every day. ".repeat(203)));
    expect(atDeclaration(answers, faithfulForm(answers)).decision).toMatchObject({ filled: true });
  });

  it("pairs two professionals of one name by their professions", () => {
    const answers = changed((a) => {
      a.health_professionals.further[0].name = a.health_professionals.main.name;
    });
    const form = faithfulForm(answers);
    expect(form.professionals.map((p) => p.name)).toEqual(["Dr Imogen Hartley", "Dr Imogen Hartley", "Dr Helen Marsh-Whitby"]);
    form.professionals.reverse();
    expect(atDeclaration(answers, form).decision).toMatchObject({ filled: true });
  });
});

describe("a form that differs from the answers now", () => {
  const fixing = (run: { lines: string[] }) => run.lines.find((l) => l.startsWith("[PIP] The form differs from what you have now"));

  it.each<[string, (a: any) => void, (f: FakeForm) => void, string]>([
    ["an explanation corrected in a Completed section", (a) => (a.daily_living_activities.preparing_food.explanation = "Corrected."), () => undefined, '"Tell us about the difficulties you have preparing food and how you manage them": the form has'],
    ["a yes turned to no", (a) => (a.assessment.needs_interpreter = "yes"), () => undefined, '"Do you need an interpreter for your assessment?": the form has "no", you have "yes"'],
    ["a condition's description corrected", (a) => (a.conditions_medication_treatment.conditions[0].about = "Worse now."), () => undefined, 'the condition "Rheumatoid arthritis": aboutCondition on the form is'],
    ["a condition's start corrected", (a) => (a.conditions_medication_treatment.conditions[0].approximate_start_date = "2015"), () => undefined, 'its start on the form is "2016", yours is "2015"'],
    ["a professional's phone corrected", (a) => (a.health_professionals.main.phone = "01632 999999"), () => undefined, 'the professional "Dr Imogen Hartley": phoneNumber on the form is "01632 960201", yours is "01632 999999"'],
    ["a condition renamed", (a) => (a.conditions_medication_treatment.conditions[2].name = "Generalised anxiety"), () => undefined, 'the condition "Generalised anxiety" is not on the form'],
    ["a section not Completed", () => undefined, (f) => (f.taskRows[3].status = "In progress"), `the section "${"Eating and drinking"}" is In progress`],
  ])("%s: the section is filled again, the difference named in the log", (_what, change, spoil, said) => {
    const answers = changed(change);
    const form = faithfulForm(complete());
    spoil(form);
    const { decision, run } = atDeclaration(answers, form);
    expect(decision).toEqual({ actions: [], goTo: `${SANDBOX}${HI}task-list` });
    expect(fixing(run)).toContain(said);
  });

  it("opens the section to fill again from the task list, though it is Completed", () => {
    const answers = changed((a) => (a.daily_living_activities.preparing_food.explanation = "Corrected."));
    const form = faithfulForm(complete());
    const { run } = atDeclaration(answers, form);
    expect(run.decide(lookAt(form, `${SANDBOX}${HI}task-list`)).actions).toEqual([{ do: "click", selector: `main a[href="${HI}preparing-food/affected-by-condition"]` }]);
  });

  it.each<[string, (a: any) => void, (f: FakeForm) => void, EvidenceUpload[], ClaimRecord | undefined, string]>([
    [
      "a condition removed from the answers, no Remove link",
      (a) => a.conditions_medication_treatment.conditions.pop(),
      (f) => (f.conditions[2].remove = false),
      [],
      undefined,
      'the form has the condition "Anxiety", which is not among your answers now (remove it on the form)',
    ],
    [
      "a condition described differently, no Change link",
      (a) => (a.conditions_medication_treatment.conditions[1].description = "Worse."),
      (f) => (f.conditions[1].change = false),
      [],
      undefined,
      'the condition "Fibromyalgia": aboutCondition on the form is "Widespread pain and tiredness; poor sleep makes it worse.", yours is "Worse." (change it on the form)',
    ],
    [
      "a file removed from the evidence, no Remove link",
      () => undefined,
      (f) => (f.files = [{ name: "old scan.pdf", remove: false }]),
      [],
      undefined,
      'the form has "old scan.pdf", which is not among your evidence files now (remove it on the form)',
    ],
    [
      "a file replaced by another of the same name, no Remove link",
      () => undefined,
      (f) => (f.files = [{ name: "GP letter.pdf", remove: false }]),
      [sha(file("GP letter.pdf"), "bbbb")],
      { ...keptRecord(), files: [{ name: "GP letter.pdf", size: 10, sha256: "aaaa", state: "sent" }] },
      'the form has "GP letter.pdf" as it was uploaded, but the file of that name on this computer is another one now (remove it on the form)',
    ],
    [
      "the surname corrected after the first part was sent",
      (a) => (a.claimant.surname = "Fairweather-Lowe"),
      () => undefined,
      [],
      undefined,
      'claimant.surname in the first part: the form has "Fairweather", you have "Fairweather-Lowe" (the first part was sent already, so it can\'t be changed on the form: tell the DWP about the change when they contact you)',
    ],
  ])("%s: a pause naming it, the form's value, the claimant's and what to do", (_what, change, spoil, evidence, record, named) => {
    const form = faithfulForm(complete());
    spoil(form);
    const kept = record ?? { ...keptRecord(), firstPart: Object.fromEntries([...form.firstPart].map(([p, c]) => [p, c])) };
    const { decision } = atDeclaration(changed(change), form, evidence, kept);
    expect(decision.filled).toBe(false);
    expect(decision.stop).toBe(`Declaration page, but the form differs from your answers: ${named}. Put this right on the form before you sign`);
  });

  it("a difference still there after it was filled again is the claimant's to put right", () => {
    const answers = changed((a) => (a.assessment.needs_interpreter = "yes"));
    const form = faithfulForm(complete());
    const { run } = atDeclaration(answers, form);
    // The run filled the section again, but the form kept its old answer.
    const { decision } = playFromDeclaration(run, form);
    expect(decision.stop).toContain('"Do you need an interpreter for your assessment?": the form has "no", you have "yes" (still so after it was filled again: put it right on the form yourself)');
  });
});

describe("the first part, read once when the second part is first reached", () => {
  it("reads the first part's pages, keeps what they held, and goes back to the task list", () => {
    const form = faithfulForm(complete());
    const record = emptyRecord();
    let n = 0;
    const run = engine(complete(), SANDBOX, [], false, record);
    const taskList = lookAt(form, `${SANDBOX}${HI}task-list`);
    let decision = run.decide(taskList);
    expect(run.lines).toContain("[PIP] Reading the first part of your claim back as it was sent, to keep it on this computer");
    const read: string[] = [];
    while (decision.goTo && n++ < 20) {
      read.push(new URL(decision.goTo).pathname);
      decision = run.decide(lookAt(form, decision.goTo));
    }
    expect(read.at(-1)).toBe(`${HI}task-list`);
    expect(read).toEqual(expect.arrayContaining(["/registration/personal-details-name", "/eligibility/your-national-insurance-number"]));
    expect(record.firstPart?.["/registration/personal-details-name"]).toEqual({ firstname: "Rowena Jane", surname: "Fairweather" });
    // Back on the task list, the run goes on with the sections.
    expect(decision.actions[0]?.do).toBe("click");
  });

  it("a reading cut short (the claimant went elsewhere before its first page): a first part that differs is still named before the declaration", () => {
    const form = faithfulForm(complete());
    const run = engine(complete(), SANDBOX, [], false, emptyRecord());
    expect(run.decide(lookAt(form, `${SANDBOX}${HI}task-list`)).goTo).toBeDefined();
    // The window opened again at the task list instead of the page the reading went to.
    run.decide(lookAt(form, `${SANDBOX}${HI}task-list`));
    run.update({ answers: changed((a) => (a.claimant.surname = "Fairweather-Lowe")), evidence: [] });
    const { decision } = playFromDeclaration(run, form);
    expect(decision.filled).toBe(false);
    expect(decision.stop).toContain("in the first part");
  });

  it("a first part that every reading is cut short of is named at the declaration, and the declaration is not offered", () => {
    const form = faithfulForm(complete());
    const run = engine(complete(), SANDBOX, [], false, emptyRecord());
    const declaration = look(`${HI}submit-application/declaration`);
    // Each reading goes to the first part's first page; the window shows the declaration instead.
    const tries: string[] = [];
    for (let decision = run.decide(declaration); decision.goTo && !decision.goTo.endsWith(`${HI}task-list`); decision = run.decide(declaration)) {
      tries.push(new URL(decision.goTo).pathname);
      if (tries.length > 10) break;
    }
    expect(tries.length).toBe(3);
    expect(tries.every((p) => !p.startsWith(HI))).toBe(true);
    const { decision } = playFromDeclaration(run, form);
    expect(decision.filled).toBe(false);
    expect(decision.stop).toContain("the first part of your claim could not be read back");
  });
});
