// The read-back: before the declaration is offered, the form is read from its own pages (the task
// list, each section's summary, a page where a summary shows no value to compare, each professional's
// details and the list of uploaded files) and compared, by the rule the sandbox comparison also uses
// (expected.ts), with the answers and evidence as they are at that moment. What differs and the form
// lets the run change is filled again; what it cannot change is named in a pause. The first part of
// the claim, which the form keeps as it was sent, is read once, when the run first reaches the second
// part, and kept on this computer.
import { STAGE_TWO_PREFIX, STAGE_TWO_TABLE } from "../../formmap";
import type { FormMapEntry } from "../../formmap/types";
import { isSubmitRow } from "../progress";
import type { Decision, Look } from "../types";
import { answerText, normalisedText } from "./answers";
import type { CycleHooks } from "./cycle";
import {
  DECLARATION_KEY,
  UPLOADED_FILES_KEY,
  type Engine,
  type FormItem,
  type FormReading,
  type ReadPass,
  type ReadStep,
  type Verdict,
} from "./engine";
import {
  CONDITION_PAGES,
  conditionItems,
  expectedFields,
  expectedProfessionalsQuestion,
  ONLY_FIELD,
  professionalViews,
  sameValue,
  type FieldValue,
} from "./expected";
import { answerConditions, answerProfessionals, identityOf, itemKey, pairItems, type Identity } from "./items";
import { actionLink, controlsOf, pathOf, summaryRowsOf, taskRowsOf } from "./looks";
import { TASK_LIST_PATH } from "./pages";
import { formIdentity } from "./stage-one";
import { CONDITIONS_SECTION, listedItems, PROFESSIONALS_SECTION, sectionOf } from "./stage-two";
import { quoted, readUploadedList, type ListedFile } from "./uploads";

const HI = STAGE_TWO_PREFIX;
const DECLARATION_PATH = HI + DECLARATION_KEY;
const FILES_PATH = HI + UPLOADED_FILES_KEY;
const CONDITIONS_LIST = `${HI}${CONDITIONS_SECTION}/check-your-conditions`;
const CONDITIONS_END = `${HI}${CONDITIONS_SECTION}/check-your-answers`;
const PROFESSIONALS_LIST = `${HI}${PROFESSIONALS_SECTION}/your-health-care-professionals`;

export const TEXTS = {
  reading: "[PIP] Reading your form back before the declaration, to check it holds what you have now",
  readingFirstPart: "[PIP] Reading the first part of your claim back as it was sent, to keep it on this computer",
  filled: "Your form is filled in. Check it, then sign and send it yourself",
  fixing: (what: string) => `[PIP] The form differs from what you have now: ${what}. Filling it again`,
  differs: (what: string) => `Declaration page, but the form differs from your answers: ${what}. Put this right on the form before you sign`,
  unfinished: (names: string) => `Declaration page, but not every section is Completed: ${names}`,
} as const;

const emptyReading = (): FormReading => ({ taskRows: null, fields: new Map(), conditions: null, professionals: null, files: null, unread: [] });

/** Sends the run to the pass's next page, or, after the last, to where the pass ends. */
function nextStep(engine: Engine, pass: ReadPass): Decision {
  const step = pass.steps.shift();
  pass.current = step ?? null;
  pass.done = step === undefined;
  return { actions: [], goTo: step ? engine.origin + step.path : pass.after, checking: true };
}

function startPass(engine: Engine, purpose: ReadPass["purpose"], steps: ReadStep[], after: string): Decision {
  const pass: ReadPass = { purpose, steps, current: null, done: false, reading: emptyReading(), firstPart: {}, after };
  engine.readPass = pass;
  return nextStep(engine, pass);
}

// -----------------------------------------------------------------------------------------------------
// Reading

/** The stage 2 table's entry a summary row stands for: by its Change link's page, else by its question. */
function entryOfRow(engine: Engine, section: string, key: string, change: string | undefined): [string, FormMapEntry] | undefined {
  const entries = [...STAGE_TWO_TABLE.entries()].filter(([k]) => sectionOf(k) === section);
  const path = change ? pathOf(change, engine.origin) : null;
  if (path?.startsWith(HI)) {
    const byLink = entries.find(([k]) => HI + k === path);
    if (byLink) return byLink;
  }
  return entries.find(([, e]) => normalisedText(e.question) === normalisedText(key));
}

/** The text a choice is shown by compared with a value: "Yes" stands for "yes", "Less than 20 metres" for "less-than-20-metres". */
const shownAs = (text: string) => normalisedText(text.replace(/[-_]/g, " "));

/** A section's summary: each row's value for its page, read from the row where the row shows it. */
function readSection(engine: Engine, pass: ReadPass, section: string, look: Look, expected: Map<string, FieldValue>): void {
  for (const row of summaryRowsOf(look) ?? []) {
    const change = actionLink(row, "Change");
    const found = entryOfRow(engine, section, row.key, change);
    if (!found) continue;
    const [key, entry] = found;
    const page = HI + key;
    const want = expected.get(page);
    let value: FieldValue = row.value;
    if (entry.type === "yesno") value = normalisedText(row.value);
    else if (entry.type === "radio" && typeof want === "string") {
      if (shownAs(row.value) === shownAs(want)) value = want;
      else if (change) {
        // A choice shown by words that are not its value: its own page says which it is.
        const path = pathOf(change, engine.origin);
        if (path) pass.steps.unshift({ path, kind: "page" });
        continue;
      }
    }
    pass.reading.fields.set(page, new Map([[ONLY_FIELD, value]]));
  }
}

/** The value a question page's one control holds. */
function readPage(pass: ReadPass, path: string, look: Look): void {
  const value = Object.values(controlsOf(look))[0];
  if (value !== undefined) pass.reading.fields.set(path, new Map([[ONLY_FIELD, value]]));
}

/** The steps for the sections of a task list: each Completed section's summary pages, then the uploaded files. */
function sectionSteps(rows: ReturnType<typeof taskRowsOf>): ReadStep[] {
  const steps: ReadStep[] = [];
  for (const row of rows) {
    if (isSubmitRow(row) || !row.href || row.status !== "Completed") continue;
    const section = sectionOf(row.href);
    if (section === CONDITIONS_SECTION) steps.push({ path: CONDITIONS_LIST, kind: "conditions" }, { path: CONDITIONS_END, kind: "condition-texts" });
    else if (section === PROFESSIONALS_SECTION) steps.push({ path: PROFESSIONALS_LIST, kind: "professionals" });
    else steps.push({ path: `${HI}${section}/check-your-answers`, kind: "section", section });
  }
  steps.push({ path: FILES_PATH, kind: "files" });
  return steps;
}

/** Reads the look of the page the pass was waiting for. */
function readLook(engine: Engine, pass: ReadPass, step: ReadStep, look: Look): void {
  const title = typeof look.title === "string" ? look.title : "";
  if (/not found/i.test(title)) {
    pass.reading.unread.push(step.path);
    return;
  }
  const reading = pass.reading;
  switch (step.kind) {
    case "task-list": {
      reading.taskRows = taskRowsOf(look);
      pass.steps.push(...sectionSteps(reading.taskRows));
      break;
    }
    case "section":
      readSection(engine, pass, step.section ?? "", look, stageTwoExpected(engine));
      break;
    case "page":
      readPage(pass, step.path, look);
      break;
    case "conditions":
      reading.conditions = listedItems(look);
      break;
    case "condition-texts": {
      // The section's summary gives each condition's description, in the list's order.
      const items = reading.conditions ?? [];
      const used = new Set<FormItem>();
      for (const row of summaryRowsOf(look) ?? []) {
        const item = items.find((i) => !used.has(i) && i.name === row.key);
        if (!item) continue;
        used.add(item);
        item.fields.set("aboutCondition", row.value);
      }
      break;
    }
    case "professionals": {
      const items = listedItems(look);
      reading.professionals = items;
      // Each professional's details are on its own page, reached through its Change link.
      items.forEach((item, index) => {
        const path = item.change ? pathOf(item.change, engine.origin) : null;
        if (path) pass.steps.unshift({ path, kind: "professional", section: String(index) });
      });
      break;
    }
    case "professional": {
      const item = reading.professionals?.[Number(step.section)];
      if (item) for (const [name, value] of Object.entries(controlsOf(look))) if (typeof value === "string") item.fields.set(name, value);
      break;
    }
    case "files": {
      const rows = summaryRowsOf(look);
      reading.files =
        rows && rows.length > 0
          ? rows.map((row) => ({ name: row.key, remove: actionLink(row, "Remove") }))
          : [...(Array.isArray(look.summaryListNames) ? look.summaryListNames : []), ...(Array.isArray(look.bulletListNames) ? look.bulletListNames : [])]
              .filter((n): n is string => typeof n === "string")
              .map((name) => ({ name }));
      break;
    }
    case "first-part": {
      const controls = controlsOf(look);
      const fields = firstPartExpected(engine).get(step.path);
      if (!fields) break;
      const held: Record<string, FieldValue> = {};
      for (const field of fields.keys()) if (controls[field] !== undefined) held[field] = controls[field];
      // A page the claim's road did not take shows nothing: it is not part of what was sent.
      if (Object.values(held).some((v) => (Array.isArray(v) ? v.length > 0 : v !== ""))) pass.firstPart[step.path] = held;
      break;
    }
  }
}

// -----------------------------------------------------------------------------------------------------
// What the form should hold

/** The engine's expected fields for its answers now, worked out once for each set of answers and evidence. */
const expectedNow = (() => {
  const memo = new WeakMap<Engine, { key: string; fields: ReturnType<typeof expectedFields> }>();
  return (engine: Engine) => {
    const kept = memo.get(engine);
    if (kept?.key === engine.inputsKey) return kept.fields;
    const fields = expectedFields(engine.answers);
    memo.set(engine, { key: engine.inputsKey, fields });
    return fields;
  };
})();

/** The one field of each single-question page of the second part, as the engine fills it now. */
function stageTwoExpected(engine: Engine): Map<string, FieldValue> {
  const out = new Map<string, FieldValue>();
  for (const e of expectedNow(engine)) {
    const key = e.page.slice(HI.length);
    if (e.page.startsWith(HI) && STAGE_TWO_TABLE.get(key)?.type !== "upload" && key !== "submit-application/what-to-upload") out.set(e.page, e.value);
  }
  return out;
}

/** The fields the engine fills from the answers on the first part's pages, by page. */
function firstPartExpected(engine: Engine): Map<string, Map<string, { path: string; value: FieldValue }>> {
  const out = new Map<string, Map<string, { path: string; value: FieldValue }>>();
  for (const e of expectedNow(engine)) {
    if (e.page.startsWith(HI) || e.path === "(fixed)") continue;
    const page = out.get(e.page) ?? new Map();
    page.set(e.field, { path: e.path, value: e.value });
    out.set(e.page, page);
  }
  return out;
}

// -----------------------------------------------------------------------------------------------------
// Comparing

/** One difference between the form and what the claimant has now. */
interface Difference {
  key: string;
  text: string;
  /** What the run does to put it right: fill a section again (with an item changed), or nothing (the claimant must). */
  fix?: { section: string; item?: string };
  /** What the claimant is to do, when the run cannot put it right. */
  todo?: string;
}

/** Whether the form offers a link the run may follow: one to a page of the run's own origin. */
const usable = (engine: Engine, href: string | undefined) => href !== undefined && href !== "" && pathOf(href, engine.origin) !== null;

/**
 * A value read from the form's pages against the value the form should hold. A summary row shows a text
 * without the spaces at its ends (a text cut to the form's length may end in one), so they are not
 * compared; the answers' own texts never begin or end with one.
 */
const sameOnForm = (got: FieldValue | undefined, want: FieldValue) => sameValue(typeof got === "string" ? got.trim() : got, typeof want === "string" ? want.trim() : want);

const shown = (v: FieldValue | undefined) => (v === undefined || v === "" || (Array.isArray(v) && v.length === 0) ? "nothing" : `"${Array.isArray(v) ? v.join(", ") : v}"`);

const FIRST_PART_TRIES = 3;
const FIRST_PART_UNREAD_TODO = "check its answers on the form against yours: if one differs, tell the DWP about the change when they contact you";
const FIRST_PART_TODO = "the first part was sent already, so it can't be changed on the form: tell the DWP about the change when they contact you";

function compareSections(engine: Engine, reading: FormReading, out: Difference[]): void {
  const rows = reading.taskRows ?? [];
  for (const row of rows) {
    if (isSubmitRow(row) || row.status === "Completed") continue;
    const section = row.href ? sectionOf(row.href) : "";
    out.push({ key: `section:${row.name}`, text: `the section "${row.name}" is ${row.status || "not Completed"}`, fix: row.href ? { section } : undefined, todo: "complete it on the form" });
  }
  const completed = new Set(rows.filter((r) => r.status === "Completed" && r.href).map((r) => sectionOf(r.href!)));
  const unread = new Set(reading.unread);
  for (const [page, want] of stageTwoExpected(engine)) {
    const key = page.slice(HI.length);
    const section = sectionOf(key);
    if (!completed.has(section) || unread.has(`${HI}${section}/check-your-answers`)) continue;
    const entry = STAGE_TWO_TABLE.get(key);
    const got = reading.fields.get(page)?.get(ONLY_FIELD);
    if (sameOnForm(got, want)) continue;
    const label = entry?.question ?? key;
    out.push({ key: `field:${page}`, text: `"${label}": the form has ${shown(got)}, you have ${shown(want)}`, fix: { section } });
  }
  for (const path of reading.unread) {
    const section = path.startsWith(HI) ? sectionOf(path) : "";
    out.push({ key: `unread:${path}`, text: `the page ${path} could not be read`, fix: section ? { section } : undefined, todo: "check that part of the form" });
  }
}

/** Compares a loop's items, by what identifies them; an item's fields where the form showed them. */
function compareItems(
  engine: Engine,
  kind: "condition" | "professional",
  section: string,
  listed: FormItem[],
  expected: { id: Identity; name: string; second: string; item: unknown; views: Map<string, FieldValue>[] }[],
  out: Difference[],
): void {
  const { pairs, missing, extra } = pairItems(expected, listed, (e) => e.id, formIdentity);
  for (const item of missing) out.push({ key: `missing:${itemKey(kind, item.id)}`, text: `the ${kind} "${item.name}" is not on the form`, fix: { section } });
  for (const item of extra) {
    const text = `the form has the ${kind} "${item.name}", which is not among your answers now`;
    out.push(usable(engine, item.remove) ? { key: `extra:${kind}:${item.name}`, text, fix: { section } } : { key: `extra:${kind}:${item.name}`, text, todo: "remove it on the form" });
  }
  for (const { answer, form } of pairs) {
    const problems: string[] = [];
    if (form.second !== undefined && formIdentity(form).second !== answer.id.second) {
      problems.push(`${kind === "condition" ? "its start" : "its profession"} on the form is "${form.second}", yours is "${answer.second}"`);
    }
    for (const [field, value] of form.fields) {
      const wants = answer.views.map((v) => v.get(field)).filter((v): v is FieldValue => v !== undefined);
      if (wants.length > 0 && !wants.some((w) => sameOnForm(value, w))) problems.push(`${field} on the form is ${shown(value)}, yours is ${shown(wants[0])}`);
    }
    // Fields the form did not show: what this app filled the item from says whether they are as the answers now.
    if (form.fields.size === 0 && engine.filledFromOther(kind, answer.id, answer.item)) problems.push("its details on the form were filled from your answers as they were before");
    if (problems.length === 0) continue;
    const text = `the ${kind} "${form.name}": ${problems.join(", ")}`;
    const key = `item:${itemKey(kind, answer.id)}`;
    out.push(usable(engine, form.change) ? { key, text, fix: { section, item: itemKey(kind, answer.id) } } : { key, text, todo: "change it on the form" });
  }
}

function compareLoops(engine: Engine, reading: FormReading, out: Difference[]): void {
  if (reading.conditions) {
    const raw = answerConditions(engine.answers);
    const expected = conditionItems(engine.answers).map((item, i) => {
      const named = item.fields(CONDITION_PAGES[0]);
      const about = item.fields(CONDITION_PAGES[1]);
      const name = answerText(named.get("conditionName"));
      const start = answerText(named.get("approximateStartDate"));
      return { id: identityOf(name, start), name, second: start, item: raw[i], views: [new Map<string, FieldValue>([...about])] };
    });
    compareItems(engine, "condition", CONDITIONS_SECTION, reading.conditions, expected, out);
  }
  if (reading.professionals) {
    const raw = answerProfessionals(engine.answers);
    const views = professionalViews(engine.answers);
    const expected = views.map((v, i) => {
      const name = answerText(v.views[0].get("name"));
      const profession = answerText(v.views[0].get("profession"));
      return { id: identityOf(name, profession), name, second: profession, item: raw[i], views: v.views };
    });
    compareItems(engine, "professional", PROFESSIONALS_SECTION, reading.professionals, expected, out);
    const question = expectedProfessionalsQuestion(engine.answers);
    const onForm = reading.professionals.length > 0 ? "yes" : "no";
    if (question !== undefined && !sameValue(onForm, question) && !(question === "yes" && expected.length === 0)) {
      out.push({ key: "field:professionals-question", text: `"Are there any health or care professionals…?": the form has "${onForm}", you have "${question}"`, fix: { section: PROFESSIONALS_SECTION } });
    }
  }
}

function compareFiles(engine: Engine, files: ListedFile[], out: Difference[]): void {
  const list = readUploadedList(files, engine.evidence, engine.record.files);
  const submit = { section: "submit-application" };
  for (const file of list.missing) {
    const refused = engine.filesRefused.get(file.name);
    if (refused !== undefined) out.push({ key: `refused:${file.name}`, text: `the form refused "${file.name}": ${refused}`, todo: "upload a copy the form takes yourself, or remove it from your evidence in the app" });
    else out.push({ key: `file-missing:${file.name}`, text: `"${file.name}" is not on the form`, fix: submit });
  }
  const removal = (key: string, text: string, listed: ListedFile) => out.push(usable(engine, listed.remove) ? { key, text, fix: submit } : { key, text, todo: "remove it on the form" });
  for (const extra of list.extras) removal(`file-extra:${extra.name}`, `the form has "${extra.name}", which is not among your evidence files now`, extra);
  for (const d of list.doubled) for (const copy of d.copies.slice(1)) removal(`file-twice:${d.name}`, `the form has "${d.name}" twice`, copy);
  for (const r of list.replaced) removal(`file-replaced:${r.file.name}`, `the form has "${r.file.name}" as it was uploaded, but the file of that name on this computer is another one now`, r.listed);
  for (const a of list.ambiguous) out.push({ key: `file-ambiguous:${a.shown}`, text: `the form lists "${a.shown}", which could be any of ${quoted(a.files)}`, todo: "check the uploaded files on the form" });
}

function compareFirstPart(engine: Engine, out: Difference[]): void {
  const sent = engine.record.firstPart;
  if (!sent) {
    if (firstPartExpected(engine).size > 0) out.push({ key: "unread:first-part", text: "the first part of your claim could not be read back", todo: FIRST_PART_UNREAD_TODO });
    return;
  }
  for (const [page, fields] of firstPartExpected(engine)) {
    const held = sent[page];
    if (!held) continue;
    for (const [field, { path, value }] of fields) {
      if (sameValue(held[field], value)) continue;
      out.push({ key: `first-part:${page}:${field}`, text: `${path} in the first part: the form has ${shown(held[field])}, you have ${shown(value)}`, todo: FIRST_PART_TODO });
    }
  }
}

/** Everything the reading differs in from the answers and evidence now. */
export function compareReading(engine: Engine, reading: FormReading): Difference[] {
  const out: Difference[] = [];
  compareSections(engine, reading, out);
  compareLoops(engine, reading, out);
  if (reading.files) compareFiles(engine, reading.files, out);
  else out.push({ key: "unread:files", text: "the list of uploaded files could not be read", fix: { section: "submit-application" } });
  compareFirstPart(engine, out);
  return out;
}

// -----------------------------------------------------------------------------------------------------
// The declaration

const describe = (d: Difference) => (d.todo ? `${d.text} (${d.todo})` : d.text);

/** Judges a finished reading: the verdict, and what the run is to fill again. */
function judge(engine: Engine, reading: FormReading): Verdict {
  const differences = compareReading(engine, reading);
  const unfixable: string[] = [];
  const fixes: Difference[] = [];
  for (const d of differences) {
    if (d.fix && !engine.triedFixing.has(d.key)) fixes.push(d);
    else unfixable.push(d.fix ? `${d.text} (still so after it was filled again: put it right on the form yourself)` : describe(d));
  }
  engine.fixSections.clear();
  engine.fixItems.clear();
  for (const d of fixes) {
    engine.triedFixing.add(d.key);
    engine.fixSections.add(d.fix!.section);
    if (d.fix!.item) engine.fixItems.add(d.fix!.item);
  }
  // A row to fill again is opened once more even if this run opened it before, and so is the submit row,
  // the way back to the declaration; changed items may be changed again.
  for (const row of reading.taskRows ?? []) {
    if (row.href && (engine.fixSections.has(sectionOf(row.href)) || isSubmitRow(row))) engine.taskRowTries.delete(row.name);
  }
  for (const item of engine.fixItems) engine.itemsChanged.delete(item);
  return { inputsKey: engine.inputsKey, equal: differences.length === 0, differences: differences.map(describe), unfixable: fixes.length > 0 ? [] : unfixable };
}

/** The declaration page: offered only once a read-back of the form, for the answers and evidence now, found nothing different. */
function declaration(engine: Engine, look: Look): Decision {
  engine.declarationSeen = true;
  const pass = engine.readPass;
  engine.readPass = null;
  if (pass) keepFirstPart(engine, pass);
  const firstPart = readFirstPart(engine, look);
  if (firstPart) return firstPart;
  if (pass && pass.purpose === "declaration" && pass.done) {
    const verdict = judge(engine, pass.reading);
    engine.verdict = verdict;
    engine.touched = false;
    if (!verdict.equal && verdict.unfixable.length === 0) {
      engine.log(TEXTS.fixing(verdict.differences.join("; ")));
      engine.verdict = null;
      return { actions: [], goTo: engine.origin + TASK_LIST_PATH };
    }
  }
  const verdict = engine.verdict;
  if (!verdict || verdict.inputsKey !== engine.inputsKey || engine.touched) {
    engine.verdict = null;
    engine.readBacks += 1;
    engine.log(TEXTS.reading);
    return startPass(engine, "declaration", [{ path: TASK_LIST_PATH, kind: "task-list" }], look.url);
  }
  const text = verdict.equal ? TEXTS.filled : TEXTS.differs(verdict.unfixable.join("; "));
  engine.log(`[PIP] ${text}`);
  return { actions: [], stop: text, filled: verdict.equal };
}

/**
 * A look while a read-back is under way: the page it waited for is read and the run goes on to the next;
 * any other page ends the pass (the claimant went elsewhere), and a finished reading of the first part
 * is kept. A removal page the run went to through a Remove link is confirmed. The run's first look at
 * the task list, with nothing kept of the first part, reads the first part back first.
 */
function read(engine: Engine, look: Look, _key: string, stage: 1 | 2): Decision | undefined {
  const pass = engine.readPass;
  const path = pathOf(typeof look.url === "string" ? look.url : "", engine.origin);
  if (pass) {
    if (!pass.done && pass.current && path === pass.current.path) {
      readLook(engine, pass, pass.current, look);
      return nextStep(engine, pass);
    }
    engine.readPass = null;
    keepFirstPart(engine, pass);
  }
  if (engine.removing !== null && path === engine.removing) {
    engine.removing = null;
    engine.touched = true;
    engine.log("[PIP] Confirming the removal on the form");
    return { actions: [{ do: "click", selector: "main #continue-button" }] };
  }
  engine.touched = true;
  if (stage === 2 && path === TASK_LIST_PATH) return readFirstPart(engine, look);
  return undefined;
}

/** A finished reading of the first part is kept on this computer. */
function keepFirstPart(engine: Engine, pass: ReadPass): void {
  if (pass.purpose !== "first-part" || !pass.done) return;
  engine.record.firstPart = pass.firstPart;
  engine.noteRecord();
}

/**
 * Reads the first part back when nothing of it is kept yet: at the run's first look at the task list, and
 * again at the declaration when a reading was cut short (the claimant went elsewhere meanwhile), a few
 * times at most; what still could not be read is named at the declaration instead of passing unseen.
 */
function readFirstPart(engine: Engine, look: Look): Decision | undefined {
  if (engine.record.firstPart !== null || engine.firstPartTries >= FIRST_PART_TRIES) return undefined;
  const steps: ReadStep[] = [...firstPartExpected(engine).keys()].map((page) => ({ path: page, kind: "first-part" }));
  if (steps.length === 0) return undefined;
  engine.firstPartTries += 1;
  engine.log(TEXTS.readingFirstPart);
  return startPass(engine, "first-part", steps, look.url);
}

export const READ_BACK_HOOKS: CycleHooks = { declaration, read };
