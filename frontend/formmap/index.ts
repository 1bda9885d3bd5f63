// The claim form map as one read-only record, and the lookup tables the decision engine derives from
// it once: the page tables of both stages, the field names, the postcode companions of address
// entries and the field rules with their patterns compiled.
import { FIELD_RULES as RULES } from "./field-rules";
import { PIP_FORM_MAP as MAP } from "./pip-form-map";
import type { ClaimFormMap, FieldRule, FormMapEntry } from "./types";
import {
  AWAITING_SCREENSHOTS as AWAITING,
  DEAD_ENDS as ENDS,
  ELIGIBILITY_WIZARD as WIZARD,
  SIGN_IN as SIGN_IN_PAGES,
  noPageNeeded,
} from "./wizard";

export type {
  AwaitingScreenshots,
  ClaimFormMap,
  FieldRule,
  FormMapCondition,
  FormMapEntry,
  FormMapType,
} from "./types";
export { ACTIVITIES, activityEntries } from "./pip-form-map";
export type { ActivitySpec } from "./pip-form-map";

function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const member of Object.values(value)) deepFreeze(member);
  }
  return value;
}

/** The seven members of the claim form map, frozen: built once when the front end loads. */
export const CLAIM_FORM_MAP: ClaimFormMap = deepFreeze({
  PIP_FORM_MAP: MAP,
  ELIGIBILITY_WIZARD: WIZARD,
  SIGN_IN: SIGN_IN_PAGES,
  DEAD_ENDS: ENDS,
  FIELD_RULES: RULES,
  AWAITING_SCREENSHOTS: AWAITING,
  NO_PAGE_NEEDED: noPageNeeded(MAP),
});

export const {
  PIP_FORM_MAP,
  ELIGIBILITY_WIZARD,
  SIGN_IN,
  DEAD_ENDS,
  FIELD_RULES,
  AWAITING_SCREENSHOTS,
  NO_PAGE_NEEDED,
} = CLAIM_FORM_MAP;

/** Paths of the health-information part of the service (stage 2) begin with this. */
export const STAGE_TWO_PREFIX = "/health-information/";

const STAGE_ONE = /^\/(?:eligibility|registration|verify|home)(?:\/|$)/;

/**
 * True for a path of the eligibility, registration, verification and home pages (stage 1): "/"
 * followed by one of those names, then "/" or the end. /home and /verify/your-details are; /homework
 * and /health-information/task-list are not.
 */
export function isStageOnePath(path: string): boolean {
  return STAGE_ONE.test(path);
}

function buildStageOneTable(): ReadonlyMap<string, readonly FormMapEntry[]> {
  const table = new Map<string, FormMapEntry[]>();
  for (const entry of [...ELIGIBILITY_WIZARD, ...PIP_FORM_MAP]) {
    if (!isStageOnePath(entry.url)) continue;
    const key = entry.url.slice(1);
    const list = table.get(key);
    if (list) list.push(entry);
    else table.set(key, [entry]);
  }
  for (const list of table.values()) Object.freeze(list);
  return table;
}

function buildStageTwoTable(): ReadonlyMap<string, FormMapEntry> {
  const table = new Map<string, FormMapEntry>();
  for (const entry of PIP_FORM_MAP) {
    if (entry.url.startsWith(STAGE_TWO_PREFIX)) table.set(entry.url.slice(STAGE_TWO_PREFIX.length), entry);
  }
  return table;
}

/**
 * Stage 1 page key (the url without its leading "/") → the page's entries: the eligibility wizard's
 * first, then the form map's, each in the order met.
 */
export const STAGE_ONE_TABLE: ReadonlyMap<string, readonly FormMapEntry[]> = buildStageOneTable();

/** Stage 2 page key (the url after "/health-information/", "<id>" kept literally) → its one entry. */
export const STAGE_TWO_TABLE: ReadonlyMap<string, FormMapEntry> = buildStageTwoTable();

/** Stage 1 page key → the names of the page's form controls, in page order, each once. */
export const FIELD_NAMES: ReadonlyMap<string, readonly string[]> = new Map(
  [...STAGE_ONE_TABLE].map(([key, entries]) => [
    key,
    Object.freeze([...new Set(entries.flatMap((entry) => (entry.field === undefined ? [] : [entry.field])))]),
  ]),
);

/** The name of the postcode box that goes with an address field. */
export function postcodeFieldOf(addressField: string): string {
  return `${addressField}[postcode]`;
}

/** The "{field}[postcode]" text entry among the given entries that goes with an address entry. */
export function postcodeCompanion(address: FormMapEntry, entries: readonly FormMapEntry[]): FormMapEntry | undefined {
  if (address.type !== "address" || address.field === undefined) return undefined;
  const wanted = postcodeFieldOf(address.field);
  return entries.find((entry) => entry.type === "text" && entry.field === wanted);
}

/** Every address entry of a stage 1 page → its postcode companion on the same page. */
export const ADDRESS_COMPANIONS: ReadonlyMap<FormMapEntry, FormMapEntry> = new Map(
  [...STAGE_ONE_TABLE.values()].flatMap((entries) =>
    entries.flatMap((entry) => {
      const companion = postcodeCompanion(entry, entries);
      return companion ? [[entry, companion] as const] : [];
    }),
  ),
);

/** The rule of that name, or nothing when FIELD_RULES has no such rule (inherited object members never count). */
export function fieldRule(name: string | undefined): FieldRule | undefined {
  return name !== undefined && Object.hasOwn(FIELD_RULES, name) ? FIELD_RULES[name] : undefined;
}

/** Rule name → its `allowed` pattern, compiled once. Rules without a pattern are absent. */
export const FIELD_PATTERNS: ReadonlyMap<string, RegExp> = new Map(
  Object.entries(FIELD_RULES).flatMap(([name, rule]) =>
    rule.allowed === undefined ? [] : [[name, new RegExp(rule.allowed)] as const],
  ),
);

/** The reason the online claim ends at this path (beginning "/"), or nothing when it goes on. */
export function deadEndReason(path: string): string | undefined {
  return Object.hasOwn(DEAD_ENDS, path) ? DEAD_ENDS[path] : undefined;
}

/** One question the map answers from the answer object, with where it sits on the form. */
export interface AnswerField {
  /** Dotted answer-object path. */
  path: string;
  stage: 1 | 2;
  /** The page key of its stage's table. */
  pageKey: string;
  /** The form control's name; absent where the map does not know it (stage 2 pages, a few stage 1 boxes). */
  field?: string;
  entry: FormMapEntry;
}

const fieldOf = (entry: FormMapEntry) => (entry.field === undefined ? {} : { field: entry.field });

/**
 * Every wizard and map entry that takes its answer from the answer object, in table order: stage 1
 * pages first, then stage 2. Fixed answers have no path and are left out.
 */
export const ANSWER_FIELDS: readonly AnswerField[] = deepFreeze([
  ...[...STAGE_ONE_TABLE].flatMap(([pageKey, entries]) =>
    entries.flatMap((entry): AnswerField[] =>
      entry.path === undefined ? [] : [{ path: entry.path, stage: 1, pageKey, ...fieldOf(entry), entry }],
    ),
  ),
  ...[...STAGE_TWO_TABLE].flatMap(([pageKey, entry]): AnswerField[] =>
    entry.path === undefined ? [] : [{ path: entry.path, stage: 2, pageKey, ...fieldOf(entry), entry }],
  ),
]);
