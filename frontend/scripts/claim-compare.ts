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
}

/** A recorded loop item: the page it was given on and its fields, in the order the items were added. */
interface RecordedItem {
  pages: Map<string, Record<string, FieldValue>>;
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

/**
 * Compares a loop item by item, in order: every field of every page of each item, and no item more or
 * fewer than the engine adds. `pages` are the loop's pages; an item given on one page of a choice
 * (registration or health information) is compared on that page.
 */
function compareLoop(recorded: RecordedItem[], expected: LoopItem[], pagesOfItem: (item: RecordedItem) => string[], what: string): { checked: number; differences: Difference[] } {
  const differences: Difference[] = [];
  let checked = 0;
  expected.forEach((item, i) => {
    const got = recorded[i];
    if (!got) {
      differences.push({ path: item.label, page: what, field: "(the item)", value: "(added)", recorded: undefined });
      return;
    }
    for (const page of pagesOfItem(got)) {
      const values = got.pages.get(page) ?? {};
      for (const [field, value] of item.fields(page)) {
        checked++;
        if (!sameValue(values[field], value)) differences.push({ path: item.label, page, field, value, recorded: values[field] });
      }
    }
  });
  for (const extra of recorded.slice(expected.length)) {
    const [page, values] = [...extra.pages][0];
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
  // The loops, item by item and in order, where the claim's road reached them.
  if (recorded.answers[REGISTRATION_PROFESSIONALS_QUESTION] || recorded.answers[PROFESSIONALS_QUESTION]) {
    const loop = compareLoop(recordedItems(recorded, [REGISTRATION_PROFESSIONAL, PROFESSIONAL]), professionalItems(answers), (item) => [...item.pages.keys()], "health professionals");
    checked += loop.checked;
    differences.push(...loop.differences);
  } else notVisited.add(REGISTRATION_PROFESSIONALS_QUESTION);
  if (recorded.answers[CONDITIONS_SUMMARY]) {
    const loop = compareLoop(recordedItems(recorded, CONDITION_PAGES), conditionItems(answers), () => CONDITION_PAGES, "conditions");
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

