// Reading the claimant's answer object: dotted paths, the text form of a value, yes/no answers.
import type { AnswerObject } from "../types";

export type AnswerRecord = Record<string, unknown>;

export function isRecord(value: unknown): value is AnswerRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The value at a dotted path; a missing or null member at any step gives undefined. */
export function answerAt(answers: AnswerObject | unknown, path: string): unknown {
  let node: unknown = answers;
  for (const name of path.split(".")) {
    if (!isRecord(node) && !Array.isArray(node)) return undefined;
    if (!Object.prototype.hasOwnProperty.call(node, name)) return undefined;
    node = (node as AnswerRecord)[name];
    if (node === null || node === undefined) return undefined;
  }
  return node;
}

/**
 * The text form of an answer: a list gives its non-empty items joined by ", ", nothing gives "",
 * anything else its text, trimmed. A record has no text form and gives "": the handlers that read
 * a text check for records first, so "[object Object]" never reaches a form.
 */
export function answerText(value: unknown): string {
  if (value === undefined || value === null) return "";
  if (Array.isArray(value)) {
    return value
      .map((item) => answerText(item))
      .filter((item) => item !== "")
      .join(", ");
  }
  if (isRecord(value)) return "";
  if (typeof value === "symbol" || typeof value === "function") return "";
  return String(value).trim();
}

/** True when an answer holds a record, or a list with a record in it, where a text is wanted. */
export function holdsRecord(value: unknown): boolean {
  if (isRecord(value)) return true;
  return Array.isArray(value) && value.some(holdsRecord);
}

/**
 * A file name as the claim form keeps and lists it: trimmed, in Unicode's composed form (NFC), so a
 * name typed or stored either way is one name. Letter case and inner spaces are kept.
 */
export function composedName(name: string): string {
  return name.normalize("NFC").trim();
}

/** Lower case, every run of white space one space: the form in which names are compared. */
export function normalisedText(value: unknown): string {
  return answerText(value).toLowerCase().replace(/\s+/g, " ");
}

/**
 * "yes" or "no" for a yes/no answer: the booleans, or the texts yes, no, true and false in any
 * letter case; undefined for anything else.
 */
export function yesNoAnswer(value: unknown): "yes" | "no" | undefined {
  if (value === true) return "yes";
  if (value === false) return "no";
  if (typeof value !== "string") return undefined;
  const text = value.trim().toLowerCase();
  if (text === "yes" || text === "true") return "yes";
  if (text === "no" || text === "false") return "no";
  return undefined;
}
