// Task-list progress as the form screen shows it.
import type { Progress, TaskRow } from "./types";

export const EMPTY_PROGRESS: Progress = Object.freeze({ completed: 0, total: 0, percent: 0, sections: [] as never[] }) as Progress;

/**
 * The progress of a look's task rows: rows with a status are sections, a status of "completed" in any
 * letter case counts as done, and the share stays at 99 until the run itself is done. Null when no row
 * has a status (the caller keeps what it had).
 */
export function progressFromTaskRows(taskRows: readonly TaskRow[]): Progress | null {
  const kept = taskRows.filter((r) => r.status.trim() !== "");
  if (kept.length === 0) return null;
  const completed = kept.filter((r) => r.status.trim().toLowerCase() === "completed").length;
  const total = kept.length;
  const percent = Math.min(99, Math.round((completed / total) * 100));
  return { completed, total, percent, sections: kept.map((r) => ({ name: r.name, status: r.status.trim() })) };
}
