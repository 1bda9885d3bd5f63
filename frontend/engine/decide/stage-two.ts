// Stage two: the health-information task list and its sections, up to the declaration.
import { STAGE_TWO_PREFIX, STAGE_TWO_TABLE } from "../../formmap";
import { cssString } from "../page-scripts";
import { isSubmitRow } from "../progress";
import type { EvidenceUpload, TaskRow } from "../types";
import { answerText, composedName, isRecord, normalisedText } from "./answers";
import { UPLOAD_PAGE_KEY, fingerprint, stringsOf, taskRowsOf, type Engine, type Handler } from "./engine";
import { nextMissing, professionalForDetails, professionalsQuestion } from "./stage-one";
import { splitAddressSimple } from "./values";

export const PLACEHOLDER_DOCUMENT: EvidenceUpload = {
  name: "sandbox-evidence.pdf",
  type: "application/pdf",
  base64: "JVBERi0xLjQgc2FuZGJveA==",
};

const EXPLANATION_PARTS = ["difficulty", "good_days_bad_days", "cause", "aids_used", "help_from_others", "unmet_help"];

/** The text for a text-area page; an activity without an explanation is described by its six details. */
export function explanationText(engine: Engine, path: string, label: string): string {
  const text = engine.text(engine.answerAt(path), label);
  if (text !== "" || !path.endsWith(".explanation")) return text;
  const record = engine.answerAt(path.slice(0, -".explanation".length));
  const activity = isRecord(record) ? record : {};
  return EXPLANATION_PARTS.map((part) => engine.text(activity[part], label))
    .filter((part) => part !== "")
    .join("\n");
}

/** The section a task-list link or a stage 2 page key belongs to: the first part of its path. */
function sectionOf(path: string): string {
  const rest = path.startsWith(STAGE_TWO_PREFIX) ? path.slice(STAGE_TWO_PREFIX.length) : path.replace(/^\//, "");
  return rest.split("/")[0];
}

const SUBMIT_SECTION = "submit-application";

/** The answers a section is filled from, as one text: when it differs, the section on the form is out of date. */
function sectionAnswers(engine: Engine, section: string): string {
  if (section === "your-health") return fingerprint(engine.answerConditions());
  if (section === "health-professionals") return fingerprint([engine.answerAt("health_professionals.any_to_tell_us_about"), engine.answerProfessionals()]);
  const values = [...STAGE_TWO_TABLE.entries()]
    .filter(([key]) => sectionOf(key) === section)
    .map(([, entry]) => {
      const path = entry.path ?? "";
      // An explanation falls back on the activity's other answers: the whole record counts.
      return engine.answerAt(path.endsWith(".explanation") ? path.slice(0, -".explanation".length) : path);
    });
  return fingerprint(values);
}

/**
 * A Completed row whose section this app has not filled from the answers as they are now (they
 * changed since, or the section was filled outside this app's runs): the run opens it once more.
 * The submit row, told by the rule the progress strip uses, is no section and never out of date.
 */
function outOfDate(engine: Engine, row: TaskRow): boolean {
  if (isSubmitRow(row)) return false;
  const section = sectionOf(row.href ?? "");
  return engine.filledFrom.get(section) !== sectionAnswers(engine, section);
}

const taskList: Handler = (engine, _key, look) => {
  const rows = taskRowsOf(look).filter((row) => row.href);
  const tries = (row: TaskRow) => engine.taskRowTries.get(row.name) ?? 0;
  // The first row to open: an unfinished one (twice at most) or a Completed one whose section is out of
  // date, its answers compared only when the rows before it are passed over.
  const row = rows.find((r) => (r.status !== "Completed" ? tries(r) < 2 : tries(r) === 0 && outOfDate(engine, r)));
  if (!row) {
    const unfinished = rows.filter((r) => r.status !== "Completed");
    if (unfinished.length > 0) engine.stop(`Task list rows still not Completed after two tries: ${unfinished.map((c) => c.name).join(", ")}`);
    return engine.stop("Every task list row is Completed — nothing left to fill");
  }
  engine.taskRowTries.set(row.name, tries(row) + 1);
  engine.sectionsOpened.add(sectionOf(row.href!));
  engine.log(row.status === "Completed" ? `[PIP] Task list → ${row.name} (Completed): filling it again from your answers as they are now` : `[PIP] Task list → ${row.name} (${row.status})`);
  engine.actions.push({ do: "click", selector: `main a[href=${cssString(row.href!)}]` });
};

const conditionsSummary: Handler = (engine, _key, look) => {
  const names = stringsOf(look.summaryListNames);
  const listed = new Set(names.map(normalisedText));
  engine.conditionsListed = listed;
  const conditions = engine.answerConditions();
  const next = nextMissing(engine, conditions, (c) => c.name, listed, engine.conditionsAdded, "Condition");
  if (next) {
    engine.currentCondition = next;
    engine.log(`[PIP] Adding condition "${next.name}"`);
    engine.actions.push({ do: "click", selector: "main #add-another-button" });
    return;
  }
  engine.currentCondition = null;
  engine.reportExtras("condition", names, conditions.map((c) => ({ name: c.name, item: c })));
  engine.clickContinue();
};

const conditionName: Handler = (engine) => {
  if (!engine.currentCondition) {
    engine.pauseMidwayOnCarryOn("a condition");
    const conditions = engine.answerConditions();
    const listed = engine.conditionsListed;
    const unlisted = listed ? conditions.filter((c) => !listed.has(normalisedText(c.name)) && !engine.conditionsAdded.has(normalisedText(c.name))) : conditions;
    if (listed && conditions.length > 0 && unlisted.length === 0) {
      engine.stop("Every condition in the answers is on the form already. Fill this page yourself, or go back");
    }
    engine.currentCondition = unlisted[0] ?? {
      name: answerText(engine.requireAnswer(undefined, "Condition name (conditions_medication_treatment.conditions)", "Sandbox condition")),
    };
  }
  const condition = engine.currentCondition;
  engine.fillField("conditionName", condition.name, "Condition name (conditions_medication_treatment.conditions)");
  engine.actions.push({ do: "key", selector: `main [name="conditionName"]`, key: "Escape" });
  const startLabel = `Approximate start date of "${condition.name}"`;
  engine.fillField("approximateStartDate", engine.requireAnswer(engine.text(condition.start, startLabel), startLabel, "About 2 years ago"), startLabel);
  engine.clickContinue();
};

const conditionAbout: Handler = (engine) => {
  if (!engine.currentCondition) engine.pauseMidwayOnCarryOn("a condition");
  const condition = engine.currentCondition ?? { name: "" };
  const label = `About "${condition.name || "this condition"}"`;
  const text = answerText(engine.requireAnswer(engine.text(condition.about, label), label, "Sandbox answer: the AO keeps condition names only."));
  engine.actions.push({ do: "fill", selector: `main textarea[name="aboutCondition"]`, value: engine.cutText(text, "aboutCondition") });
  if (condition.name) engine.conditionsAdded.add(normalisedText(condition.name));
  engine.itemFilled("condition", condition.name, condition);
  engine.clickContinue();
};

const professionalsSummary: Handler = (engine, _key, look) => {
  const names = stringsOf(look.summaryListNames);
  const listed = new Set(names.map(normalisedText));
  engine.professionalsListed = listed;
  const professionals = engine.answerProfessionals();
  const next = nextMissing(engine, professionals, (p) => answerText(p.name), listed, engine.professionalsAdded, "Professional");
  if (next) {
    engine.currentProfessional = next;
    engine.log(`[PIP] Adding professional "${answerText(next.name)}"`);
    engine.actions.push({ do: "click", selector: "main #add-another-button" });
    return;
  }
  engine.currentProfessional = null;
  engine.reportExtras("professional", names, professionals.map((p) => ({ name: answerText(p.name), item: p })));
  engine.clickContinue();
};

const professionalDetails: Handler = (engine) => {
  const professional = professionalForDetails(engine);
  const name = engine.text(professional.name, "Professional's name (health_professionals.main.name)");
  const who = name || "the professional";
  const address = splitAddressSimple(engine.text(professional.address, `Address of ${who}`), engine.text(professional.postcode, `Postcode of ${who}`));
  const need = (value: unknown, label: string, placeholder: string) => answerText(engine.requireAnswer(engine.text(value, label), label, placeholder));
  // Field, answer, label, and the sandbox placeholder of a required answer.
  const fields: [string, unknown, string, string | null][] = [
    ["name", name, "Professional's name (health_professionals.main.name)", "Dr Sandbox"],
    ["profession", professional.job_title, `Profession of ${who}`, "GP"],
    ["phoneNumber", professional.phone, `Phone number of ${who}`, "01910000000"],
    ["addressLine1", address.addressLine1, `Address of ${who}`, "1 Sandbox Street"],
    ["addressLine2", address.addressLine2, `Address of ${who}`, null],
    ["addressTown", address.addressTown, `Town of ${who}`, "Newcastle"],
    ["addressPostcode", professional.postcode, `Postcode of ${who}`, "NE1 1AA"],
    ["lastSpokeToThem", professional.last_spoke_to_them, `When the claimant last spoke to ${who}`, "About a month ago"],
  ];
  // Every answer is settled before anything is filled: a missing one pauses with the page untouched.
  const values = fields.map(([field, value, label, placeholder]) => [field, placeholder === null ? answerText(value) : need(value, label, placeholder), label] as const);
  for (const [field, value, label] of values) engine.fillField(field, value, label);
  if (name) engine.professionalsAdded.add(normalisedText(name));
  engine.itemFilled("professional", name, professional);
  engine.clickContinue();
};

/**
 * The name the service shows for an uploaded file: the name a form sends with the file (line breaks and
 * double quotes written as %0D, %0A and %22, as browsers send them), trimmed as a list entry is read,
 * in Unicode's composed form (NFC), in which the service lists it. Letter case and the spaces inside
 * the name are kept: files that differ only there are different files.
 */
export function shownName(name: string): string {
  return composedName(name.replace(/\r/g, "%0D").replace(/\n/g, "%0A").replace(/"/g, "%22"));
}

/** What the service's list of uploaded files says about the run's evidence files. */
export interface UploadedList {
  /** Files the list does not show. */
  missing: EvidenceUpload[];
  /** Listed names that are none of the files' (a file removed since it went up, or one added by hand). */
  extras: string[];
  /** Listed names that stand for more than one file, with those files' names. */
  ambiguous: { shown: string; files: string[] }[];
  /** Files the list shows more than once, with how often. */
  doubled: { name: string; times: number }[];
}

/** Ties each entry of the service's list to the one file whose shown name it is, by exact comparison. */
export function readUploadedList(entries: readonly string[], files: readonly EvidenceUpload[]): UploadedList {
  const byShown = new Map<string, EvidenceUpload[]>();
  for (const file of files) {
    const shown = shownName(file.name);
    byShown.set(shown, [...(byShown.get(shown) ?? []), file]);
  }
  const counts = new Map<string, number>();
  for (const entry of entries.map(composedName)) counts.set(entry, (counts.get(entry) ?? 0) + 1);
  const result: UploadedList = { missing: [], extras: [], ambiguous: [], doubled: [] };
  for (const [entry, times] of counts) {
    const owners = byShown.get(entry) ?? [];
    if (owners.length === 0) result.extras.push(entry);
    else if (owners.length > 1) result.ambiguous.push({ shown: entry, files: owners.map((f) => f.name) });
    else if (times > 1) result.doubled.push({ name: owners[0].name, times });
  }
  result.missing = files.filter((file) => !counts.has(shownName(file.name)));
  return result;
}

const quoted = (names: readonly string[]) => names.map((name) => `"${name}"`).join(", ");

const UPLOADED_FILES_KEY = "submit-application/uploaded-files";
const UPLOADED_FILES_PATH = STAGE_TWO_PREFIX + UPLOADED_FILES_KEY;
const WHAT_TO_UPLOAD_KEY = "submit-application/what-to-upload";

/** Leaves the page for the service's list of uploaded files, to read what the form holds before any upload. */
function readUploadedFilesFirst(engine: Engine, from: string | null): void {
  engine.log("[PIP] Reading the form's list of uploaded files first");
  engine.returnTo = from;
  engine.goTo = engine.origin + UPLOADED_FILES_PATH;
}

const doubledText = (list: UploadedList) => list.doubled.map((d) => `"${d.name}" ${d.times} times`).join(", ");

/**
 * Remembers for the declaration what the service's list holds that the evidence does not: files that
 * are not among it now, and files listed twice; forgotten once a list shows none.
 */
function noteListDifferences(engine: Engine, list: UploadedList): void {
  const clauses: string[] = [];
  const one = list.extras.length === 1;
  if (list.extras.length > 0) clauses.push(`the file${one ? "" : "s"} ${quoted(list.extras)}, which ${one ? "is" : "are"} not among your evidence files now`);
  if (list.doubled.length > 0) clauses.push(doubledText(list));
  if (clauses.length > 0) engine.differences.set("files", clauses.join("; "));
  else engine.differences.delete("files");
}

/**
 * Pauses, naming the files, when the service's list has an entry that could be more than one file, a
 * file that is not among the evidence now (removed since it went up, or every file removed for "no
 * evidence"), or a file twice.
 */
function checkUploadedList(engine: Engine, list: UploadedList): void {
  if (list.ambiguous.length > 0) {
    const which = list.ambiguous.map((a) => `"${a.shown}" could be any of ${quoted(a.files)}`).join("; ");
    engine.stop(`The form lists files the runner can't tell apart: ${which}. Check the uploaded files, upload what is missing yourself, then continue`);
  }
  noteListDifferences(engine, list);
  if (list.extras.length > 0) {
    const one = list.extras.length === 1;
    engine.stop(
      `The form has ${quoted(list.extras)}, which ${one ? "is" : "are"} not among your evidence files now. If you removed ${one ? "it" : "them"}, remove ${one ? "it" : "them"} on the form too, then continue`,
    );
  }
  if (list.doubled.length > 0) engine.stop(`The form has ${doubledText(list)}. Remove the extra copies on the form, then continue`);
}

/**
 * "Do you want to upload any supporting evidence now?", answered only once the run knows what the form
 * lists now: a run that has not read the list of uploaded files goes there first and comes back. Files
 * on the form that are not among the evidence (all of them, after "no evidence") pause the run.
 */
const whatToUpload: Handler = (engine, key, look) => {
  const list = engine.uploadedList;
  if (!list) return readUploadedFilesFirst(engine, engine.origin + STAGE_TWO_PREFIX + key);
  checkUploadedList(engine, list);
  singleQuestion(engine, key, look);
};

const uploadPage: Handler = (engine) => {
  const files = engine.evidence;
  const list = engine.uploadedList;
  if (!list) {
    engine.pauseMidwayOnCarryOn("an evidence file");
    return readUploadedFilesFirst(engine, null);
  }
  const unlisted = list.missing;
  const index = files.findIndex((file) => !engine.filesTried.has(file.name) && unlisted.includes(file));
  if (index >= 0) {
    const file = files[index];
    engine.filesTried.add(file.name);
    engine.uploadSent = file.name;
    engine.log(`[PIP] Uploading ${file.name} (${index + 1} of ${files.length})`);
    engine.actions.push({ do: "upload", selector: `main input[type="file"]`, name: file.name, type: file.type, base64: file.base64 });
    engine.clickContinue();
    return;
  }
  // The placeholder stands in for evidence only on a sandbox claim that holds no file at all (with no
  // evidence files, every entry of the list is an extra).
  if (engine.sandbox && files.length === 0 && list.extras.length === 0) {
    const file = PLACEHOLDER_DOCUMENT;
    engine.actions.push({ do: "upload", selector: `main input[type="file"]`, name: file.name, type: file.type, base64: file.base64 });
    engine.clickContinue();
    return;
  }
  if (files.length === 0) engine.stop("Upload page: no evidence on this phone — add it under Supporting information, or upload a file yourself");
  if (unlisted.length === 0) {
    // Nothing is left to upload: on to the list, which moves on from the uploads.
    engine.log(`[PIP] All ${files.length} evidence files are on the form`);
    engine.goTo = engine.origin + UPLOADED_FILES_PATH;
    return;
  }
  engine.stop(`Upload page, but ${quoted(unlisted.map((f) => f.name))} already went up without showing as uploaded. Check the uploaded files, add any that are missing yourself, or go back`);
};

/**
 * The pause once the form has refused files and every other file has gone up: each refused file with
 * the form's reason, any other file sent but not listed, and anything on the form that is not evidence.
 */
function refusedText(engine: Engine, refused: EvidenceUpload[], missing: EvidenceUpload[], extras: string[]): string {
  const parts = refused.map((file) => `The form refused "${file.name}": ${engine.filesRefused.get(file.name)}`);
  const lost = missing.filter((file) => !refused.includes(file));
  if (lost.length > 0) parts.push(`${quoted(lost.map((file) => file.name))} went up but the page doesn't list ${lost.length === 1 ? "it" : "them"}`);
  if (extras.length > 0) {
    const one = extras.length === 1;
    parts.push(`The form also has ${quoted(extras)}, which ${one ? "is" : "are"} not among your evidence files now: remove ${one ? "it" : "them"} on the form`);
  }
  return `${parts.join(". ")}. Check the uploaded files: upload a copy the form takes of each refused file yourself, or remove it from your evidence in the app, then continue`;
}

/**
 * The list of uploaded files. Each entry is tied to the one evidence file whose shown name it is;
 * files not listed yet go up one by one through the service's "upload another" control (a link or a
 * button). The run pauses, naming the files, when an entry stands for two files, when a file sent is
 * still not listed, and, before moving on, when the form holds a file that is not among the evidence
 * now (removed since it went up) or holds one twice. A run that came to read the list goes back to
 * the page it came from.
 */
const uploadedFiles: Handler = (engine, _key, look) => {
  const list = readUploadedList([...stringsOf(look.summaryListNames), ...stringsOf(look.bulletListNames)], engine.evidence);
  engine.uploadedList = list;
  const back = engine.returnTo;
  engine.returnTo = null;
  engine.filesUnlisted = list.missing.map((file) => file.name);
  // A refused file the list shows now (a copy the claimant uploaded) no longer holds back the declaration.
  for (const name of [...engine.filesRefused.keys()]) {
    if (!list.missing.some((file) => file.name === name)) engine.filesRefused.delete(name);
  }
  if (back !== null) {
    checkUploadedList(engine, list);
    engine.goTo = back;
    return;
  }
  if (list.ambiguous.length > 0) checkUploadedList(engine, list);
  const missing = list.missing;
  if (missing.length > 0) {
    const names = quoted(missing.map((file) => file.name));
    if (missing.every((file) => engine.filesTried.has(file.name))) {
      const refused = missing.filter((file) => engine.filesRefused.has(file.name));
      if (refused.length > 0) {
        noteListDifferences(engine, list);
        engine.stop(refusedText(engine, refused, missing, list.extras));
      }
      engine.stop(`${names} went up but the page doesn't list ${missing.length === 1 ? "it" : "them"}. Check the uploaded files, upload what is missing yourself, then continue`);
    }
    return engine.clickContinue({
      selector: "main a, main button",
      text: "upload another",
      missing: `Evidence not on the form yet: ${names}. Upload ${missing.length === 1 ? "it" : "them"} yourself, then continue`,
    });
  }
  checkUploadedList(engine, list);
  engine.clickContinue();
};

const FIXED: ReadonlyMap<string, Handler> = new Map<string, Handler>([
  ["task-list", taskList],
  ["your-health/check-your-conditions", conditionsSummary],
  ["add-condition/<id>/what-condition", conditionName],
  ["add-condition/<id>/about-condition", conditionAbout],
  ["health-professionals/health-care-professionals", professionalsQuestion],
  ["add-health-professional/<id>/details", professionalDetails],
  ["health-professionals/your-health-care-professionals", professionalsSummary],
  [WHAT_TO_UPLOAD_KEY, whatToUpload],
  [UPLOAD_PAGE_KEY, uploadPage],
  [UPLOADED_FILES_KEY, uploadedFiles],
]);

const singleQuestion: Handler = (engine, key) => {
  const entry = STAGE_TWO_TABLE.get(key)!;
  const path = entry.path ?? "";
  const label = `${key} (${path})`;
  switch (entry.type) {
    case "yesno":
      engine.chooseRadio(engine.requireAnswer(engine.yesNo(engine.answerAt(path), label), label, "no"), label);
      break;
    case "radio": {
      const value = answerText(engine.requireAnswer(engine.text(engine.answerAt(path), label), label, "first option"));
      if (value === "first option") engine.actions.push({ do: "choose", selector: `main input[type="radio"]` });
      else engine.chooseRadio(value, label);
      break;
    }
    case "textarea": {
      const text = answerText(engine.requireAnswer(explanationText(engine, path, label), label, "Sandbox answer: the AO had no value."));
      engine.actions.push({ do: "fill", selector: "main textarea", value: engine.cutText(text, label) });
      break;
    }
    case "text":
      engine.fillLine("main input.govuk-input", engine.requireAnswer(engine.text(engine.answerAt(path), label), label, "Sandbox answer"), label);
      break;
    default:
      engine.stop(`${label}: no handler for "${entry.type}" fields`);
  }
  engine.clickContinue();
};

const passThrough: Handler = (engine) => engine.clickContinue();

const LIST_OF_SECTION: Record<string, string> = { "your-health": "condition", "health-professionals": "professional" };

/**
 * A section's last page. A section this run filled from its first page, with nothing known to differ
 * on the form, is noted as filled from the answers as they are now.
 */
const sectionEnd: Handler = (engine, key) => {
  const section = sectionOf(key);
  if (engine.sectionsOpened.has(section) && !engine.differences.has(LIST_OF_SECTION[section] ?? "")) {
    engine.filledFrom.set(section, sectionAnswers(engine, section));
  }
  engine.clickContinue();
};

export function stageTwoHandler(key: string): Handler | undefined {
  const fixed = FIXED.get(key);
  if (fixed) return fixed;
  if (STAGE_TWO_TABLE.has(key)) return singleQuestion;
  if (key.endsWith("/check-your-answers")) return sectionOf(key) === SUBMIT_SECTION ? passThrough : sectionEnd;
  if (key === "check-your-answers" || key === "submit-application/supporting-evidence") return passThrough;
  return undefined;
}

