// What this computer keeps of one claim of one account: the files this app put on the form, what each
// section was filled from, and what the first part held when it was sent. The engine reads and adds to
// it as it goes; the run controller keeps it on disk.
import { isRecord } from "./answers";

/** A file this app put on an upload page: its name, size and SHA-256 as sent. */
export interface FileOnForm {
  name: string;
  size: number | null;
  sha256: string | null;
  /**
   * "sending" from the moment the app put it on an upload page until the form's answer is seen; "sent"
   * once the form answered with its list of uploaded files and that list showed it.
   */
  state: "sending" | "sent";
}

export type FieldValue = string | string[];

export interface ClaimRecord {
  /** When this app began the claim, an ISO 8601 time. */
  begun: string;
  files: FileOnForm[];
  /** By section (and by condition or professional), a digest of the answers it was last filled from. */
  sections: Record<string, string>;
  /** What the first part held when it was sent, by page path and field name, read from its pages; null until read. */
  firstPart: Record<string, Record<string, FieldValue>> | null;
  /** The sections Completed on the form's task list, of how many, when a run last read it; absent before any. */
  progress?: { completed: number; total: number };
  /** The path of the page of the form a run last read; absent before any. */
  lastPage?: string;
}

export function emptyRecord(now: Date = new Date()): ClaimRecord {
  return { begun: now.toISOString(), files: [], sections: {}, firstPart: null };
}

const isCount = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 0;
const isFieldValue = (v: unknown): v is FieldValue => typeof v === "string" || (Array.isArray(v) && v.every((x) => typeof x === "string"));

/** A stored record read back; anything that is not one in every part counts as none. */
export function parseRecord(value: unknown): ClaimRecord | null {
  if (!isRecord(value) || typeof value.begun !== "string" || !Array.isArray(value.files) || !isRecord(value.sections)) return null;
  const files: FileOnForm[] = [];
  for (const f of value.files) {
    if (!isRecord(f) || typeof f.name !== "string" || (f.state !== "sending" && f.state !== "sent")) return null;
    const size = typeof f.size === "number" ? f.size : null;
    const sha256 = typeof f.sha256 === "string" ? f.sha256 : null;
    files.push({ name: f.name, size, sha256, state: f.state });
  }
  const sections: Record<string, string> = {};
  for (const [k, v] of Object.entries(value.sections)) if (typeof v === "string") sections[k] = v;
  let firstPart: ClaimRecord["firstPart"] = null;
  if (isRecord(value.firstPart)) {
    firstPart = {};
    for (const [page, fields] of Object.entries(value.firstPart)) {
      if (!isRecord(fields)) return null;
      firstPart[page] = Object.fromEntries(Object.entries(fields).filter(([, v]) => isFieldValue(v))) as Record<string, FieldValue>;
    }
  }
  const record: ClaimRecord = { begun: value.begun, files, sections, firstPart };
  const progress = value.progress;
  if (isRecord(progress) && isCount(progress.completed) && isCount(progress.total) && progress.completed <= progress.total) {
    record.progress = { completed: progress.completed, total: progress.total };
  }
  if (typeof value.lastPage === "string" && value.lastPage.startsWith("/")) record.lastPage = value.lastPage;
  return record;
}

/**
 * A short digest of a value's JSON text, for telling whether the answers something was filled from have
 * changed: two 32-bit mixes of the text, written in hexadecimal.
 */
export function digest(value: unknown): string {
  const text = JSON.stringify(value ?? null);
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (h2 >>> 0).toString(16).padStart(8, "0") + (h1 >>> 0).toString(16).padStart(8, "0") + text.length.toString(16);
}
