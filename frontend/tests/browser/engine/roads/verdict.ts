// What the form holds, by the sandbox's record, against what the claimant has: the fields, conditions
// and professionals by the claim comparison (the rule the command line and the engine's read-back
// share), and the uploads by their bytes' SHA-256. Each difference carries the words a pause could name
// it by: the answer's path, the question or page, either value where it is more than a short code, the
// item's name, the file's name.
import type { RecordedClaim } from "../../../../../devstack/claim-service/test-support/index.mjs";
import { sha256, type EvidenceFixture } from "../../../../../devstack/claim-service/test-support/evidence-files.mjs";
import { compareClaim, describeDifference, type FieldValue } from "../../../../scripts/claim-compare";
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
const texts = (v: FieldValue | undefined): string[] => (v === undefined ? [] : [v].flat());

/** A value names a difference only when it is more than a short code ("yes", "no", an option's value). */
function valueNames(v: FieldValue | undefined): string[] {
  return texts(v)
    .map((t) => t.replace(/\r\n/g, "\n").trim())
    .filter((t) => t.length >= 4)
    .flatMap((t) => (t.length > 40 ? [t, t.slice(0, 40)] : [t]));
}

/**
 * The name of the condition or professional a difference is about: the answers' item named in its
 * path (`… condition 2 ("Fibromyalgia")`), or the form's item it found more of (its fields, as JSON).
 */
function itemNames(path: string, recorded: FieldValue | undefined): string[] {
  const named = /\("(.*)"\)$/.exec(path);
  if (named) return [named[1]];
  if (!path.endsWith("one more than the answers give") || typeof recorded !== "string") return [];
  try {
    const fields = JSON.parse(recorded) as Record<string, FieldValue>;
    return texts(fields.conditionName ?? fields.name);
  } catch {
    return [];
  }
}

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

  // The fields, and the conditions and professionals item by item, by the claim comparison.
  for (const d of compareClaim(recorded, answers).differences) {
    const entry = MAP.find((e) => e.url === d.page && (e.field === d.field || e.field === undefined));
    // The answer's own path names it too, where a pause gives it.
    const names = [d.path, entry?.question, entry?.page, ...valueNames(d.value), ...valueNames(d.recorded), ...itemNames(d.path, d.recorded)].filter((n): n is string => Boolean(n));
    // Whether to upload follows from the files: naming a file that differs names it too.
    if (d.page === WHAT_TO_UPLOAD) names.push(...fileNames, ...recorded.uploads.map((u) => u.name));
    gaps.push({ line: describeDifference(d), names });
  }
  return gaps;
}

const normal = (t: string) => t.replace(/[’‘]/g, "'").replace(/[“”]/g, '"').replace(/\s+/g, " ").toLowerCase();

/** The differences a pause's text does not name. */
export function unnamed(gaps: Gap[], text: string): Gap[] {
  const said = normal(text);
  return gaps.filter((g) => !g.names.some((n) => said.includes(normal(n))));
}
