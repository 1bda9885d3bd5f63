// What the form should hold for an answer object, field by field: the one rule by which both the
// read-back of the form (before the declaration) and the comparison of a sandbox's recorded claim tell
// whether the form equals the claimant's answers. The expected values are not kept by hand: each page of
// the claim form map is put to the decision engine, and the values its actions would type, choose,
// select or tick are what the form must hold.
import { ELIGIBILITY_WIZARD, PIP_FORM_MAP } from "../../formmap";
import type { FormMapEntry } from "../../formmap/types";
import type { Action, AnswerObject, Decision, Look } from "../types";
import { answerAt, answerText, yesNoAnswer } from "./answers";
import { decideLook, type CycleHooks } from "./cycle";
import { Engine } from "./engine";
import { answerConditions, answerProfessionals } from "./items";
import type { FieldValue } from "./record";

export type { FieldValue };

export interface ExpectedField {
  /** The answer-object path behind the field, or "(fixed)" for an answer the map fixes. */
  path: string;
  page: string;
  field: string;
  value: FieldValue;
}

// Any origin but the live one: the engine is only asked for its actions, never pointed at a page.
const ORIGIN = "http://127.0.0.1:1";
const SKIPPED_TYPES = new Set(["repeat", "upload", "button"]);
/**
 * The field of a page of one question whose name the map does not give: the one field the service
 * recorded for that page.
 */
export const ONLY_FIELD = "(the page's one field)";

export const REGISTRATION_PROFESSIONAL = "/registration/about-your-health-health-professional-details";
export const REGISTRATION_PROFESSIONALS_QUESTION = "/registration/about-your-health-your-health-care-professionals";
export const PROFESSIONALS_QUESTION = "/health-information/health-professionals/health-care-professionals";
export const PROFESSIONAL = "/health-information/add-health-professional/<id>/details";
export const WHAT_TO_UPLOAD = "/health-information/submit-application/what-to-upload";
const UPLOADED_FILES = "/health-information/submit-application/uploaded-files";
export const CONDITIONS_SUMMARY = "/health-information/your-health/check-your-conditions";
export const CONDITION_PAGES = ["/health-information/add-condition/<id>/what-condition", "/health-information/add-condition/<id>/about-condition"];
// An identifier as the service hands them out, for the looks of a loop's pages.
const ITEM_ID = "00000000-0000-4000-8000-000000000000";

/**
 * Whether the service asks the entry's question for these answers. A yes/no condition reads the
 * answer as the engine reads yes/no answers (true, "yes", "True"… all count as yes).
 */
function when(entry: FormMapEntry, answers: AnswerObject): boolean {
  if (!entry.when) return true;
  const value = answerAt(answers, entry.when.path);
  const is = entry.when.is;
  if (typeof is === "boolean") return yesNoAnswer(value) === (is ? "yes" : "no");
  const text = answerText(value);
  return Array.isArray(is) ? is.includes(text) : text === is;
}

function pagesOf(entries: readonly FormMapEntry[]): Map<string, FormMapEntry[]> {
  const pages = new Map<string, FormMapEntry[]>();
  for (const entry of entries) {
    // A loop's pages are filled once per item: compared item by item (compareLoops).
    if (entry.url.includes("<id>") || entry.url === REGISTRATION_PROFESSIONAL || SKIPPED_TYPES.has(entry.type)) continue;
    const list = pages.get(entry.url) ?? [];
    list.push(entry);
    pages.set(entry.url, list);
  }
  return pages;
}

function unescapeCss(text: string): string {
  return text.replace(/\\([0-9a-f]{1,6}) ?|\\(.)/gi, (_m, hex: string | undefined, ch: string | undefined) =>
    hex ? String.fromCodePoint(parseInt(hex, 16)) : (ch ?? ""),
  );
}

function attribute(selector: string, name: string): string | undefined {
  const m = new RegExp(`\\[${name}="((?:[^"\\\\]|\\\\.)*)"\\]`).exec(selector);
  return m ? unescapeCss(m[1]) : undefined;
}

function syntheticLook(url: string, entries: readonly FormMapEntry[], answers: AnswerObject): Look {
  const dropdowns: Record<string, string[]> = {};
  for (const e of entries) {
    if (e.type === "select" && e.field && e.path) dropdowns[e.field] = [answerText(answerAt(answers, e.path))];
  }
  const tickboxes = entries
    .filter((e) => e.type === "checkbox" && e.values?.true !== undefined)
    .map((e) => ({ value: e.values!.true, ticked: false }));
  if (tickboxes.length > 0) tickboxes.push({ value: "none", ticked: false });
  return { url: ORIGIN + url.replace("<id>", ITEM_ID), title: "", error: null, taskRows: [], summaryListNames: [], bulletListNames: [], dropdowns, tickboxes };
}

function entryForField(entries: readonly FormMapEntry[], field: string): FormMapEntry | undefined {
  return entries.find((e) => e.field === field) ?? entries.find((e) => e.field !== undefined && field.startsWith(e.field + "["));
}

/**
 * The fields one page's actions set, by field name. An action that names no field (a page of one
 * question) sets the field of the page's last map entry, the one the engine answers there.
 */
function fieldsFromActions(actions: readonly Action[], entries: readonly FormMapEntry[], last: FormMapEntry | undefined): Map<string, FieldValue> {
  const single = last?.field ?? ONLY_FIELD;
  const fields = new Map<string, FieldValue>();
  const ticked: string[] = [];
  for (const a of actions) {
    const name = attribute(a.selector, "name");
    if (a.do === "fill") {
      const field = name ?? single;
      if (field !== undefined) fields.set(field, a.value ?? "");
    } else if (a.do === "choose") {
      const field = name ?? single;
      const value = attribute(a.selector, "value");
      if (field !== undefined && value !== undefined) fields.set(field, value);
    } else if (a.do === "select") {
      if (name !== undefined) fields.set(name, a.option ?? "");
    } else if (a.do === "tick" && a.ticked) {
      const value = attribute(a.selector, "value");
      if (value !== undefined) ticked.push(value);
    }
  }
  const box = entries.find((e) => e.type === "checkbox" && e.field);
  if (box && ticked.length > 0) fields.set(box.field!, ticked);
  return fields;
}

/** One engine's decisions, with nothing done at the declaration and no read-back. */
interface Runner {
  decide(look: Look): Decision;
}
const QUIET: CycleHooks = { declaration: () => ({ actions: [] }), read: () => undefined };

/** The fields the runner's decision on one page sets, given the page's map entries that are asked. */
function decidedFields(runner: Runner, url: string, asked: readonly FormMapEntry[], answers: AnswerObject, last = asked.at(-1)): Map<string, FieldValue> {
  // The engine answers whether to upload only once it has read the form's list of uploaded files.
  if (url === WHAT_TO_UPLOAD) runner.decide(syntheticLook(UPLOADED_FILES, [], answers));
  return fieldsFromActions(runner.decide(syntheticLook(url, asked, answers)).actions, asked, last);
}

const newRunner = (answers: AnswerObject): Runner => {
  const engine = new Engine({ answers, origin: ORIGIN, log: () => undefined });
  return { decide: (look) => decideLook(engine, look, QUIET) };
};

/** Every field the engine would fill for these answers, on every simple page of the map. */
export function expectedFields(answers: AnswerObject): ExpectedField[] {
  const expected: ExpectedField[] = [];
  for (const [url, entries] of pagesOf([...ELIGIBILITY_WIZARD, ...PIP_FORM_MAP])) {
    const asked = entries.filter((e) => when(e, answers));
    if (asked.length === 0) continue;
    for (const [field, value] of decidedFields(newRunner(answers), url, asked, answers, entries.at(-1))) {
      const entry = field === ONLY_FIELD ? entries.at(-1) : entryForField(entries, field);
      expected.push({ path: entry?.path ?? "(fixed)", page: url, field, value });
    }
  }
  return expected;
}

/** The items of a loop the engine fills, one after the other, each with the fields of its pages. */
export interface LoopItem {
  label: string;
  fields(page: string): Map<string, FieldValue>;
}

export const mapEntries = (url: string) => PIP_FORM_MAP.filter((e) => e.url === url);

/**
 * The professionals the engine adds, in its own order (its own reader of the answers): each one's
 * fields as the engine fills them on the registration page or the health-information page, decided
 * for answers that hold that professional alone.
 */
export function professionalItems(answers: AnswerObject): LoopItem[] {
  const question = decidedFields(newRunner(answers), REGISTRATION_PROFESSIONALS_QUESTION, mapEntries(REGISTRATION_PROFESSIONALS_QUESTION), answers);
  // The engine adds them only after answering yes to the question.
  if (question.get("tellus") !== "yes") return [];
  const whole = answerAt(answers, "health_professionals");
  return answerProfessionals(answers).map((professional, i) => {
    const alone = { ...answers, health_professionals: { ...(whole as object), main: professional, further: [] } };
    return {
      label: `health_professionals: professional ${i + 1} ("${answerText(professional.name)}")`,
      fields: (page) => decidedFields(newRunner(alone), page, page === REGISTRATION_PROFESSIONAL ? mapEntries(page) : [], alone),
    };
  });
}

/** The conditions the engine adds (its own reader: a record's name, else its condition_name), in order. */
export function conditionItems(answers: AnswerObject): LoopItem[] {
  return answerConditions(answers).map((condition, i) => {
    const alone = {
      ...answers,
      conditions_medication_treatment: {
        ...(answerAt(answers, "conditions_medication_treatment") as object),
        conditions: [{ name: condition.name, approximate_start_date: condition.start, about: condition.about }],
      },
    };
    return {
      label: `conditions_medication_treatment.conditions: condition ${i + 1} ("${condition.name}")`,
      fields: (page) => {
        // The pages of one condition follow each other: the about page is for the condition just named.
        const runner = newRunner(alone);
        if (page !== CONDITION_PAGES[0]) decidedFields(runner, CONDITION_PAGES[0], [], alone);
        return decidedFields(runner, page, [], alone);
      },
    };
  });
}

/**
 * Whether the form holds a field's expected value: a list as the same values in any order, a text as the
 * same text (a browser sends a text area's line breaks as CR LF, which count as one).
 */
export function sameValue(a: FieldValue | undefined, b: FieldValue): boolean {
  if (Array.isArray(b)) {
    const left = Array.isArray(a) ? [...a].sort() : a === undefined ? [] : [a];
    return JSON.stringify(left) === JSON.stringify([...b].sort());
  }
  const text = Array.isArray(a) && a.length === 1 ? a[0] : a;
  // A browser sends a text area's line breaks as CR LF.
  return typeof text === "string" && text.replace(/\r\n/g, "\n") === b;
}

/**
 * The fields the engine fills on `page` for each item of a loop, in order: for a record that a
 * faithful service would keep, and for checks of single values.
 */
export function expectedItemFields(answers: AnswerObject, loop: "professionals" | "conditions", page: string): Map<string, FieldValue>[] {
  return (loop === "professionals" ? professionalItems(answers) : conditionItems(answers)).map((item) => item.fields(page));
}

export const LOOP_PAGES = { registrationProfessional: REGISTRATION_PROFESSIONAL, professional: PROFESSIONAL, conditions: CONDITION_PAGES } as const;

/**
 * The health-information details page's fields for a professional given on the registration page: the
 * service shows the first part's own lines there (the county and country, which that page has no box
 * for, are not shown).
 */
export const REGISTRATION_ON_DETAILS: ReadonlyMap<string, string> = new Map([
  ["name", "name"],
  ["profession", "profession"],
  ["phoneNumber", "phoneNumber"],
  ["address[address1]", "addressLine1"],
  ["address[address2]", "addressLine2"],
  ["address[address3]", "addressTown"],
  ["address[postcode]", "addressPostcode"],
  ["lastContact", "lastSpokeToThem"],
]);

/**
 * Each professional the engine adds, as the health-information details page may show it: as filled on
 * that page, or as given on the registration page. The form holds the professional as the answers say
 * when its fields equal one of the two.
 */
export function professionalViews(answers: AnswerObject): { label: string; views: Map<string, FieldValue>[] }[] {
  return professionalItems(answers).map((item) => {
    const registration = item.fields(REGISTRATION_PROFESSIONAL);
    const projected = new Map<string, FieldValue>();
    for (const [from, to] of REGISTRATION_ON_DETAILS) projected.set(to, registration.get(from) ?? "");
    return { label: item.label, views: [item.fields(PROFESSIONAL), projected] };
  });
}

/** The answer the engine gives to "Are there any health or care professionals…?" on the health-information page. */
export function expectedProfessionalsQuestion(answers: AnswerObject): FieldValue | undefined {
  const fields = decidedFields(newRunner(answers), PROFESSIONALS_QUESTION, mapEntries(PROFESSIONALS_QUESTION), answers);
  return [...fields.values()][0];
}
