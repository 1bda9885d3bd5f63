// The conditions and health professionals of the answers, and how an item on the form is told to be
// one of them: by what identifies it, not by a name alone. A condition is known by its name and its
// start, a professional by name and profession: two professionals of one name (a GP and a consultant)
// are two items.
import type { AnswerObject } from "../types";
import { answerAt, answerText, isRecord, normalisedText, type AnswerRecord } from "./answers";

export interface Condition {
  name: string;
  start?: unknown;
  about?: unknown;
}

/** The conditions of the answers: a text item is a name; a record gives its name, start and description. */
export function answerConditions(answers: AnswerObject): Condition[] {
  const list = answerAt(answers, "conditions_medication_treatment.conditions");
  if (!Array.isArray(list)) return [];
  const present = (a: unknown, b: unknown) => (a !== undefined && a !== null && a !== "" ? a : b);
  const conditions: Condition[] = [];
  for (const item of list) {
    if (isRecord(item)) {
      const name = answerText(item.name) || answerText(item.condition_name);
      if (name) conditions.push({ name, start: present(item.approximate_start_date, item.start_date), about: present(item.about, item.description) });
    } else {
      const name = answerText(item);
      if (name) conditions.push({ name });
    }
  }
  return conditions;
}

/** The main professional followed by the further ones, each a record with a name. */
export function answerProfessionals(answers: AnswerObject): AnswerRecord[] {
  const main = answerAt(answers, "health_professionals.main");
  const further = answerAt(answers, "health_professionals.further");
  const all = [main, ...(Array.isArray(further) ? further : [])];
  return all.filter((p): p is AnswerRecord => isRecord(p) && answerText(p.name) !== "");
}

export type ItemKind = "condition" | "professional";

/**
 * What identifies an item: its name and its second mark (a condition's start, a professional's
 * profession), compared as normalised texts. A form that shows names only gives no second mark.
 */
export interface Identity {
  name: string;
  second?: string;
}

export function identityOf(name: unknown, second?: unknown): Identity {
  return second === undefined ? { name: normalisedText(name) } : { name: normalisedText(name), second: normalisedText(second) };
}

export const conditionIdentity = (c: Condition): Identity => identityOf(c.name, answerText(c.start));
export const professionalIdentity = (p: AnswerRecord): Identity => identityOf(p.name, answerText(p.job_title));

/** The key of an item among the record's sections: its kind and identity. */
export function itemKey(kind: ItemKind, id: Identity): string {
  return `${kind}:${id.name}|${id.second ?? ""}`;
}

export interface Pairing<A, F> {
  pairs: { answer: A; form: F }[];
  /** Items of the answers the form does not hold. */
  missing: A[];
  /** Items on the form that none of the answers' items is. */
  extra: F[];
}

/**
 * Pairs the form's items with the answers', each used once, in order: first those whose whole identity
 * is the same (a form item without a second mark by name alone), then, of those left, an item with a
 * name that only one item left on each side has (its second mark corrected since).
 */
export function pairItems<A, F>(answers: readonly A[], form: readonly F[], idA: (a: A) => Identity, idF: (f: F) => Identity): Pairing<A, F> {
  const pairs: { answer: A; form: F }[] = [];
  const leftA = [...answers];
  const leftF = [...form];
  const take = (match: (a: Identity, f: Identity) => boolean) => {
    for (let i = 0; i < leftA.length; ) {
      const a = idA(leftA[i]);
      const j = leftF.findIndex((f) => match(a, idF(f)));
      if (j < 0) {
        i++;
        continue;
      }
      pairs.push({ answer: leftA[i], form: leftF[j] });
      leftA.splice(i, 1);
      leftF.splice(j, 1);
    }
  };
  take((a, f) => a.name === f.name && (f.second === undefined || a.second === f.second));
  const only = <T>(list: readonly T[], id: (t: T) => Identity, name: string) => list.filter((t) => id(t).name === name).length === 1;
  take((a, f) => a.name === f.name && only(leftA, idA, a.name) && only(leftF, idF, f.name));
  return { pairs, missing: leftA, extra: leftF };
}
