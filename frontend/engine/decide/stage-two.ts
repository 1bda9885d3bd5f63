// Stage two: the health-information task list and its sections, up to the declaration.
import { STAGE_TWO_PREFIX, STAGE_TWO_TABLE } from "../../formmap";
import { cssString } from "../page-scripts";
import { isSubmitRow } from "../progress";
import type { EvidenceUpload, Look, TaskRow } from "../types";
import { answerText, isRecord, type AnswerRecord } from "./answers";
import { UPLOAD_PAGE_KEY, UPLOADED_FILES_KEY, type Engine, type FormItem, type Handler } from "./engine";
import { conditionIdentity, itemKey, pairItems, professionalIdentity, type Condition, type Identity, type ItemKind } from "./items";
import { actionLink, pathOf, stringsOf, summaryRowsOf, taskRowsOf } from "./looks";
import { digest } from "./record";
import { extrasClause, formIdentity, nextMissing, professionalForDetails, professionalsQuestion } from "./stage-one";
import { quoted, shownName, type ListedFile, type UploadedList } from "./uploads";
import { splitAddressSimple } from "./values";

export { readUploadedList, shownName, type UploadedList } from "./uploads";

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
export function sectionOf(path: string): string {
  const rest = path.startsWith(STAGE_TWO_PREFIX) ? path.slice(STAGE_TWO_PREFIX.length) : path.replace(/^\//, "");
  return rest.split("/")[0];
}

export const SUBMIT_SECTION = "submit-application";
export const CONDITIONS_SECTION = "your-health";
export const PROFESSIONALS_SECTION = "health-professionals";

/** A digest of the answers a section is filled from: when it differs, the section on the form is out of date. */
function sectionAnswers(engine: Engine, section: string): string {
  if (section === CONDITIONS_SECTION) return digest(engine.answerConditions());
  if (section === PROFESSIONALS_SECTION) return digest([engine.answerAt("health_professionals.any_to_tell_us_about"), engine.answerProfessionals()]);
  const values = [...STAGE_TWO_TABLE.entries()]
    .filter(([key]) => sectionOf(key) === section)
    .map(([, entry]) => {
      const path = entry.path ?? "";
      // An explanation falls back on the activity's other answers: the whole record counts.
      return engine.answerAt(path.endsWith(".explanation") ? path.slice(0, -".explanation".length) : path);
    });
  return digest(values);
}

/**
 * A Completed row to open again: its section was filled by this app from answers that have changed
 * since, or the last read-back of the form found it different. The submit row, told by the rule the
 * progress strip uses, is no section and never out of date.
 */
function outOfDate(engine: Engine, row: TaskRow): boolean {
  if (isSubmitRow(row)) return false;
  const section = sectionOf(row.href ?? "");
  const was = engine.record.sections[section];
  return engine.fixSections.has(section) || (was !== undefined && was !== sectionAnswers(engine, section));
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

/**
 * The items a summary page lists: from its rows (the key the name, the value the second mark, and the
 * rows' Change and Remove links) or, when the look gives no rows, by the names alone.
 */
export function listedItems(look: Look): FormItem[] {
  const rows = summaryRowsOf(look);
  if (rows && rows.length > 0) {
    return rows.map((row) => ({ name: row.key, second: row.value, fields: new Map(), change: actionLink(row, "Change"), remove: actionLink(row, "Remove") }));
  }
  return stringsOf(look.summaryListNames).map((name) => ({ name, fields: new Map() }));
}

interface Loop<T> {
  kind: ItemKind;
  items: T[];
  id: (item: T) => Identity;
  name: (item: T) => string;
  /** Makes the item the one the item's pages fill. */
  choose: (item: T) => void;
}

/**
 * The address of a link on the form, for the run to go to: only a link to a page of the run's own
 * origin is followed (null for any other, or one that is no address).
 */
function linkAddress(engine: Engine, href: string | undefined): string | null {
  if (!href || pathOf(href, engine.origin) === null) return null;
  return new URL(href, engine.origin + "/").toString();
}

/**
 * A loop's summary: the form's list read against the answers. An item on the form that none of the
 * answers' is goes through its Remove link; an item held from other answers (its second mark, or what
 * this app filled it from, differs; or the last read-back found it different) through its Change link,
 * filled again from the answers now; then the first missing item is added. What the form offers no link
 * for is named in a pause. With nothing left, the summary is continued.
 */
function loopSummary<T>(engine: Engine, look: Look, loop: Loop<T>, setListed: (items: FormItem[]) => void, clearCurrent: () => void): void {
  const listed = listedItems(look);
  setListed(listed);
  const { pairs, missing, extra } = pairItems(loop.items, listed, loop.id, formIdentity);
  const removable = extra.find((item) => linkAddress(engine, item.remove));
  if (removable) {
    engine.removing = pathOf(removable.remove!, engine.origin);
    engine.log(`[PIP] Removing the ${loop.kind} "${removable.name}" from the form: it is not among your answers now`);
    engine.goTo = linkAddress(engine, removable.remove);
    return;
  }
  const keyOf = (answer: T) => itemKey(loop.kind, loop.id(answer));
  const changed = pairs.filter(({ answer, form }) => {
    const id = loop.id(answer);
    const second = form.second !== undefined && formIdentity(form).second !== id.second;
    return second || engine.fixItems.has(keyOf(answer)) || engine.filledFromOther(loop.kind, id, answer);
  });
  // Changed once through its link and still different: left for the claimant, named below.
  const changeable = changed.find((p) => linkAddress(engine, p.form.change) && !engine.itemsChanged.has(keyOf(p.answer)));
  if (changeable) {
    engine.itemsChanged.add(keyOf(changeable.answer));
    engine.fixItems.delete(keyOf(changeable.answer));
    loop.choose(changeable.answer);
    engine.log(`[PIP] Changing the ${loop.kind} "${changeable.form.name}" on the form to your answers as they are now`);
    engine.goTo = linkAddress(engine, changeable.form.change);
    return;
  }
  const next = nextMissing(engine, loop.kind, missing, loop.id, loop.name);
  if (next) {
    loop.choose(next);
    engine.log(`[PIP] Adding ${loop.kind} "${loop.name(next)}"`);
    engine.actions.push({ do: "click", selector: "main #add-another-button" });
    return;
  }
  clearCurrent();
  const clauses: string[] = [];
  if (extra.length > 0) clauses.push(extrasClause(loop.kind, extra.map((e) => e.name)));
  if (changed.length > 0) {
    const one = changed.length === 1;
    clauses.push(`the ${loop.kind}${one ? "" : "s"} ${quoted(changed.map((p) => p.form.name))} as ${one ? "it was" : "they were"} before your answers changed`);
  }
  if (clauses.length > 0) {
    engine.listDiffers.add(loop.kind);
    const text = clauses.join(", and ");
    const one = extra.length + changed.length === 1;
    const fix = changed.length === 0 ? "Remove" : extra.length === 0 ? "Change" : "Remove or change";
    engine.stop(`The form has ${text}. ${fix} ${one ? "it" : "them"} on the form, then continue`);
  }
  engine.listDiffers.delete(loop.kind);
  engine.clickContinue();
}

const conditionsSummary: Handler = (engine, _key, look) =>
  loopSummary<Condition>(
    engine,
    look,
    { kind: "condition", items: engine.answerConditions(), id: conditionIdentity, name: (c) => c.name, choose: (c) => (engine.currentCondition = c) },
    (items) => (engine.conditionsListed = items),
    () => (engine.currentCondition = null),
  );

const conditionName: Handler = (engine) => {
  if (!engine.currentCondition) {
    engine.pauseMidwayOnCarryOn("a condition");
    const conditions = engine.answerConditions();
    const listed = engine.conditionsListed;
    const unlisted = (listed ? pairItems(conditions, listed, conditionIdentity, formIdentity).missing : conditions).filter(
      (c) => !engine.itemsAdded.has(itemKey("condition", conditionIdentity(c))),
    );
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
  const id = conditionIdentity(condition);
  if (id.name) engine.itemsAdded.add(itemKey("condition", id));
  engine.itemFilled("condition", id, condition);
  engine.clickContinue();
};

const professionalsSummary: Handler = (engine, _key, look) =>
  loopSummary<AnswerRecord>(
    engine,
    look,
    {
      kind: "professional",
      items: engine.answerProfessionals(),
      id: professionalIdentity,
      name: (p) => answerText(p.name),
      choose: (p) => (engine.currentProfessional = p),
    },
    (items) => (engine.professionalsListed = items),
    () => (engine.currentProfessional = null),
  );

/** A professional's details as the health-information page takes them: field, value and label. */
export function professionalFields(engine: Engine, professional: AnswerRecord): [string, string, string][] {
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
  return fields.map(([field, value, label, placeholder]) => [field, placeholder === null ? answerText(value) : need(value, label, placeholder), label]);
}

const professionalDetails: Handler = (engine) => {
  const professional = professionalForDetails(engine);
  for (const [field, value, label] of professionalFields(engine, professional)) engine.fillField(field, value, label);
  const id = professionalIdentity(professional);
  if (id.name) engine.itemsAdded.add(itemKey("professional", id));
  engine.itemFilled("professional", id, professional);
  engine.clickContinue();
};

const UPLOADED_FILES_PATH = STAGE_TWO_PREFIX + UPLOADED_FILES_KEY;
const WHAT_TO_UPLOAD_KEY = "submit-application/what-to-upload";

/** Leaves the page for the service's list of uploaded files, to read what the form holds before any upload. */
function readUploadedFilesFirst(engine: Engine, from: string | null): void {
  engine.log("[PIP] Reading the form's list of uploaded files first");
  engine.returnTo = from;
  engine.goTo = engine.origin + UPLOADED_FILES_PATH;
}

/** The entries of the list of uploaded files: the rows of its summary list (with their Remove links), or its bullets. */
function listedEntries(look: Look): ListedFile[] {
  const rows = summaryRowsOf(look);
  if (rows && rows.length > 0) return rows.map((row) => ({ name: row.key, remove: actionLink(row, "Remove") }));
  return [...stringsOf(look.summaryListNames), ...stringsOf(look.bulletListNames)].map((name) => ({ name }));
}

/** What to take off the form: files not among the evidence, second copies, and files replaced by a same-named file since. */
function toRemove(list: UploadedList): { listed: ListedFile; why: string }[] {
  return [
    ...list.extras.map((listed) => ({ listed, why: "it is not among your evidence files now" })),
    ...list.doubled.flatMap((d) => d.copies.slice(1).map((listed) => ({ listed, why: "the form holds it twice" }))),
    ...list.replaced.map(({ listed }) => ({ listed, why: "the file of that name on this computer is another one now" })),
  ];
}

/** Goes through the form's Remove link of the first file to take off, coming back to `back` after; false when there is none to follow. */
function removeFromForm(engine: Engine, list: UploadedList, back: string | null): boolean {
  const first = toRemove(list).find((r) => linkAddress(engine, r.listed.remove));
  if (!first) return false;
  engine.removing = pathOf(first.listed.remove!, engine.origin);
  engine.returnTo = back;
  engine.log(`[PIP] Removing "${first.listed.name}" from the form: ${first.why}`);
  engine.goTo = linkAddress(engine, first.listed.remove);
  return true;
}

const doubledText = (list: UploadedList) => list.doubled.map((d) => `"${d.name}" ${d.copies.length} times`).join(", ");

/**
 * Pauses, naming the files, when the service's list has an entry that could be more than one file, or
 * holds what the form offers no way to remove: a file that is not among the evidence now (removed since
 * it went up, or every file removed for "no evidence"), a file twice, or a file replaced since by another
 * of the same name.
 */
function checkUploadedList(engine: Engine, list: UploadedList): void {
  if (list.ambiguous.length > 0) {
    const which = list.ambiguous.map((a) => `"${a.shown}" could be any of ${quoted(a.files)}`).join("; ");
    engine.stop(`The form lists files the runner can't tell apart: ${which}. Check the uploaded files, upload what is missing yourself, then continue`);
  }
  if (list.extras.length > 0) {
    const one = list.extras.length === 1;
    engine.stop(
      `The form has ${quoted(list.extras.map((e) => e.name))}, which ${one ? "is" : "are"} not among your evidence files now. If you removed ${one ? "it" : "them"}, remove ${one ? "it" : "them"} on the form too, then continue`,
    );
  }
  if (list.doubled.length > 0) engine.stop(`The form has ${doubledText(list)}. Remove the extra copies on the form, then continue`);
  if (list.replaced.length > 0) {
    const names = quoted(list.replaced.map((r) => r.file.name));
    const one = list.replaced.length === 1;
    engine.stop(
      `The form has ${names} as ${one ? "it was" : "they were"} when uploaded, but the file${one ? "" : "s"} of that name on this computer ${one ? "is" : "are"} another one now. Remove ${one ? "it" : "them"} on the form, then continue — the new ${one ? "one goes" : "ones go"} up after`,
    );
  }
}

/**
 * "Do you want to upload any supporting evidence now?", answered only once the run knows what the form
 * lists now: a run that has not read the list of uploaded files goes there first and comes back. Files
 * on the form that are not among the evidence (all of them, after "no evidence") are removed through the
 * form's own links first, or named in a pause where it has none.
 */
const whatToUpload: Handler = (engine, key, look) => {
  const here = engine.origin + STAGE_TWO_PREFIX + key;
  const list = engine.uploadedList;
  if (!list) return readUploadedFilesFirst(engine, here);
  if (removeFromForm(engine, list, here)) return;
  checkUploadedList(engine, list);
  singleQuestion(engine, key, look);
};

/** Notes that a file is on its way to the form, with its size and digest as sent. */
function noteSending(engine: Engine, file: EvidenceUpload): void {
  const shown = shownName(file.name);
  engine.record.files = engine.record.files.filter((f) => shownName(f.name) !== shown);
  engine.record.files.push({ name: file.name, size: file.size ?? null, sha256: file.sha256 ?? null, state: "sending" });
  engine.noteRecord();
}

/**
 * The record after the form's list was read: a file this app was sending that the list shows reached the
 * form (also one whose answer never came, or came as a page of trouble); one the list does not show is
 * not on the form (never sent, or removed since).
 */
function noteListed(engine: Engine, entries: readonly ListedFile[]): void {
  const listed = new Set(entries.map((e) => shownName(e.name)));
  for (const name of [...engine.filesNotSent]) if (listed.has(shownName(name))) engine.filesNotSent.delete(name);
  const before = JSON.stringify(engine.record.files);
  engine.record.files = engine.record.files.filter((f) => listed.has(shownName(f.name))).map((f) => ({ ...f, state: "sent" as const }));
  if (JSON.stringify(engine.record.files) !== before) engine.noteRecord();
}

const uploadPage: Handler = (engine) => {
  const files = engine.evidence;
  const list = engine.uploadedList;
  if (!list) {
    engine.pauseMidwayOnCarryOn("an evidence file");
    return readUploadedFilesFirst(engine, null);
  }
  // The next file the form does not hold yet, and has not refused in this run, goes up.
  const index = files.findIndex((file) => list.missing.includes(file) && !engine.filesRefused.has(file.name));
  if (index >= 0) {
    const file = files[index];
    engine.uploadSent = file;
    engine.filesNotSent.delete(file.name);
    noteSending(engine, file);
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
  // Nothing is left to upload here: on to the list, which moves on from the uploads.
  if (list.missing.length === 0 && list.replaced.length === 0) engine.log(`[PIP] All ${files.length} evidence files are on the form`);
  engine.goTo = engine.origin + UPLOADED_FILES_PATH;
};

/**
 * The pause once the form has refused files and every other file has gone up: each refused file with
 * the form's reason, and anything on the form that is not evidence.
 */
function refusedText(engine: Engine, refused: EvidenceUpload[], extras: ListedFile[]): string {
  const parts = refused.map((file) => `The form refused "${file.name}": ${engine.filesRefused.get(file.name)}`);
  if (extras.length > 0) {
    const one = extras.length === 1;
    parts.push(`The form also has ${quoted(extras.map((e) => e.name))}, which ${one ? "is" : "are"} not among your evidence files now: remove ${one ? "it" : "them"} on the form`);
  }
  return `${parts.join(". ")}. Check the uploaded files: upload a copy the form takes of each refused file yourself, or remove it from your evidence in the app, then continue`;
}

/**
 * The list of uploaded files. Each entry is tied to the one evidence file whose shown name it is. A file
 * this app sent is on the form once the list after it shows it; the list after an upload that does not
 * show it pauses the run. What the form holds that the evidence does not (removed files, second copies,
 * files replaced by a same-named one) goes through the form's Remove links, or is named where it has
 * none; files not listed yet go up one by one through the service's "upload another" control (a link or
 * a button). A run that came to read the list goes back to the page it came from.
 */
const uploadedFiles: Handler = (engine, _key, look) => {
  const entries = listedEntries(look);
  engine.listedFiles = entries;
  noteListed(engine, entries);
  const answered = engine.uploadAnswered;
  if (answered && !entries.some((e) => shownName(e.name) === shownName(answered.name))) {
    engine.stop(`"${answered.name}" went up but the page doesn't list it. Check the uploaded files, upload it yourself if it is missing, then continue`);
  }
  const list = engine.uploadedList!;
  // A refused file the list shows now (a copy the claimant uploaded) no longer holds back the run.
  for (const name of [...engine.filesRefused.keys()]) {
    if (!list.missing.some((file) => file.name === name)) engine.filesRefused.delete(name);
  }
  const back = engine.returnTo;
  engine.returnTo = null;
  if (list.ambiguous.length > 0) checkUploadedList(engine, list);
  if (removeFromForm(engine, list, back)) return;
  if (back !== null) {
    checkUploadedList(engine, list);
    engine.goTo = back;
    return;
  }
  const missing = list.missing.filter((file) => !engine.filesRefused.has(file.name));
  if (missing.length > 0) {
    const names = quoted(missing.map((file) => file.name));
    return engine.clickContinue({
      selector: "main a, main button",
      text: "upload another",
      missing: `Evidence not on the form yet: ${names}. Upload ${missing.length === 1 ? "it" : "them"} yourself, then continue`,
    });
  }
  const refused = engine.evidence.filter((file) => engine.filesRefused.has(file.name));
  if (refused.length > 0) engine.stop(refusedText(engine, refused, list.extras));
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

const KIND_OF_SECTION: Record<string, ItemKind> = { [CONDITIONS_SECTION]: "condition", [PROFESSIONALS_SECTION]: "professional" };

/**
 * A section's last page. A section this run filled from its first page, with nothing known to differ
 * on the form, is noted as filled from the answers as they are now.
 */
const sectionEnd: Handler = (engine, key) => {
  const section = sectionOf(key);
  const kind = KIND_OF_SECTION[section];
  if (engine.sectionsOpened.has(section) && !(kind && engine.listDiffers.has(kind))) {
    engine.record.sections[section] = sectionAnswers(engine, section);
    engine.noteRecord();
    engine.fixSections.delete(section);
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
