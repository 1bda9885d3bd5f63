// Compares what a claim service recorded with an answer object, field by field. The expected values
// are not kept by hand: each page of the claim form map is put to the decision engine, and the values
// its actions would type, choose, select or tick are what the recorded claim must hold.
import { answerAt, answerText, createRunner } from "../engine/decide";
import type { Action, AnswerObject, Look } from "../engine/types";
import { ELIGIBILITY_WIZARD, PIP_FORM_MAP } from "../formmap";
import type { FormMapEntry } from "../formmap/types";

export type FieldValue = string | string[];

export interface ExpectedField {
  /** The answer-object path behind the field, or "(fixed)" for an answer the map fixes. */
  path: string;
  page: string;
  field: string;
  value: FieldValue;
}

export interface Difference extends ExpectedField {
  recorded: FieldValue | undefined;
}

/** The part of the sandbox's recorded claim the comparison reads: the accepted fields of each page. */
export interface RecordedAnswers {
  answers: Record<string, Record<string, FieldValue>>;
  conditions?: { conditionName?: string }[];
}

// Any origin but the live one: the engine is only asked for its actions, never pointed at a page.
const ORIGIN = "http://127.0.0.1:1";
const SKIPPED_TYPES = new Set(["repeat", "upload", "button"]);
/**
 * The field of a page of one question whose name the map does not give: the one field the service
 * recorded for that page.
 */
export const ONLY_FIELD = "(the page's one field)";

function when(entry: FormMapEntry, answers: AnswerObject): boolean {
  if (!entry.when) return true;
  const value = answerAt(answers, entry.when.path);
  const text = typeof value === "boolean" ? String(value) : answerText(value);
  const is = entry.when.is;
  return Array.isArray(is) ? is.includes(text) : text === String(is);
}

function pagesOf(entries: readonly FormMapEntry[]): Map<string, FormMapEntry[]> {
  const pages = new Map<string, FormMapEntry[]>();
  for (const entry of entries) {
    if (entry.url.includes("<id>") || SKIPPED_TYPES.has(entry.type)) continue;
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
  return { url: ORIGIN + url, title: "", error: null, taskRows: [], summaryListNames: [], bulletListNames: [], dropdowns, tickboxes };
}

function entryForField(entries: readonly FormMapEntry[], field: string): FormMapEntry | undefined {
  return entries.find((e) => e.field === field) ?? entries.find((e) => e.field !== undefined && field.startsWith(e.field + "["));
}

/**
 * The fields one page's actions set, by field name. An action that names no field (a page of one
 * question) sets the field of the page's last map entry, the one the engine answers there.
 */
function fieldsFromActions(actions: readonly Action[], entries: readonly FormMapEntry[], last: FormMapEntry): Map<string, FieldValue> {
  const single = last.field ?? ONLY_FIELD;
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

/** Every field the engine would fill for these answers, on every simple page of the map. */
export function expectedFields(answers: AnswerObject): ExpectedField[] {
  const expected: ExpectedField[] = [];
  for (const [url, entries] of pagesOf([...ELIGIBILITY_WIZARD, ...PIP_FORM_MAP])) {
    const asked = entries.filter((e) => when(e, answers));
    if (asked.length === 0) continue;
    const runner = createRunner({ answers, origin: ORIGIN, log: () => undefined });
    const decision = runner.decide(syntheticLook(url, asked, answers));
    for (const [field, value] of fieldsFromActions(decision.actions, asked, entries.at(-1)!)) {
      const entry = field === ONLY_FIELD ? entries.at(-1) : entryForField(entries, field);
      expected.push({ path: entry?.path ?? "(fixed)", page: url, field, value });
    }
  }
  return expected;
}

function same(a: FieldValue | undefined, b: FieldValue): boolean {
  if (Array.isArray(b)) {
    const left = Array.isArray(a) ? [...a].sort() : a === undefined ? [] : [a];
    return JSON.stringify(left) === JSON.stringify([...b].sort());
  }
  const text = Array.isArray(a) && a.length === 1 ? a[0] : a;
  // A browser sends a text area's line breaks as CR LF.
  return typeof text === "string" && text.replace(/\r\n/g, "\n") === b;
}

/** Each expected field that the recorded claim lacks or holds differently. */
export function compareClaim(
  recorded: RecordedAnswers,
  answers: AnswerObject,
): { checked: number; differences: Difference[]; notVisited: string[] } {
  const expected = expectedFields(answers);
  const differences: Difference[] = [];
  const notVisited = new Set<string>();
  let checked = 0;
  for (const e of expected) {
    const page = recorded.answers[e.page];
    // The service takes a claim down one road: a page it never recorded was not on this claim's road
    // (the service lets nobody past a page it has not accepted).
    if (!page) {
      notVisited.add(e.page);
      continue;
    }
    checked++;
    let field = e.field;
    if (field === ONLY_FIELD && page) {
      const names = Object.keys(page);
      if (names.length === 1) field = names[0];
    }
    const got = page?.[field];
    if (!same(got, e.value)) differences.push({ ...e, field, recorded: got });
  }
  // The conditions, added one by one through their own pages, by name and in order.
  const list = answerAt(answers, "conditions_medication_treatment.conditions");
  const wanted = (Array.isArray(list) ? list : []).map((c) => answerText(c !== null && typeof c === "object" ? ((c as Record<string, unknown>).name ?? (c as Record<string, unknown>).condition_name) : c)).filter((n) => n !== "");
  const added = (recorded.conditions ?? []).map((c) => c.conditionName ?? "");
  wanted.forEach((name, i) => {
    if (added[i] !== name) {
      differences.push({ path: `conditions_medication_treatment.conditions.${i}.name`, page: "/health-information/add-condition/<id>/what-condition", field: "conditionName", value: name, recorded: added[i] });
    }
  });
  for (let i = wanted.length; i < added.length; i++) {
    differences.push({ path: "conditions_medication_treatment.conditions", page: "/health-information/add-condition/<id>/what-condition", field: "conditionName", value: "(no more conditions)", recorded: added[i] });
  }
  return { checked: checked + Math.max(wanted.length, added.length), differences, notVisited: [...notVisited] };
}

/** One line per difference: the answer path, the page and field, what was expected and what is there. */
export function describeDifference(d: Difference): string {
  const shown = (v: FieldValue | undefined) => (v === undefined ? "(nothing)" : JSON.stringify(v));
  return `${d.path}: ${d.page} field "${d.field}" expected ${shown(d.value)}, recorded ${shown(d.recorded)}`;
}
