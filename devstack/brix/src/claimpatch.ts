// Setting a claim's state directly, for tests that need to start at a given point of the journey.
import { answersFixture, findPractice, isAnswerFixtureName } from "./fixtures";
import { HttpError, isObject, type Json } from "./http";
import { STAGES, newId, type Claim, type Stage } from "./store";

const bad = (message: string): never => {
  throw new HttpError(400, message);
};

function count(value: Json, key: string): number {
  if (typeof value !== "number" || !Number.isInteger(value) || value < 0) bad(`"${key}" must be a whole number of 0 or more`);
  return value as number;
}

function date(value: Json, key: string): string | null {
  if (value === null) return null;
  if (typeof value !== "string" || Number.isNaN(Date.parse(value))) bad(`"${key}" must be a date-time text or null`);
  return new Date(value as string).toISOString();
}

/**
 * The answers a test asks for: a fixture by name, or any answer object given whole (kept as sent, so a
 * test can fill the form with answers of its own).
 */
export function answersFrom(value: Json | undefined): Json {
  if (isAnswerFixtureName(value)) return answersFixture(value);
  if (isObject(value)) return JSON.parse(JSON.stringify(value)) as Json;
  return bad('"answers" must be "complete", "sparse", "loops", an answer object or null');
}

/**
 * Applies the given members to a claim: stage, completed, total, dwpRegisteredAt, lastCallAt,
 * niNumber, gp ({odsCode, gpName, lastSpokeToThem} or a whole saved GP, or null), adjustments,
 * answers (a fixture name, a whole answer object, or null). The result must make sense: counts within the total, and a
 * total above 0 while the call is in progress.
 */
export function applyClaimPatch(claim: Claim, patch: Json | undefined): void {
  if (!isObject(patch)) return bad("The claim must be a JSON object");
  const next: Claim = { ...claim };
  for (const [key, value] of Object.entries(patch)) {
    switch (key) {
      case "stage":
        if (!STAGES.includes(value as Stage)) bad(`"stage" must be one of ${STAGES.join(", ")}`);
        next.stage = value as Stage;
        break;
      case "completed": next.completed = count(value, key); break;
      case "total": next.total = count(value, key); break;
      case "dwpRegisteredAt": next.dwpRegisteredAt = date(value, key); break;
      case "lastCallAt": next.lastCallAt = date(value, key); break;
      case "niNumber":
        if (value !== null && typeof value !== "string") bad('"niNumber" must be a text or null');
        next.niNumber = value as string | null;
        break;
      case "gp": {
        if (value === null) { next.gp = null; break; }
        if (!isObject(value)) return bad('"gp" must be an object or null');
        const practice = typeof value.odsCode === "string" ? findPractice(value.odsCode) : undefined;
        const pick = (k: string, fallback = ""): string => (typeof value[k] === "string" ? (value[k] as string) : fallback);
        if (value.odsCode !== undefined && !practice) bad('"gp.odsCode" is not a practice of the fixture');
        next.gp = {
          gpName: pick("gpName"),
          surgery: pick("surgery", practice?.surgery ?? ""),
          postcode: pick("postcode", practice?.postcode ?? ""),
          phone: pick("phone", practice?.phone ?? ""),
          lastSpokeToThem: pick("lastSpokeToThem", "Last month"),
        };
        break;
      }
      case "adjustments":
        if (value === null) { next.adjustments = null; break; }
        if (!isObject(value) || typeof value.needed !== "boolean" || typeof (value.details ?? "") !== "string") {
          bad('"adjustments" must be null or {"needed": boolean, "details": text}');
        }
        next.adjustments = { needed: (value as { needed: boolean }).needed, details: ((value as { details?: string }).details ?? "") };
        break;
      case "answers":
        if (value === null) { next.answers = null; next.answerObjectId = null; break; }
        next.answers = answersFrom(value);
        next.answerObjectId = newId();
        break;
      default:
        bad(`Unknown claim member "${key}"`);
    }
  }
  if (next.completed > next.total) bad('"completed" cannot be above "total"');
  if (next.stage === "in_progress" && next.total === 0) bad('"total" must be above 0 while the call is in progress');
  if (next.stage !== "in_progress" || patch.stage !== undefined) next.ringingUntil = 0;
  Object.assign(claim, next);
}
