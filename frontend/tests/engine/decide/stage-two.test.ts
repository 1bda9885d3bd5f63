// Stage two: the task list, the conditions and professionals loops, evidence uploads and the
// single-question pages, up to the declaration.
import { describe, expect, it } from "vitest";
import { STAGE_TWO_TABLE } from "../../../formmap";
import { answerAt, answerText, PLACEHOLDER_DOCUMENT, yesNoAnswer } from "../../../engine/decide";
import { readUploadedList, shownName } from "../../../engine/decide/stage-two";
import { cssString } from "../../../engine/page-scripts";
import type { FileOnForm } from "../../../engine/decide/record";
import type { AnswerObject, EvidenceUpload, TaskRow } from "../../../engine/types";
import { complete, CONTINUE, engine, file, keptRecord, look, LIVE, MODES, SANDBOX, sparse } from "./helpers";

const ADD = { do: "click", selector: "main #add-another-button" };
const fill = (name: string, value: string) => ({ do: "fill", selector: `main [name=${cssString(name)}]`, value });
const yesNo = (value: string, label: string) => ({ do: "choose", selector: `main input[type="radio"][value="${value}"]`, missing: `${label}: the page has no "${value}" option` });
const row = (name: string, status: string, href: string | null = `/health-information/${name.toLowerCase().replace(/ /g, "-")}`): TaskRow => ({ name, href, status });

describe("the task list", () => {
  const rows = [row("Conditions", "Completed"), row("Daily living", "In progress"), row("Mobility", "Not started"), row("Evidence", "Cannot start yet", null)];
  const taskList = look("/health-information/task-list", { taskRows: rows });

  it("opens each unfinished row at most twice, in page order, then names them", () => {
    const run = engine(complete());
    const opened = [1, 2, 3, 4, 5].map(() => run.decide(taskList).actions[0]?.selector);
    // A Completed row this app has no record of filling is left to the read-back before the declaration.
    expect(opened).toEqual([
      'main a[href="/health-information/daily-living"]',
      'main a[href="/health-information/daily-living"]',
      'main a[href="/health-information/mobility"]',
      'main a[href="/health-information/mobility"]',
      undefined,
    ]);
    expect(run.lines).toContain("[PIP] Task list → Daily living (In progress)");
    expect(run.decide(taskList)).toEqual({ actions: [], stop: "Task list rows still not Completed after two tries: Daily living, Mobility" });
  });

  it.each([
    ["no rows", []],
    ["every row Completed", [row("Submit application", "Completed", "/health-information/submit-application/supporting-evidence")]],
  ])("with %s stops: nothing left", (_what, taskRows) => {
    expect(engine(complete()).decide(look("/health-information/task-list", { taskRows }))).toEqual({
      actions: [],
      stop: "Every task list row is Completed — nothing left to fill",
    });
  });

  // A finished section is filled again when the answers this app filled it from (kept on this computer,
  // so also across a restart) have changed since; one it has no record of filling (filled by hand, or by
  // a run that carried on part-way through it) is left for the read-back before the declaration to judge.
  const FOOD = "/health-information/preparing-food";
  const foodRow = (status: string) => look("/health-information/task-list", { taskRows: [row("Preparing food", status, `${FOOD}/affected-by-condition`)] });
  const corrected = () => {
    const answers = complete();
    (answers.daily_living_activities as AnswerObject).preparing_food = { has_difficulty: true, explanation: "Corrected: I cannot stand at the cooker." };
    return answers;
  };
  /** A run that fills the section from the given page on, to its end. */
  const fillFood = (run: ReturnType<typeof engine>, from: "task list" | "part-way") => {
    if (from === "task list") run.decide(foodRow("Not started"));
    run.decide(look(`${FOOD}/difficulties`));
    run.decide(look(`${FOOD}/check-your-answers`));
  };
  it.each<[string, "task list" | "part-way" | null, () => AnswerObject, boolean]>([
    ["filled from its first page, answers unchanged", "task list", complete, false],
    ["filled from its first page, an explanation corrected since", "task list", corrected, true],
    ["filled by a run that carried on part-way through it", "part-way", corrected, false],
    ["never filled by this app", null, corrected, false],
  ])("a Completed section %s: filled again %s", (_what, filledBy, now, again) => {
    const record = keptRecord();
    if (filledBy) fillFood(engine(complete(), SANDBOX, [], false, record), filledBy);
    const run = engine(now(), SANDBOX, [], true, record);
    const decision = run.decide(foodRow("Completed"));
    if (!again) {
      expect(decision).toEqual({ actions: [], stop: "Every task list row is Completed — nothing left to fill" });
      return;
    }
    expect(decision).toEqual({ actions: [{ do: "click", selector: `main a[href="${FOOD}/affected-by-condition"]` }] });
    expect(run.lines.at(-1)).toBe("[PIP] Task list → Preparing food (Completed): filling it again from your answers as they are now");
    // Once filled again it is up to date; a Completed row is never opened twice in one run.
    fillFood(run, "part-way");
    expect(run.decide(foodRow("Completed")).stop).toBe("Every task list row is Completed — nothing left to fill");
  });

  it("keeps a link with quotes and back-slashes inside the selector's string", () => {
    const href = '/x"], main #submit, a[href="\\';
    const decision = engine(complete()).decide(look("/health-information/task-list", { taskRows: [row("Odd", "Not started", href)] }));
    const selector = decision.actions[0].selector;
    document.body.innerHTML = `<main><a id="odd"></a><a id="submit"></a></main>`;
    document.getElementById("odd")!.setAttribute("href", href);
    expect([...document.querySelectorAll(selector)].map((e) => e.id)).toEqual(["odd"]);
  });
});

describe("conditions", () => {
  const summary = (names: string[], origin = SANDBOX) => look("/health-information/your-health/check-your-conditions", { summaryListNames: names }, origin);
  const name = look("/health-information/add-condition/<id>/what-condition");
  const about = look("/health-information/add-condition/<id>/about-condition");
  const onLive = (l: typeof name) => ({ ...l, url: l.url.replace(SANDBOX, LIVE) });
  const answers = () => {
    const a = complete();
    (a.conditions_medication_treatment as AnswerObject).conditions = ["Asthma", { name: "Migraine", start_date: "2019" }];
    return a;
  };

  it("adds the first missing condition, fills its name and start, then its description", () => {
    const run = engine(answers(), LIVE);
    expect(run.decide(summary(["asthma "], LIVE))).toEqual({ actions: [ADD] });
    expect(run.lines.at(-1)).toBe('[PIP] Adding condition "Migraine"');
    expect(run.decide(onLive(name))).toEqual({
      actions: [fill("conditionName", "Migraine"), { do: "key", selector: 'main [name="conditionName"]', key: "Escape" }, fill("approximateStartDate", "2019"), CONTINUE],
    });
    expect(run.decide(onLive(about))).toEqual({ actions: [], stop: 'About "Migraine": no AO answer' });
  });

  it("on a sandbox describes a condition the answers only name with the placeholder", () => {
    const run = engine(answers());
    run.decide(summary(["Asthma"]));
    run.decide(name);
    expect(run.decide(about)).toEqual({
      actions: [{ do: "fill", selector: 'main textarea[name="aboutCondition"]', value: "Sandbox answer: the AO keeps condition names only." }, CONTINUE],
    });
  });

  it("continues once every condition is listed", () => {
    expect(engine(answers()).decide(summary(["Asthma", "MIGRAINE"]))).toEqual({ actions: [CONTINUE] });
  });

  // What the form lists against the answers now. "Changed" is known only for a condition a run of this
  // app put on the form: the answers it was filled from are kept.
  const described = (about: string) => {
    const a = answers();
    (a.conditions_medication_treatment as AnswerObject).conditions = ["Asthma", { name: "Migraine", start_date: "2019", about }];
    return a;
  };
  it.each<[string, string[], AnswerObject, string]>([
    ["one removed from the answers", ["Asthma", "Migraine", "Gout"], described("Headaches"), `The form has the condition "Gout", which is not among your answers now. Remove it on the form, then continue`],
    ["two removed", ["Gout", "Asthma", "Migraine", "Eczema"], described("Headaches"), `The form has the conditions "Gout", "Eczema", which are not among your answers now. Remove them on the form, then continue`],
    ["one described differently now", ["Asthma", "Migraine"], described("Headaches most days"), `The form has the condition "Migraine" as it was before your answers changed. Change it on the form, then continue`],
    [
      "one removed and one changed",
      ["Asthma", "Migraine", "Gout"],
      described("Headaches most days"),
      `The form has the condition "Gout", which is not among your answers now, and the condition "Migraine" as it was before your answers changed. Remove or change them on the form, then continue`,
    ],
  ])("where the form offers no Remove or Change link, pauses naming each condition on the form that differs from the answers: %s", (_what, onForm, now, stop) => {
    const record = keptRecord();
    const first = engine(described("Headaches"), SANDBOX, [], false, record);
    first.decide(summary(["Asthma"]));
    first.decide(name);
    first.decide(about);
    const run = engine(now, SANDBOX, [], true, record);
    expect(run.decide(summary(onForm))).toEqual({ actions: [], stop });
    // Continued by hand: the section is not noted as filled from the answers now.
    run.decide(look("/health-information/your-health/check-your-answers"));
    expect(record.sections["your-health"]).toBeUndefined();
  });

  // A summary whose rows carry the service's own links: the run puts the list right through them.
  const rowsOf = (items: [string, string, boolean, boolean][]) =>
    look("/health-information/your-health/check-your-conditions", {
      summaryRows: items.map(([key, value, change, remove], i) => ({
        key,
        value,
        actions: [
          ...(change ? [{ text: `Change ${key}`, href: `/health-information/add-condition/0000000${i}-aaaa-4bbb-8ccc-eeeeeeeeeeee/what-condition` }] : []),
          ...(remove ? [{ text: `Remove ${key}`, href: `/health-information/remove-condition/0000000${i}-aaaa-4bbb-8ccc-eeeeeeeeeeee` }] : []),
        ],
      })),
    });
  it("removes a condition the answers no longer hold through its Remove link, and confirms the removal there only", () => {
    const run = engine(answers());
    const removal = "/health-information/remove-condition/00000002-aaaa-4bbb-8ccc-eeeeeeeeeeee";
    expect(run.decide(rowsOf([["Asthma", "", true, true], ["Migraine", "2019", true, true], ["Gout", "2010", true, true]]))).toEqual({ actions: [], goTo: SANDBOX + removal });
    expect(run.lines.at(-1)).toBe('[PIP] Removing the condition "Gout" from the form: it is not among your answers now');
    expect(run.decide(look(removal))).toEqual({ actions: [CONTINUE] });
    // A removal page the run did not choose is left to the claimant.
    expect(run.decide(look(removal)).stop).toMatch(/^No handler for "remove-condition/);
  });

  it("follows no link that leaves the run's own origin: the condition is named for the claimant instead", () => {
    const run = engine(answers());
    const away = look("/health-information/your-health/check-your-conditions", {
      summaryRows: [
        { key: "Asthma", value: "", actions: [] },
        { key: "Migraine", value: "2019", actions: [] },
        { key: "Gout", value: "2010", actions: [{ text: "Remove Gout", href: "https://elsewhere.example/remove" }] },
      ],
    });
    expect(run.decide(away)).toEqual({ actions: [], stop: `The form has the condition "Gout", which is not among your answers now. Remove it on the form, then continue` });
  });

  it("changes a condition whose start is corrected through its Change link, filling it from the answers now", () => {
    const run = engine(answers());
    const change = "/health-information/add-condition/00000001-aaaa-4bbb-8ccc-eeeeeeeeeeee/what-condition";
    expect(run.decide(rowsOf([["Asthma", "", true, true], ["Migraine", "2018", true, true]]))).toEqual({ actions: [], goTo: SANDBOX + change });
    expect(run.lines.at(-1)).toBe('[PIP] Changing the condition "Migraine" on the form to your answers as they are now');
    expect(run.decide(look(change)).actions).toContainEqual(fill("approximateStartDate", "2019"));
    // Changed once; still different after, it is named for the claimant.
    expect(run.decide(rowsOf([["Asthma", "", true, true], ["Migraine", "2018", true, true]]))).toEqual({
      actions: [],
      stop: 'The form has the condition "Migraine" as it was before your answers changed. Change it on the form, then continue',
    });
  });

  it("keeps two conditions of one name apart by their starts", () => {
    const twice = complete();
    (twice.conditions_medication_treatment as AnswerObject).conditions = [{ name: "Fracture", start_date: "2019", about: "Wrist." }, { name: "Fracture", start_date: "2022", about: "Ankle." }];
    const run = engine(twice);
    expect(run.decide(rowsOf([["Fracture", "2022", true, true]]))).toEqual({ actions: [ADD] });
    expect(run.decide(name).actions).toContainEqual(fill("approximateStartDate", "2019"));
  });

  it("pauses instead of adding a condition a second time when the list still lacks it", () => {
    const run = engine(answers());
    run.decide(summary(["Asthma"]));
    run.decide(name);
    run.decide(about);
    expect(run.decide(summary(["Asthma", "Migraine headaches"]))).toEqual({
      actions: [],
      stop: `Condition "Migraine" was added but the page doesn't list it. Check it on the form, then continue`,
    });
  });

  it("on a name page reached without the summary, takes the first condition the list lacks", () => {
    const run = engine(answers());
    run.decide(summary(["Asthma", "Migraine"]));
    // The claimant adds one more by hand: nothing in the answers is left to add.
    expect(run.decide(name)).toEqual({ actions: [], stop: "Every condition in the answers is on the form already. Fill this page yourself, or go back" });
  });

  it("with no conditions at all, the live service pauses and a sandbox adds a placeholder", () => {
    const none = complete();
    (none.conditions_medication_treatment as AnswerObject).conditions = [];
    expect(engine(none, LIVE).decide(onLive(name)).stop).toBe(
      "Condition name (conditions_medication_treatment.conditions): no AO answer",
    );
    expect(engine(none).decide(name).actions[0]).toEqual(fill("conditionName", "Sandbox condition"));
  });

  it("cuts a description to 5000 characters on whole characters", () => {
    const long = complete();
    (long.conditions_medication_treatment as AnswerObject).conditions = [{ name: "Asthma", about: "a".repeat(4999) + "😀".repeat(2) }];
    const run = engine(long);
    run.decide(summary([]));
    run.decide(name);
    const value = run.decide(about).actions[0].value!;
    expect([...value]).toHaveLength(5000);
    expect(value.endsWith("a😀")).toBe(true);
    expect(run.lines).toContain("[PIP] aboutCondition is 5001 characters — cut to 5000");
  });
});

describe("health professionals in stage two", () => {
  const summary = (names: string[]) => look("/health-information/health-professionals/your-health-care-professionals", { summaryListNames: names });
  const details = look("/health-information/add-health-professional/<id>/details");

  it("adds the one missing professional and fills all eight details", () => {
    const run = engine(complete());
    expect(run.decide(summary(["Dr Imogen Hartley", "Dr Helen Marsh-Whitby"]))).toEqual({ actions: [ADD] });
    expect(run.decide(details)).toEqual({
      actions: [
        fill("name", "Samir Okafor"),
        fill("profession", "Physiotherapist"),
        fill("phoneNumber", "01632 960219"),
        fill("addressLine1", "Poole Community Therapy Unit"),
        fill("addressLine2", "9 Longfleet Road"),
        fill("addressTown", "Poole"),
        fill("addressPostcode", "BH15 2HX"),
        fill("lastSpokeToThem", "January 2025"),
        CONTINUE,
      ],
    });
  });

  it("on the live service fills nothing of a professional without a phone number", () => {
    const answers = complete();
    delete ((answers.health_professionals as AnswerObject).main as AnswerObject).phone;
    const run = engine(answers, LIVE);
    expect(run.decide({ ...details, url: details.url.replace(SANDBOX, LIVE) })).toEqual({
      actions: [],
      stop: "Phone number of Dr Imogen Hartley: no AO answer",
    });
  });

  it("on a sandbox fills a professional the answers lack with placeholders", () => {
    const run = engine(sparse());
    expect(run.decide(details).actions.map((a) => a.value)).toEqual([
      "Dr Sandbox",
      "GP",
      "01910000000",
      "1 Sandbox Street",
      "",
      "Newcastle",
      "NE1 1AA",
      "About a month ago",
      undefined,
    ]);
  });

  it("answers the question page from the answers, with no group name", () => {
    expect(engine(complete()).decide(look("/health-information/health-professionals/health-care-professionals")).actions[0]).toEqual(
      yesNo("yes", "health-professionals/health-care-professionals (health_professionals.any_to_tell_us_about)"),
    );
  });
});

describe("evidence uploads", () => {
  const upload = look("/health-information/upload/<id>/file");
  const LIST = "/health-information/submit-application/uploaded-files";
  const uploaded = (names: string[]) => look(LIST, { summaryListNames: names });
  /** The run going from a page to the list of uploaded files, to read it first. */
  const toList = (origin: string = SANDBOX) => ({ actions: [], goTo: origin + LIST });
  const files = [file("letter.pdf"), file("report.pdf")];
  const uploadOf = (f: { name: string; type: string; base64: string }) => ({ do: "upload", selector: 'main input[type="file"]', name: f.name, type: f.type, base64: f.base64 });

  const ANOTHER = { do: "click", selector: "main a, main button", text: "upload another" };

  it("uploads each file once, going back for the next through the list's upload-another control, link or button", () => {
    const run = engine(complete(), LIVE, files);
    const at = (l: typeof upload) => ({ ...l, url: l.url.replace(SANDBOX, LIVE) });
    // The list is read before anything goes up.
    expect(run.decide(at(upload))).toEqual(toList(LIVE));
    expect(run.decide(at(uploaded([]))).actions).toEqual([expect.objectContaining(ANOTHER)]);
    expect(run.decide(at(upload))).toEqual({ actions: [uploadOf(files[0]), CONTINUE] });
    expect(run.lines.at(-1)).toBe("[PIP] Uploading letter.pdf (1 of 2)");
    expect(run.decide(at(uploaded(["letter.pdf"])))).toEqual({
      actions: [{ ...ANOTHER, missing: 'Evidence not on the form yet: "report.pdf". Upload it yourself, then continue' }],
    });
    expect(run.decide(at(upload))).toEqual({ actions: [uploadOf(files[1]), CONTINUE] });
    expect(run.lines.at(-1)).toBe("[PIP] Uploading report.pdf (2 of 2)");
    expect(run.decide(at(uploaded(["letter.pdf", "report.pdf"])))).toEqual({ actions: [CONTINUE] });
    // An upload page once every file is listed moves on through the list, adding nothing.
    expect(run.decide(at(upload))).toEqual(toList(LIVE));
  });

  it.each([
    ["a gateway's error in place of the next page", "the form's service answered with an error (503)", (run: ReturnType<typeof engine>) => expect(run.decide({ ...upload, status: 503 })).toMatchObject({ reloadIn: 5000 })],
    ["the service's problem page", "the form answered with a server error", (run: ReturnType<typeof engine>) => expect(run.decide(look(upload.url.replace(SANDBOX, ""), { title: "Sorry, there is a problem with the service" }))).toMatchObject({ reloadIn: 5000 })],
    ["a load that failed", "the form didn't answer", (run: ReturnType<typeof engine>) => run.answerNotTaken()],
  ])("a file whose upload met %s is not counted as gone up: the list is read again, and it goes up if the form lacks it", (_n, why, meet) => {
    for (const listed of [[], ["letter.pdf"]]) {
      const run = engine(complete(), SANDBOX, files);
      run.decide(uploaded([]));
      expect(run.decide(upload).actions[0]).toEqual(uploadOf(files[0]));
      meet(run);
      expect(run.lines).toContain(`[PIP] "letter.pdf" was not sent: ${why}. It goes up once the form's list of uploaded files shows it isn't there`);
      // The upload page loaded again: the list first, in case the form got the file after all.
      expect(run.decide(upload)).toEqual(toList());
      expect(run.decide(uploaded(listed)).actions).toEqual([expect.objectContaining(ANOTHER)]);
      expect(run.decide(upload).actions[0]).toEqual(uploadOf(listed.length === 0 ? files[0] : files[1]));
      // What went up is recorded as sent only where the list showed it.
      expect(run.record.files.map((f) => [f.name, f.state])).toEqual([...listed.map((name) => [name, "sent"]), [listed.length === 0 ? "letter.pdf" : "report.pdf", "sending"]]);
    }
  });

  it("an upload the form did not answer with its list counts as not sent: the list is read again before anything more goes up", () => {
    const run = engine(complete(), SANDBOX, files);
    run.decide(uploaded([]));
    expect(run.decide(upload).actions[0]).toEqual(uploadOf(files[0]));
    // The upload page comes back (a reload, or the claimant went back): the form's list says what went up.
    expect(run.decide(upload)).toEqual(toList());
    expect(run.decide(uploaded([])).actions).toEqual([expect.objectContaining(ANOTHER)]);
    expect(run.decide(upload).actions[0]).toEqual(uploadOf(files[0]));
    expect(run.decide(uploaded(["letter.pdf"])).actions).toEqual([expect.objectContaining(ANOTHER)]);
    expect(run.decide(upload).actions[0]).toEqual(uploadOf(files[1]));
  });

  it("an upload answered with a server error is named as not sent, and goes up again once the page is back", () => {
    const run = engine(complete(), SANDBOX, files);
    run.decide(uploaded([]));
    run.decide(upload);
    const broken = look("/health-information/upload/<id>/file", { title: "Sorry, there is a problem with the service – PIP claim (sandbox) – GOV.UK" });
    expect(run.decide(broken)).toMatchObject({ reloadIn: 5000 });
    expect(run.lines).toContain(`[PIP] "letter.pdf" was not sent: the form answered with a server error. It goes up once the form's list of uploaded files shows it isn't there`);
    run.decide(broken);
    run.decide(broken);
    expect(run.decide(broken).stop).toBe('DWP keeps showing "Sorry, there is a problem with the service"; "letter.pdf" was not sent');
    expect(run.decide(upload)).toEqual(toList());
    run.decide(uploaded([]));
    expect(run.decide(upload).actions[0]).toEqual(uploadOf(files[0]));
  });

  // Names that differ only in letter case or spacing, or where one begins with another, are other files.
  const close = ["Scan.pdf", "scan.pdf", "scan  2.pdf", "scan 2.pdf", "scan.pdf.pdf", " scan.pdf"].map((n) => file(n));
  it.each<[string, string[], string[], Partial<ReturnType<typeof readUploadedList>>]>([
    ["nothing listed", [], close.map((f) => f.name), {}],
    ["each listed name ties to its own file", ["Scan.pdf", "scan  2.pdf", "scan.pdf.pdf"], ["scan.pdf", "scan 2.pdf", " scan.pdf"], {}],
    ["an entry is read trimmed, a name is not folded", ["  scan 2.pdf  ", "SCAN.PDF"], close.filter((f) => f.name !== "scan 2.pdf").map((f) => f.name), { extras: [{ name: "SCAN.PDF" }] }],
    ["a name listed twice", ["Scan.pdf", "Scan.pdf"], close.filter((f) => f.name !== "Scan.pdf").map((f) => f.name), { doubled: [{ name: "Scan.pdf", copies: [{ name: "Scan.pdf" }, { name: "Scan.pdf" }] }] }],
    ["a size after the name is not the name", ["Scan.pdf (12 KB)"], close.map((f) => f.name), { extras: [{ name: "Scan.pdf (12 KB)" }] }],
  ])("the list of uploaded files: %s", (_what, entries, missing, more) => {
    const list = readUploadedList(entries.map((name) => ({ name })), close);
    expect(list).toEqual({ missing: close.filter((f) => missing.includes(f.name)), extras: [], replaced: [], ambiguous: [], doubled: [], ...more });
  });

  it.each([
    ['my "best" scan.pdf', "my %22best%22 scan.pdf"],
    ["two\nlines.pdf", "two%0Alines.pdf"],
    ["  spaced out.pdf ", "spaced out.pdf"],
    ["Ünïcode  name.PDF", "Ünïcode  name.PDF"],
    ["cafe\u0301.pdf", "caf\u00e9.pdf"],
  ])("the service shows %j as %j", (name, shown) => {
    expect(shownName(name)).toBe(shown);
  });

  // The service lists names composed (NFC); a file kept under either form is the one listed.
  it.each<[string, string[], string[], Partial<ReturnType<typeof readUploadedList>>]>([
    ["a decomposed file name, listed composed", ["cafe\u0301.pdf"], ["caf\u00e9.pdf"], {}],
    ["a composed file name, listed decomposed", ["caf\u00e9.pdf"], ["cafe\u0301.pdf"], {}],
    ["one file listed once in each form", ["caf\u00e9.pdf"], ["caf\u00e9.pdf", "cafe\u0301.pdf"], { doubled: [{ name: "caf\u00e9.pdf", copies: [{ name: "caf\u00e9.pdf" }, { name: "caf\u00e9.pdf" }] }] }],
    [
      "two files whose names are one name composed",
      ["caf\u00e9.pdf", "cafe\u0301.pdf"],
      ["caf\u00e9.pdf"],
      { ambiguous: [{ shown: "caf\u00e9.pdf", files: ["caf\u00e9.pdf", "cafe\u0301.pdf"] }] },
    ],
  ])("names compared composed: %s", (_what, names, entries, more) => {
    const list = readUploadedList(entries.map((name) => ({ name })), names.map((n) => file(n)));
    expect(list).toEqual({ missing: [], extras: [], replaced: [], ambiguous: [], doubled: [], ...more });
  });

  it.each<[string, string | undefined, string | undefined, boolean]>([
    ["other bytes than those this app sent", "aaaa", "bbbb", true],
    ["the bytes this app sent", "aaaa", "aaaa", false],
    ["no record of what went up (put there by hand)", undefined, "bbbb", false],
  ])("a listed file whose name is the evidence file's, with %s, is replaced: %s", (_what, sent, now, replaced) => {
    const record = sent ? [{ name: "GP letter.pdf", size: 4, sha256: sent, state: "sent" as const }] : [];
    const evidence = [{ ...file("GP letter.pdf"), sha256: now }];
    expect(readUploadedList([{ name: "GP letter.pdf" }], evidence, record).replaced.length > 0).toBe(replaced);
  });

  describe("a file the form refuses", () => {
    const three = [file("a.pdf"), file("b.pdf"), file("c.pdf")];
    const EMPTY = "There is a problem The selected file is empty";
    const refusedPause = `The form refused "a.pdf": ${EMPTY}. Upload a copy it takes on this page yourself, or go back to the uploaded files — filling carries on with the other files after`;
    /** A run that reads the form's list first, as every upload does, puts "a.pdf" up, and the form refuses it. */
    const refusedRun = () => {
      const run = engine(complete(), SANDBOX, three);
      expect(run.decide(upload)).toEqual(toList());
      expect(run.decide(uploaded([])).actions).toEqual([expect.objectContaining(ANOTHER)]);
      expect(run.decide(upload)).toEqual({ actions: [uploadOf(three[0]), CONTINUE] });
      // The upload page comes back with the form's error.
      expect(run.decide(look("/health-information/upload/<id>/file", { error: EMPTY }))).toEqual({ actions: [], stop: refusedPause });
      return run;
    };

    it("pauses naming it and the form's reason; a copy the claimant uploads by hand, and the others go up", () => {
      const run = refusedRun();
      expect(run.decide(uploaded(["a.pdf"])).actions).toEqual([expect.objectContaining(ANOTHER)]);
      expect(run.decide(upload).actions[0]).toEqual(uploadOf(three[1]));
      expect(run.decide(uploaded(["a.pdf", "b.pdf"])).actions).toEqual([expect.objectContaining(ANOTHER)]);
      expect(run.decide(upload).actions[0]).toEqual(uploadOf(three[2]));
      expect(run.decide(uploaded(["a.pdf", "b.pdf", "c.pdf"]))).toEqual({ actions: [CONTINUE] });
    });

    it("without a copy on the form, the others go up and the run pauses naming it with the reason, and what else differs", () => {
      const run = refusedRun();
      expect(run.decide(uploaded([])).actions).toEqual([expect.objectContaining(ANOTHER)]);
      expect(run.decide(upload).actions[0]).toEqual(uploadOf(three[1]));
      expect(run.decide(uploaded(["b.pdf"])).actions).toEqual([expect.objectContaining(ANOTHER)]);
      expect(run.decide(upload).actions[0]).toEqual(uploadOf(three[2]));
      expect(run.decide(uploaded(["b.pdf", "c.pdf", "other.pdf"]))).toEqual({
        actions: [],
        stop:
          `The form refused "a.pdf": ${EMPTY}. The form also has "other.pdf", which is not among your evidence files now: remove it on the form. ` +
          "Check the uploaded files: upload a copy the form takes of each refused file yourself, or remove it from your evidence in the app, then continue",
      });
    });

    it("an error on an upload page the run put no file on is the page's error", () => {
      const run = refusedRun();
      expect(run.decide(look("/health-information/upload/<id>/file", { error: "There is a problem Select a file" }))).toEqual({
        actions: [],
        stop: "The page shows an error: There is a problem Select a file",
      });
    });

    it("stopped at the refusal and carried on: the list is read first, the file is put up again and named when refused again", () => {
      refusedRun();
      // The new run knows nothing of the refusal: the page's error is all it can say.
      const again = engine(complete(), SANDBOX, three, true);
      expect(again.decide(look("/health-information/upload/<id>/file", { error: EMPTY }))).toEqual({ actions: [], stop: `The page shows an error: ${EMPTY}` });
      // The claimant goes back to the uploaded files; the run is the same as one that never stopped.
      expect(again.decide(uploaded([])).actions).toEqual([expect.objectContaining(ANOTHER)]);
      expect(again.decide(upload)).toEqual({ actions: [uploadOf(three[0]), CONTINUE] });
      expect(again.decide(look("/health-information/upload/<id>/file", { error: EMPTY }))).toEqual({ actions: [], stop: refusedPause });
    });
  });

  it("uploads files whose names differ only in case or spacing, or begin with another's, each once", () => {
    const names = ["Letter.pdf", "letter.pdf", "letter  .pdf", "letter.pdf.pdf"];
    const all = names.map((n) => file(n));
    const run = engine(complete(), SANDBOX, all);
    run.decide(uploaded([]));
    const listed: string[] = [];
    for (const f of all) {
      expect(run.decide(upload).actions[0]).toEqual(uploadOf(f));
      listed.push(f.name);
      const next = run.decide(uploaded([...listed]));
      expect(next.actions).toEqual([listed.length < all.length ? expect.objectContaining(ANOTHER) : CONTINUE]);
    }
  });

  it("pauses, naming the files, when a listed name stands for two of them", () => {
    const run = engine(complete(), SANDBOX, [file("a.pdf"), file(" a.pdf")]);
    run.decide(upload);
    expect(run.decide(uploaded(["a.pdf"]))).toEqual({
      actions: [],
      stop: `The form lists files the runner can't tell apart: "a.pdf" could be any of "a.pdf", " a.pdf". Check the uploaded files, upload what is missing yourself, then continue`,
    });
  });

  it("uploads what is missing first, then pauses naming a file on the form that is no longer among the evidence", () => {
    const run = engine(complete(), SANDBOX, [file("kept.pdf"), file("new.pdf")]);
    expect(run.decide(uploaded(["kept.pdf", "removed.pdf"])).actions).toEqual([expect.objectContaining(ANOTHER)]);
    expect(run.decide(upload).actions[0]).toEqual(uploadOf(file("new.pdf")));
    expect(run.decide(uploaded(["kept.pdf", "removed.pdf", "new.pdf"]))).toEqual({
      actions: [],
      stop: `The form has "removed.pdf", which is not among your evidence files now. If you removed it, remove it on the form too, then continue`,
    });
  });

  it("pauses when the form holds a file twice and offers no way to remove a copy", () => {
    const run = engine(complete(), SANDBOX, [file("kept.pdf")]);
    expect(run.decide(uploaded(["kept.pdf", "kept.pdf"]))).toEqual({
      actions: [],
      stop: `The form has "kept.pdf" 2 times. Remove the extra copies on the form, then continue`,
    });
  });

  it("a file the form answered with a list that does not show it pauses the run instead of going up again", () => {
    const run = engine(complete(), SANDBOX, [files[0]]);
    run.decide(uploaded([]));
    run.decide(upload);
    expect(run.decide(uploaded([]))).toEqual({
      actions: [],
      stop: `"letter.pdf" went up but the page doesn't list it. Check the uploaded files, upload it yourself if it is missing, then continue`,
    });
  });

  // The list with the service's own Remove links: what the evidence no longer holds goes through them.
  const withLinks = (names: string[]) =>
    look(LIST, { summaryRows: names.map((name, i) => ({ key: name, value: "", actions: [{ text: `Remove ${name}`, href: `/health-information/upload/0000000${i}-aaaa-4bbb-8ccc-eeeeeeeeeeee/remove` }] })) });
  it.each<[string, EvidenceUpload[], string[], FileOnForm[], string, string]>([
    ["a file removed from the evidence", [file("kept.pdf")], ["kept.pdf", "gone.pdf"], [], "00000001", 'Removing "gone.pdf" from the form: it is not among your evidence files now'],
    ["a file twice", [file("kept.pdf")], ["kept.pdf", "kept.pdf"], [], "00000001", 'Removing "kept.pdf" from the form: the form holds it twice'],
    [
      "a file replaced by another of the same name",
      [{ ...file("GP letter.pdf", "new"), sha256: "bbbb" }],
      ["GP letter.pdf"],
      [{ name: "GP letter.pdf", size: 3, sha256: "aaaa", state: "sent" }],
      "00000000",
      'Removing "GP letter.pdf" from the form: the file of that name on this computer is another one now',
    ],
  ])("%s: removed through its Remove link, confirmed there, and what is missing then goes up", (_what, evidence, listed, files, id, said) => {
    const record = { ...keptRecord(), files };
    const run = engine(complete(), SANDBOX, evidence, false, record);
    const removal = `/health-information/upload/${id}-aaaa-4bbb-8ccc-eeeeeeeeeeee/remove`;
    expect(run.decide(withLinks(listed))).toEqual({ actions: [], goTo: SANDBOX + removal });
    expect(run.lines.at(-1)).toBe(`[PIP] ${said}`);
    expect(run.decide(look(removal))).toEqual({ actions: [CONTINUE] });
    const left = listed.filter((_n, i) => i !== Number(id.slice(-1)));
    const next = run.decide(withLinks(left));
    if (left.length < evidence.length) expect(next.actions).toEqual([expect.objectContaining(ANOTHER)]);
    else expect(next).toEqual({ actions: [CONTINUE] });
  });

  it.each<[string, string, string[], object]>([
    ["the live service, nothing on the form", LIVE, [], { actions: [], stop: "Upload page: no evidence on this phone — add it under Supporting information, or upload a file yourself" }],
    ["a sandbox, nothing on the form", SANDBOX, [], { actions: [uploadOf(PLACEHOLDER_DOCUMENT), CONTINUE] }],
    ["a sandbox, a file on the form", SANDBOX, ["old.pdf"], { actions: [], stop: "Upload page: no evidence on this phone — add it under Supporting information, or upload a file yourself" }],
  ])("with no evidence on an upload page, %s", (_what, origin, onForm, decision) => {
    const run = engine(complete(), origin);
    const at = (l: typeof upload) => ({ ...l, url: l.url.replace(SANDBOX, origin) });
    expect(run.decide(at(upload))).toEqual(toList(origin));
    run.decide(at(uploaded(onForm)));
    expect(run.decide(at(upload))).toEqual(decision);
    expect(Buffer.from(PLACEHOLDER_DOCUMENT.base64, "base64").toString()).toBe("%PDF-1.4 sandbox");
  });

  // The question is answered only after the list of uploaded files has been read: the run goes there
  // from the question and comes back to it.
  const WHAT = "/health-information/submit-application/what-to-upload";
  const LABEL = "submit-application/what-to-upload (supporting_evidence.upload_now)";
  it.each<[string, string[], string[], object]>([
    ["no evidence, nothing on the form", [], [], { actions: [yesNo("no", LABEL), CONTINUE] }],
    ["evidence, none of it on the form yet", ["a.pdf", "b.pdf"], [], { actions: [yesNo("yes", LABEL), CONTINUE] }],
    ["evidence, all of it on the form already", ["a.pdf", "b.pdf"], ["a.pdf", "b.pdf"], { actions: [yesNo("yes", LABEL), CONTINUE] }],
    [
      "no evidence now, two files uploaded before",
      [],
      ["a.pdf", "b.pdf"],
      { actions: [], stop: `The form has "a.pdf", "b.pdf", which are not among your evidence files now. If you removed them, remove them on the form too, then continue` },
    ],
  ])("what to upload: %s", (_what, evidence, onForm, decision) => {
    const files = evidence.map((n) => file(n));
    const answers = { ...complete(), supporting_evidence: { upload_now: files.length > 0, files: evidence } };
    const run = engine(answers, SANDBOX, files);
    expect(run.decide(look(WHAT))).toEqual(toList());
    const read = run.decide(uploaded(onForm));
    if (onForm.length > 0 && evidence.length === 0) {
      expect(read).toEqual(decision);
      return;
    }
    expect(read).toEqual({ actions: [], goTo: SANDBOX + WHAT });
    expect(run.decide(look(WHAT))).toEqual(decision);
  });
});

describe("single-question pages", () => {
  it("writes an activity's details into its text area when it has no explanation", () => {
    const answers = complete();
    (answers.daily_living_activities as AnswerObject).preparing_food = { has_difficulty: true, explanation: "", difficulty: "Cannot lift pans", cause: ["pain", "fatigue"] };
    expect(engine(answers).decide(look("/health-information/preparing-food/difficulties")).actions[0]).toEqual({
      do: "fill",
      selector: "main textarea",
      value: "Cannot lift pans\npain, fatigue",
    });
  });

  it("cuts a text area of 6000 characters to its first 5000", () => {
    const answers = complete();
    (answers.assessment as AnswerObject).adjustments_needed = "x".repeat(6000);
    const run = engine(answers);
    expect(run.decide(look("/health-information/adjustments/adjustments-info")).actions[0].value).toBe("x".repeat(5000));
    expect(run.lines).toContain("[PIP] adjustments/adjustments-info (assessment.adjustments_needed) is 6000 characters — cut to 5000");
  });

  it.each(MODES)("the walking distance takes the page's own value, and on a missing answer (%s)…", (mode, origin) => {
    const page = look("/health-information/moving-around/walking-distance", {}, origin);
    const label = "moving-around/walking-distance (mobility_activities.moving_around.walking_distance)";
    expect(engine(complete(), origin).decide(page).actions[0]).toEqual(yesNo("varies", label));
    const missing = engine(sparse(), origin).decide(page);
    if (mode === "sandbox") expect(missing.actions[0]).toEqual({ do: "choose", selector: 'main input[type="radio"]' });
    else expect(missing).toEqual({ actions: [], stop: `${label}: no AO answer` });
  });

  it("fills the interpreter's language into the page's first text box", () => {
    const answers = complete();
    (answers.assessment as AnswerObject).interpreter_language = "Polish";
    expect(engine(answers).decide(look("/health-information/interpreter/language-info")).actions).toEqual([
      { do: "fill", selector: "main input.govuk-input", value: "Polish" },
      CONTINUE,
    ]);
  });

  it.each([
    "check-your-answers",
    "preparing-food/check-your-answers",
    "submit-application/supporting-evidence",
    "submit-application/check-your-answers",
  ])("passes %s through", (key) => {
    expect(engine(complete()).decide(look(`/health-information/${key}`))).toEqual({ actions: [CONTINUE] });
  });

  const singles = [...STAGE_TWO_TABLE.keys()].filter((key) => key !== "upload/<id>/file");

  // Whether to upload is answered once the list of uploaded files has been read.
  const listRead = (run: ReturnType<typeof engine>, key: string, origin = SANDBOX) => {
    if (key === "submit-application/what-to-upload") run.decide(look("/health-information/submit-application/uploaded-files", {}, origin));
    return run;
  };
  it.each(singles)("%s: live pauses on a missing answer, a sandbox puts in a placeholder", (key) => {
    const live = listRead(engine({}, LIVE), key, LIVE);
    expect(live.decide(look(`/health-information/${key}`, {}, LIVE)).stop).toMatch(/: no AO answer$/);
    expect(live.lines.some((line) => line.startsWith("[DUMMY]"))).toBe(false);
    const sandbox = listRead(engine({}), key);
    const decision = sandbox.decide(look(`/health-information/${key}`));
    expect(decision.stop).toBeUndefined();
    expect(decision.actions.at(-1)).toEqual(CONTINUE);
    expect(sandbox.lines.filter((line) => line.startsWith("[DUMMY]"))).toHaveLength(1);
  });

  it("every single-question page the complete answers lead to is answered without a pause", () => {
    const answers = complete();
    const asked = (key: string) => {
      const when = STAGE_TWO_TABLE.get(key)?.when;
      if (!when) return true;
      const value = answerAt(answers, when.path);
      if (typeof when.is === "boolean") return yesNoAnswer(value) === (when.is ? "yes" : "no");
      return (Array.isArray(when.is) ? when.is : [when.is]).includes(answerText(value));
    };
    const run = engine(answers, LIVE);
    for (const key of singles.filter(asked)) {
      const decision = run.decide(look(`/health-information/${key}`, {}, LIVE));
      expect({ key, stop: decision.stop }).toEqual({ key, stop: undefined });
    }
  });
});

// A run carried on after a stop starts on whatever page the form window shows, with a new engine.
describe("carrying on part-way through adding an item", () => {
  const ID = "0b1c2d3e-4f50-4a6b-8c9d-0e1f2a3b4c5d";
  const pages: [string, string, string][] = [
    ["a condition's name", `/health-information/add-condition/${ID}/what-condition`, "a condition"],
    ["a condition's description", `/health-information/add-condition/${ID}/about-condition`, "a condition"],
    ["a professional's details", `/health-information/add-health-professional/${ID}/details`, "a health professional"],
    ["an upload", `/health-information/upload/${ID}/file`, "an evidence file"],
  ];
  it.each(pages)("on %s as its first page pauses instead of guessing which item it was", (_what, path, item) => {
    expect(engine(complete(), SANDBOX, [file("a.pdf")], true).decide(look(path))).toEqual({
      actions: [],
      stop: `Filling carried on part-way through adding ${item}. Finish this page yourself and press its button — filling carries on after`,
    });
  });

  it.each(pages)("on %s after reading the form's own list fills it as a fresh run would", (_what, path) => {
    const summary = path.includes("condition")
      ? look("/health-information/your-health/check-your-conditions", { summaryListNames: [] })
      : path.includes("professional")
        ? look("/health-information/health-professionals/your-health-care-professionals", { summaryListNames: [] })
        : look("/health-information/submit-application/uploaded-files", { bulletListNames: [] });
    const carried = engine(complete(), SANDBOX, [file("a.pdf")], true);
    carried.decide(summary);
    const fresh = engine(complete(), SANDBOX, [file("a.pdf")]);
    fresh.decide(summary);
    const decision = carried.decide(look(path));
    expect(decision.stop).toBeUndefined();
    expect(decision).toEqual(fresh.decide(look(path)));
  });
});

// A one-line box drops a line break and runs the words together: the engine puts a space there and
// says so. Text areas keep their line breaks.
describe("line breaks in answers for one-line boxes", () => {
  const conditionName = look("/health-information/add-condition/<id>/what-condition");
  const aboutCondition = look("/health-information/add-condition/<id>/about-condition");
  const professional = look("/health-information/add-health-professional/<id>/details");
  const stageOneProfessional = look("/registration/about-your-health-health-professional-details");
  const enteredAs = (label: string, text: string, line: string) => `[PIP] ${label}: "${text}" entered as "${line}" — what the form accepts`;

  it.each([
    ["a condition's name", conditionName, (a: AnswerObject) => ((a.conditions_medication_treatment as AnswerObject).conditions = [{ name: "Chronic\nfatigue  \r\n syndrome", start_date: "2019" }]),
      "conditionName", "Chronic fatigue syndrome", enteredAs("Condition name (conditions_medication_treatment.conditions)", "Chronic\nfatigue  \r\n syndrome", "Chronic fatigue syndrome")],
    ["a professional's name in stage two", professional, (a: AnswerObject) => (((a.health_professionals as AnswerObject).main as AnswerObject).name = "Dr Imogen\nHartley"),
      "name", "Dr Imogen Hartley", enteredAs("Professional's name (health_professionals.main.name)", "Dr Imogen\nHartley", "Dr Imogen Hartley")],
    ["when the claimant last spoke to a professional", professional, (a: AnswerObject) => (((a.health_professionals as AnswerObject).main as AnswerObject).last_spoke_to_them = "March\u20282025"),
      "lastSpokeToThem", "March 2025", enteredAs("When the claimant last spoke to Dr Imogen Hartley", "March\u20282025", "March 2025")],
    ["a professional's name in stage one", stageOneProfessional, (a: AnswerObject) => (((a.health_professionals as AnswerObject).main as AnswerObject).name = "Dr Imogen\nHartley"),
      "name", "Dr Imogen Hartley", enteredAs("Name", "Dr Imogen\nHartley", "Dr Imogen Hartley")],
  ])("%s gets a space for each line break, logged", (_what, page, change, field, value, line) => {
    const answers = complete();
    change(answers);
    const run = engine(answers);
    const decision = run.decide(page);
    expect(decision.actions).toContainEqual(fill(field, value));
    expect(run.lines).toContain(line);
  });

  it("a condition's description keeps its line breaks", () => {
    const answers = complete();
    (answers.conditions_medication_treatment as AnswerObject).conditions = [{ name: "Asthma", start_date: "2019", about: "Wheezing.\nWorse in winter." }];
    const run = engine(answers);
    run.decide(conditionName);
    expect(run.decide(aboutCondition).actions[0].value).toBe("Wheezing.\nWorse in winter.");
    expect(run.lines.some((l) => l.includes("entered as"))).toBe(false);
  });
});
