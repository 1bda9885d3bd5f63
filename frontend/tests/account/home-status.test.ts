import { describe, expect, it } from "vitest";
import { cardButton, cardSubtitle, greeting, headerLine, homeStatus, percentDone } from "../../home/home-status";
import type { PipStatus } from "../../journey/pip-status";

const at = (h: number, m: number) => new Date(2026, 0, 5, h, m);
const progress = (completed: unknown, total: unknown) => ({ stage: "in_progress", completed, total }) as unknown as PipStatus;

describe("greeting", () => {
  it.each([
    [0, 30, "Good morning"],
    [11, 59, "Good morning"],
    [12, 0, "Good afternoon"],
    [17, 59, "Good afternoon"],
    [18, 0, "Good evening"],
    [23, 59, "Good evening"],
  ])("%i:%i → %s", (h, m, text) => {
    expect(greeting(at(h, m))).toBe(text);
  });
});

describe("percentDone", () => {
  it.each<[string, PipStatus, number]>([
    ["1 of 3", progress(1, 3), 33],
    ["2 of 3", progress(2, 3), 67],
    ["1 of 8 (a half rounds up)", progress(1, 8), 13],
    ["0 of 0", progress(0, 0), 0],
    ["counts missing", { stage: "in_progress" } as PipStatus, 0],
    ["counts that are not numbers", progress("3", null), 0],
    ["completed above total", progress(15, 12), 100],
    ["a negative count", progress(-2, 12), 0],
    ["another stage with counts", { stage: "ready", completed: 3, total: 4 } as PipStatus, 0],
  ])("%s", (_name, status, percent) => {
    expect(percentDone(status)).toBe(percent);
  });
});

describe("texts by stage", () => {
  it.each<[PipStatus, string, string, string]>([
    [{ stage: "loading" }, "Checking your claim…", "Checking your claim…", "Please wait…"],
    [{ stage: "signed_out" }, "Sign in to pick up your claim.", "Sign in to see your claim", "Sign in"],
    [{ stage: "failed", message: "x" }, "We couldn’t reach Quillory just now.", "We couldn’t check your claim", "Try again"],
    [{ stage: "not_registered" }, "First, register your claim with the DWP.", "Register with the DWP first", "Register my claim"],
    [{ stage: "not_started" }, "Let’s get your PIP claim started.", "Not started yet", "Start PIP claim"],
    [progress(3, 12), "Your PIP application is 25% done.", "Personal Independence Payment", "Continue my claim"],
    [progress(undefined, undefined), "Your PIP application is 0% done.", "Personal Independence Payment", "Continue my claim"],
    [{ stage: "ready" }, "Your answers are ready for the form.", "Your answers are ready", "Fill in my form"],
  ])("%j", (status, header, subtitle, button) => {
    expect([headerLine(status), cardSubtitle(status), cardButton(status)]).toEqual([header, subtitle, button]);
  });

  // With a claim begun on the form, answers that are ready have gone on to it: only that stage reads otherwise.
  it.each<[PipStatus, string, string, string]>([
    [{ stage: "ready" }, "Your form is part-way filled in.", "Your form is begun", "Carry on with my form"],
    [progress(3, 12), "Your PIP application is 25% done.", "Personal Independence Payment", "Continue my claim"],
    [{ stage: "signed_out" }, "Sign in to pick up your claim.", "Sign in to see your claim", "Sign in"],
  ])("a claim begun on the form: %j", (status, header, subtitle, button) => {
    expect([headerLine(status, true), cardSubtitle(status, true), cardButton(status, true)]).toEqual([header, subtitle, button]);
  });

  it("reads a stage it does not know as a failed check", () => {
    const odd = { stage: "submitted" } as unknown as PipStatus;
    expect(homeStatus(odd)).toEqual({ stage: "failed", message: "We couldn't check your claim" });
    expect(headerLine(odd)).toBe("We couldn’t reach Quillory just now.");
    expect(cardButton(odd)).toBe("Try again");
  });

  it("shows missing counts as 0 of 0", () => {
    expect(homeStatus({ stage: "in_progress" } as PipStatus)).toEqual({ stage: "in_progress", completed: 0, total: 0 });
  });
});
