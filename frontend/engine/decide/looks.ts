// Reading a look: a look is a page's report, so every member is checked, never trusted.
import type { Look, SummaryRow, TaskRow } from "../types";
import { answerText, isRecord } from "./answers";
import type { FieldValue } from "./record";

/** The texts of a look's list. */
export function stringsOf(list: unknown): string[] {
  return Array.isArray(list) ? list.filter((item): item is string => typeof item === "string") : [];
}

/** The look's task rows, each with a text name and status and a text or null link. */
export function taskRowsOf(look: Look): TaskRow[] {
  if (!Array.isArray(look.taskRows)) return [];
  return look.taskRows.filter((row): row is TaskRow => isRecord(row)).map((row) => ({
    name: typeof row.name === "string" ? row.name : answerText(row.name),
    href: typeof row.href === "string" ? row.href : null,
    status: typeof row.status === "string" ? row.status : answerText(row.status),
  }));
}

/**
 * What a look says of trouble at the form's service, or null: its own "problem with the service" page
 * (no status), or any page that came with a server error status, such as a gateway's 502 or 503 page.
 */
export function serviceTrouble(look: Look): { status?: number } | null {
  const title = typeof look?.title === "string" ? look.title : "";
  if (title.toLowerCase().includes("problem with the service")) return {};
  const status = look?.status;
  return typeof status === "number" && status >= 500 ? { status } : null;
}

/** The look's summary rows; null when the look does not report them (an older page script). */
export function summaryRowsOf(look: Look): SummaryRow[] | null {
  if (!Array.isArray(look.summaryRows)) return null;
  return look.summaryRows.filter(isRecord).map((row) => ({
    key: typeof row.key === "string" ? row.key : "",
    value: typeof row.value === "string" ? row.value : "",
    actions: Array.isArray(row.actions)
      ? row.actions.filter(isRecord).map((a) => ({ text: typeof a.text === "string" ? a.text : "", href: typeof a.href === "string" ? a.href : "" }))
      : [],
  }));
}

/** What the look's form controls hold, by name; an empty record when it does not report them. */
export function controlsOf(look: Look): Record<string, FieldValue> {
  const controls = isRecord(look.controls) ? look.controls : {};
  const out: Record<string, FieldValue> = {};
  for (const [name, value] of Object.entries(controls)) {
    if (typeof value === "string") out[name] = value;
    else if (Array.isArray(value)) out[name] = value.filter((v): v is string => typeof v === "string");
  }
  return out;
}

/** The link of a row's action whose text begins with the word given ("Change", "Remove"), if any. */
export function actionLink(row: SummaryRow, word: string): string | undefined {
  const wanted = word.toLowerCase();
  return row.actions.find((a) => a.href !== "" && a.text.toLowerCase().split(" ")[0] === wanted)?.href;
}

/** The path of an address or of a link (absolute, or relative to the origin), without query or fragment. */
export function pathOf(href: string, origin: string): string | null {
  try {
    const url = new URL(href, origin + "/");
    return url.origin === new URL(origin).origin ? url.pathname : null;
  } catch {
    return null;
  }
}
