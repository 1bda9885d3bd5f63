// Task-list progress as the form screen shows it.
import type { Progress, TaskRow } from "./types";

export const EMPTY_PROGRESS: Progress = Object.freeze({ completed: 0, total: 0, percent: 0, sections: [] as never[] }) as Progress;

/** The submit row, by the engine's rule: its link leads under "submit-application" or its name says "submit". */
export function isSubmitRow(row: TaskRow): boolean {
  return (row.href ?? "").includes("submit-application") || row.name.toLowerCase().includes("submit");
}

/**
 * The progress of a look's task rows: rows with a status are sections, except the submit row (sent
 * from the declaration, not filled in); a status of "completed" in any letter case counts as done,
 * and the share stays at 99 until the run itself is done. Null when no row is a section (the caller
 * keeps what it had).
 */
export function progressFromTaskRows(taskRows: readonly TaskRow[]): Progress | null {
  const kept = taskRows.filter((r) => r.status.trim() !== "" && !isSubmitRow(r));
  if (kept.length === 0) return null;
  const completed = kept.filter((r) => r.status.trim().toLowerCase() === "completed").length;
  const total = kept.length;
  const percent = Math.min(99, Math.round((completed / total) * 100));
  return { completed, total, percent, sections: kept.map((r) => ({ name: r.name, status: r.status.trim() })) };
}
