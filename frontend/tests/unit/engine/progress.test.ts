import { describe, expect, test } from "vitest";
import { EMPTY_PROGRESS, progressFromTaskRows } from "../../../engine/progress";
import type { TaskRow } from "../../../engine/types";

const row = (status: string, name = "Section"): TaskRow => ({ name, href: "/x", status });
const rows = (done: number, of: number) => Array.from({ length: of }, (_, i) => row(i < done ? "Completed" : "Not started"));

describe("progress from task rows", () => {
  test.each([
    ["mixed case and blanks, an empty status left out", [row("Completed"), row("completed "), row("In progress"), row("")], [2, 3, 67]],
    ["one of eight rounds 12.5 upwards", rows(1, 8), [1, 8, 13]],
    ["all done stays at 99 until the run is done", rows(8, 8), [8, 8, 99]],
    ["none done", rows(0, 3), [0, 3, 0]],
    ["a status of blanks is no section", [row("   "), row("Completed")], [1, 1, 99]],
    ["upper case counts as completed", [row("COMPLETED"), row("Cannot start yet")], [1, 2, 50]],
    ["the submit row, by its link, is no section", [row("Completed"), { name: "Check and send", href: "/health-information/submit-application/upload", status: "Not started" }], [1, 1, 99]],
    ["the submit row, by its name, is no section", [row("Completed"), row("In progress"), row("Not started", "Submit application")], [1, 2, 50]],
  ])("%s", (_what, taskRows, [completed, total, percent]) => {
    expect(progressFromTaskRows(taskRows)).toMatchObject({ completed, total, percent });
  });

  test.each([[[]], [[row(""), row("  \n ")]], [[row("Not started", "Submit your claim")]]])("rows without a section give null", (taskRows) => {
    expect(progressFromTaskRows(taskRows)).toBeNull();
  });

  test("sections keep the page's names and order; only the status is trimmed", () => {
    const p = progressFromTaskRows([row(" In progress ", "  About  you "), row("", "Skipped"), row("Completed\n", "Your health")]);
    expect(p?.sections).toEqual([
      { name: "  About  you ", status: "In progress" },
      { name: "Your health", status: "Completed" },
    ]);
    expect(Object.keys(p!)).toEqual(["completed", "total", "percent", "sections"]);
  });

  test("the empty progress", () => {
    expect(EMPTY_PROGRESS).toEqual({ completed: 0, total: 0, percent: 0, sections: [] });
  });
});
