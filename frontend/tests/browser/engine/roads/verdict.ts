// What the form holds, by the sandbox's record, against what the claimant has: the fields the engine
// fills (by the claim comparison the command line uses), the conditions and professionals item by
// item, each known by what identifies it (a condition by its name and start, a professional by name
// and profession), and the uploads by their bytes' SHA-256. Each difference carries the words a pause
// could name it by.
import type { RecordedClaim } from "../../../../../devstack/claim-service/test-support/index.mjs";
import { sha256, type EvidenceFixture } from "../../../../../devstack/claim-service/test-support/evidence-files.mjs";
import { compareClaim, describeDifference, expectedItemFields, LOOP_PAGES, type FieldValue } from "../../../../scripts/claim-compare";
import { ELIGIBILITY_WIZARD, PIP_FORM_MAP } from "../../../../formmap";
import type { AnswerObject } from "../../../../engine/types";

export interface Gap {
  /** The difference in one line: where, what the claimant has, what the form holds. */
  line: string;
  /** Words that name it: any of them in a pause's text counts as naming it. */
  names: string[];
}

const MAP = [...ELIGIBILITY_WIZARD, ...PIP_FORM_MAP];
const WHAT_TO_UPLOAD = "/health-information/submit-application/what-to-upload";
const CONDITIONS_SUMMARY = "/health-information/your-health/check-your-conditions";
const PROFESSIONALS_QUESTIONS = ["/registration/about-your-health-your-health-care-professionals", "/health-information/health-professionals/health-care-professionals"];
const shown = (v: FieldValue | undefined) => (v === undefined ? "(nothing)" : JSON.stringify(v));
const texts = (v: FieldValue | undefined): string[] => (v === undefined ? [] : [v].flat());

/** A value names a difference only when it is more than a short code ("yes", "no", an option's value). */
function valueNames(v: FieldValue | undefined): string[] {
  return texts(v)
    .map((t) => t.replace(/\r\n/g, "\n").trim())
    .filter((t) => t.length >= 4)
    .flatMap((t) => (t.length > 40 ? [t, t.slice(0, 40)] : [t]));
}

function same(a: FieldValue | undefined, b: FieldValue | undefined): boolean {
  const norm = (v: FieldValue | undefined) => JSON.stringify(texts(v).map((t) => t.replace(/\r\n/g, "\n")).sort());
  return norm(a) === norm(b);
}

interface Item {
  id: string;
  /** What identifies the item, and its name for a pause. */
  key: string;
  name: string;
  pages: Map<string, Record<string, FieldValue>>;
}

/** The items the sandbox recorded on a loop's pages, in the order they were added. */
function recordedItems(recorded: RecordedClaim, pages: readonly string[], identify: (values: Record<string, FieldValue>) => [string, string]): Item[] {
  const items: Item[] = [];
  const byId = new Map<string, Item>();
  let anonymous = 0;
  for (const page of pages) {
    for (const visit of recorded.visits[page.replace("<id>", ":id")] ?? []) {
      const id = visit.id ?? `registration-${anonymous++}`;
      let item = byId.get(id);
      if (!item) {
        item = { id, key: "", name: "", pages: new Map() };
        items.push(item);
        byId.set(id, item);
      }
      item.pages.set(page, visit.values);
      if (page === pages[0]) [item.key, item.name] = identify(visit.values);
    }
  }
  return items;
}

function loopGaps(what: string, expected: Item[], recorded: Item[]): Gap[] {
  const gaps: Gap[] = [];
  const left = [...recorded];
  for (const item of expected) {
    const i = left.findIndex((r) => r.key === item.key);
    if (i < 0) {
      gaps.push({ line: `${what} "${item.name}": on the claimant's answers, not on the form`, names: [item.name] });
      continue;
    }
    const [got] = left.splice(i, 1);
    for (const [page, fields] of item.pages) {
      // An item given on the other page of a choice (registration or health information) is compared where it was given.
      const values = got.pages.get(page);
      if (!values) continue;
      for (const [field, value] of Object.entries(fields)) {
        if (!same(values[field], value)) {
          gaps.push({ line: `${what} "${item.name}": ${page} field "${field}" is ${shown(value)} in the answers, ${shown(values[field])} on the form`, names: [item.name] });
        }
      }
    }
  }
  for (const extra of left) gaps.push({ line: `${what} "${extra.name}": on the form, not among the claimant's answers`, names: [extra.name] });
  return gaps;
}

function expectedItems(answers: AnswerObject, loop: "conditions" | "professionals", pages: readonly string[], identify: (values: Record<string, FieldValue>) => [string, string]): Item[] {
  const perPage = pages.map((p) => expectedItemFields(answers, loop, p));
  return (perPage[0] ?? []).map((first, i) => {
    const [key, name] = identify(Object.fromEntries(first));
    return { id: String(i), key, name, pages: new Map(pages.map((p, j) => [p, Object.fromEntries(perPage[j][i] ?? [])])) };
  });
}

const str = (v: FieldValue | undefined) => texts(v).join(" ").trim();
const conditionKey = (v: Record<string, FieldValue>): [string, string] => [`${str(v.conditionName)}|${str(v.approximateStartDate)}`, str(v.conditionName)];
const professionalKey = (v: Record<string, FieldValue>): [string, string] => [`${str(v.name)}|${str(v.profession)}`, str(v.name)];

/** Every difference between the sandbox's record and what the claimant has. */
export function gapsOf(recorded: RecordedClaim, answers: AnswerObject, files: EvidenceFixture[]): Gap[] {
  const gaps: Gap[] = [];
  const fileNames = new Set<string>();

  // The uploads, by name and digest.
  const left = [...recorded.uploads];
  const missing: EvidenceFixture[] = [];
  for (const f of files) {
    const i = left.findIndex((u) => u.name === f.name && u.sha256 === sha256(f.bytes));
    if (i >= 0) left.splice(i, 1);
    else missing.push(f);
  }
  for (const f of missing) {
    fileNames.add(f.name);
    const i = left.findIndex((u) => u.name === f.name);
    if (i >= 0) {
      left.splice(i, 1);
      gaps.push({ line: `evidence "${f.name}": the form holds other bytes under that name`, names: [f.name] });
    } else gaps.push({ line: `evidence "${f.name}": not on the form`, names: [f.name] });
  }
  for (const u of left) {
    fileNames.add(u.name);
    const twice = files.some((f) => f.name === u.name);
    gaps.push({ line: `evidence "${u.name}": on the form ${twice ? "more than once" : "but not among the claimant's files"}`, names: [u.name] });
  }

  // The fields of the simple pages, by the claim comparison; the loops by identity below.
  const loopPaths = /^(conditions_medication_treatment\.conditions: condition|health_professionals: professional|conditions: one more|health professionals: one more)/;
  for (const d of compareClaim(recorded, answers).differences) {
    if (loopPaths.test(d.path)) continue;
    const entry = MAP.find((e) => e.url === d.page && (e.field === d.field || e.field === undefined));
    const names = [entry?.question, entry?.page, ...valueNames(d.value), ...valueNames(d.recorded)].filter((n): n is string => Boolean(n));
    // Whether to upload follows from the files: naming a file that differs names it too.
    if (d.page === WHAT_TO_UPLOAD) names.push(...fileNames, ...recorded.uploads.map((u) => u.name));
    gaps.push({ line: describeDifference(d), names });
  }
  // The loops where the claim's road reached them.
  if (recorded.answers[CONDITIONS_SUMMARY] || (recorded.visits[LOOP_PAGES.conditions[0].replace("<id>", ":id")] ?? []).length > 0) {
    gaps.push(...loopGaps("condition", expectedItems(answers, "conditions", LOOP_PAGES.conditions, conditionKey), recordedItems(recorded, LOOP_PAGES.conditions, conditionKey)));
  }
  if (PROFESSIONALS_QUESTIONS.some((q) => recorded.answers[q])) {
    const pages = [LOOP_PAGES.registrationProfessional, LOOP_PAGES.professional];
    const onForm = pages.flatMap((p) => recordedItems(recorded, [p], professionalKey));
    gaps.push(...loopGaps("professional", expectedItems(answers, "professionals", pages, professionalKey), onForm));
  }
  return gaps;
}

const normal = (t: string) => t.replace(/[’‘]/g, "'").replace(/[“”]/g, '"').replace(/\s+/g, " ").toLowerCase();

/** The differences a pause's text does not name. */
export function unnamed(gaps: Gap[], text: string): Gap[] {
  const said = normal(text);
  return gaps.filter((g) => !g.names.some((n) => said.includes(normal(n))));
}
