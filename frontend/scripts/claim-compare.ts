// Compares what a claim service recorded with an answer object, field by field, by the one rule the
// read-back of the form uses (engine/decide/expected.ts): the values the engine's own actions would put
// on each page of the claim form map are what the recorded claim must hold.
import {
  CONDITION_PAGES,
  CONDITIONS_SUMMARY,
  conditionItems,
  expectedFields,
  ONLY_FIELD,
  PROFESSIONAL,
  PROFESSIONALS_QUESTION,
  professionalItems,
  REGISTRATION_PROFESSIONAL,
  REGISTRATION_PROFESSIONALS_QUESTION,
  sameValue,
  type ExpectedField,
  type FieldValue,
  type LoopItem,
} from "../engine/decide/expected";
import { identityOf, pairItems, type Identity } from "../engine/decide/items";
import type { AnswerObject } from "../engine/types";

export { expectedFields, expectedItemFields, LOOP_PAGES, ONLY_FIELD, type ExpectedField, type FieldValue } from "../engine/decide/expected";

export interface Difference extends ExpectedField {
  recorded: FieldValue | undefined;
}

/**
 * The part of the sandbox's recorded claim the comparison reads: the accepted fields of each page, and
 * every accepted visit of each page by its path pattern (":id" for an item's identifier), one entry
 * per item of a loop.
 */
export interface RecordedAnswers {
  answers: Record<string, Record<string, FieldValue>>;
  visits?: Record<string, { id: string | null; values: Record<string, FieldValue> }[]>;
  /** The conditions and professionals the claim holds now, where the service says (removed ones gone, changed ones as changed). */
  conditions?: { id: string; conditionName?: string; approximateStartDate?: string; aboutCondition?: string }[];
  professionals?: { id: string; from: "registration" | "health-information"; name: string; fields: Record<string, FieldValue> }[];
}

/** A recorded loop item: the page it was given on and its fields, in the order the items were added. */
interface RecordedItem {
  pages: Map<string, Record<string, FieldValue>>;
}

/** The conditions the claim holds now, each with the fields of its two pages. */
function heldConditions(list: NonNullable<RecordedAnswers["conditions"]>): RecordedItem[] {
  return list
    .filter((c) => c.conditionName)
    .map((c) => ({
      pages: new Map<string, Record<string, FieldValue>>([
        [CONDITION_PAGES[0], { conditionName: c.conditionName ?? "", approximateStartDate: c.approximateStartDate ?? "" }],
        [CONDITION_PAGES[1], { aboutCondition: c.aboutCondition ?? "" }],
      ]),
    }));
}

/** The professionals the claim holds now, each with the fields of the page it was given on. */
function heldProfessionals(list: NonNullable<RecordedAnswers["professionals"]>): RecordedItem[] {
  return list.map((p) => ({ pages: new Map([[p.from === "registration" ? REGISTRATION_PROFESSIONAL : PROFESSIONAL, p.fields]]) }));
}

function recordedItems(recorded: RecordedAnswers, pages: readonly string[]): RecordedItem[] {
  const items: RecordedItem[] = [];
  const byId = new Map<string, RecordedItem>();
  for (const page of pages) {
    for (const visit of recorded.visits?.[page.replace("<id>", ":id")] ?? []) {
      let item = visit.id === null ? undefined : byId.get(visit.id);
      if (!item) {
        item = { pages: new Map() };
        items.push(item);
        if (visit.id !== null) byId.set(visit.id, item);
      }
      item.pages.set(page, visit.values);
    }
  }
  return items;
}

/** What identifies an item, from the fields of its first page: a condition's name and start, a professional's name and profession. */
function identityOfFields(fields: Map<string, FieldValue> | Record<string, FieldValue>): Identity {
  const get = (name: string) => (fields instanceof Map ? fields.get(name) : fields[name]);
  const name = get("conditionName") ?? get("name");
  const second = get("approximateStartDate") ?? get("profession") ?? "";
  return identityOf(name, second);
}

/**
 * Compares a loop item by item, each item of the claim paired with the answers' item it is by what
 * identifies it (the rule the read-back of the form uses): every field of every page of each item, and
 * no item more or fewer than the engine adds. An item given on one page of a choice (registration or
 * health information) is compared on that page.
 */
function compareLoop(recorded: RecordedItem[], expected: LoopItem[], firstPage: string, what: string): { checked: number; differences: Difference[] } {
  const differences: Difference[] = [];
  let checked = 0;
  const recordedId = (item: RecordedItem) => identityOfFields([...item.pages.values()][0] ?? {});
  const { pairs, missing, extra } = pairItems(expected, recorded, (item) => identityOfFields(item.fields(firstPage)), recordedId);
  for (const item of missing) differences.push({ path: item.label, page: what, field: "(the item)", value: "(added)", recorded: undefined });
  for (const { answer: item, form: got } of pairs) {
    for (const [page, values] of got.pages) {
      for (const [field, value] of item.fields(page)) {
        checked++;
        if (!sameValue(values[field], value)) differences.push({ path: item.label, page, field, value, recorded: values[field] });
      }
    }
  }
  for (const item of extra) {
    const [page, values] = [...item.pages][0];
    differences.push({ path: `${what}: one more than the answers give`, page, field: "(the item)", value: "(none)", recorded: JSON.stringify(values) });
  }
  return { checked, differences };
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
    if (!sameValue(got, e.value)) differences.push({ ...e, field, recorded: got });
  }
  // The loops, item by item, where the claim's road reached them: the items the claim holds now where the
  // service says, else every item a visit of the loop's pages gave.
  if (recorded.answers[REGISTRATION_PROFESSIONALS_QUESTION] || recorded.answers[PROFESSIONALS_QUESTION]) {
    const held = recorded.professionals ? heldProfessionals(recorded.professionals) : recordedItems(recorded, [REGISTRATION_PROFESSIONAL, PROFESSIONAL]);
    const loop = compareLoop(held, professionalItems(answers), PROFESSIONAL, "health professionals");
    checked += loop.checked;
    differences.push(...loop.differences);
  } else notVisited.add(REGISTRATION_PROFESSIONALS_QUESTION);
  if (recorded.answers[CONDITIONS_SUMMARY]) {
    const held = recorded.conditions ? heldConditions(recorded.conditions) : recordedItems(recorded, CONDITION_PAGES);
    const loop = compareLoop(held, conditionItems(answers), CONDITION_PAGES[0], "conditions");
    checked += loop.checked;
    differences.push(...loop.differences);
  } else notVisited.add(CONDITIONS_SUMMARY);
  return { checked, differences, notVisited: [...notVisited] };
}

/** One line per difference: the answer path, the page and field, what was expected and what is there. */
export function describeDifference(d: Difference): string {
  const shown = (v: FieldValue | undefined) => (v === undefined ? "(nothing)" : JSON.stringify(v));
  return `${d.path}: ${d.page} field "${d.field}" expected ${shown(d.value)}, recorded ${shown(d.recorded)}`;
}

