import { describe, expect, it } from "vitest";
import type { RunState } from "../../engine/types";
import { checklistSteps, type ChecklistInput } from "../../journey/checklist";
import { spacedNiNumber } from "../../journey/claim-details";
import type { PipStatus } from "../../journey/pip-status";

const NONE = { niNumber: null, gpSaved: false, adjustmentsSaved: false, evidenceCount: 0, noEvidence: false };
const ALL = { niNumber: "QQ123456C", gpSaved: true, adjustmentsSaved: true, evidenceCount: 2, noEvidence: false };

type Row = [string, string, string, string?];
/** Each step as "state note" plus, for a locked step, its reason. */
function view(input: Partial<ChecklistInput> & { pipState: PipStatus }): Row[] {
  return checklistSteps({ ...NONE, runState: "idle", ...input }).map((s) =>
    s.lockedBecause ? [s.key, s.state, s.note, s.lockedBecause] : [s.key, s.state, s.note],
  );
}

describe("checklist steps", () => {
  it.each<[string, Partial<ChecklistInput> & { pipState: PipStatus }, Row[]]>([
    ["loading, nothing ready", { pipState: { stage: "loading" } }, [
      ["register", "current", "Checking…"],
      ["call", "locked", "0 of 4 ready", "Register with the DWP first."],
      ["form", "locked", "Locked", "Finish your call with Marlo first."],
    ]],
    ["loading, all four ready", { pipState: { stage: "loading" }, ...ALL }, [
      ["register", "current", "Checking…"],
      ["call", "locked", "Ready to call", "Register with the DWP first."],
      ["form", "locked", "Locked", "Finish your call with Marlo first."],
    ]],
    ["not registered with all four ready: locked but never \"Locked\"", { pipState: { stage: "not_registered" }, ...ALL }, [
      ["register", "current", "Ring them"],
      ["call", "locked", "Ready to call", "Register with the DWP first."],
      ["form", "locked", "Locked", "Finish your call with Marlo first."],
    ]],
    ["signed out reads as not registered", { pipState: { stage: "signed_out" } }, [
      ["register", "current", "Ring them"],
      ["call", "locked", "0 of 4 ready", "Register with the DWP first."],
      ["form", "locked", "Locked", "Finish your call with Marlo first."],
    ]],
    ["failed reads as not registered", { pipState: { stage: "failed", message: "x" } }, [
      ["register", "current", "Ring them"],
      ["call", "locked", "0 of 4 ready", "Register with the DWP first."],
      ["form", "locked", "Locked", "Finish your call with Marlo first."],
    ]],
    ["not started, number, GP and one file", { pipState: { stage: "not_started" }, niNumber: "QQ123456C", gpSaved: true, evidenceCount: 1 }, [
      ["register", "done", "Done"],
      ["call", "current", "3 of 4 ready"],
      ["form", "locked", "Locked", "Finish your call with Marlo first."],
    ]],
    ["not started, an empty saved number does not count", { pipState: { stage: "not_started" }, niNumber: "", adjustmentsSaved: true }, [
      ["register", "done", "Done"],
      ["call", "current", "1 of 4 ready"],
      ["form", "locked", "Locked", "Finish your call with Marlo first."],
    ]],
    ["not started, \"no evidence\" counts as ready", { pipState: { stage: "not_started" }, ...ALL, evidenceCount: 0, noEvidence: true }, [
      ["register", "done", "Done"],
      ["call", "current", "Ready to call"],
      ["form", "locked", "Locked", "Finish your call with Marlo first."],
    ]],
    ["in progress: the topics, whatever the items", { pipState: { stage: "in_progress", completed: 3, total: 12 } }, [
      ["register", "done", "Done"],
      ["call", "current", "3 of 12 topics"],
      ["form", "locked", "Locked", "Finish your call with Marlo first."],
    ]],
    ["ready, run idle", { pipState: { stage: "ready" } }, [
      ["register", "done", "Done"],
      ["call", "done", "Done"],
      ["form", "current", ""],
    ]],
    ["ready, run running", { pipState: { stage: "ready" }, runState: "running" }, [
      ["register", "done", "Done"],
      ["call", "done", "Done"],
      ["form", "current", "In progress"],
    ]],
    ["ready, run paused", { pipState: { stage: "ready" }, runState: "paused" }, [
      ["register", "done", "Done"],
      ["call", "done", "Done"],
      ["form", "current", "In progress"],
    ]],
    ["ready, run done", { pipState: { stage: "ready" }, runState: "done" }, [
      ["register", "done", "Done"],
      ["call", "done", "Done"],
      ["form", "done", "Submitted"],
    ]],
  ])("%s", (_what, input, expected) => {
    expect(view(input)).toEqual(expected);
  });

  const stages: PipStatus[] = [
    { stage: "loading" },
    { stage: "signed_out" },
    { stage: "failed", message: "x" },
    { stage: "not_registered" },
    { stage: "not_started" },
    { stage: "in_progress", completed: 0, total: 12 },
    { stage: "in_progress", completed: 12, total: 12 },
    { stage: "ready" },
  ];
  const items = [NONE, ALL, { ...NONE, niNumber: "QQ123456C", noEvidence: true }];
  const runs: RunState[] = ["idle", "running", "paused", "done"];

  it("in every combination, exactly one step is current unless all are done, and a locked step follows it", () => {
    for (const pipState of stages)
      for (const item of items)
        for (const runState of runs) {
          const steps = checklistSteps({ pipState, ...item, runState });
          const what = JSON.stringify({ pipState, item, runState });
          const states = steps.map((s) => s.state);
          const current = states.filter((s) => s === "current").length;
          expect(current, what).toBe(states.every((s) => s === "done") ? 0 : 1);
          const firstOpen = states.findIndex((s) => s !== "done");
          if (firstOpen >= 0) expect(states[firstOpen], what).toBe("current");
          expect(states.slice(0, Math.max(0, firstOpen)).every((s) => s === "done"), what).toBe(true);
          expect(steps.find((s) => s.key === "call")!.note, what).not.toBe("Locked");
        }
  });
});

describe("spacedNiNumber", () => {
  it.each([
    ["QQ123456C", "QQ 12 34 56 C"],
    ["qq123456c", "qq 12 34 56 c"],
    ["QQ 12 34 56 C", "QQ 12 34 56 C"],
    ["QQ12345C", "QQ12345C"],
    ["QQ1234567C", "QQ1234567C"],
    ["QQ12345XC", "QQ12345XC"],
    ["", ""],
  ])("%j gives %j", (text, expected) => {
    expect(spacedNiNumber(text)).toBe(expected);
  });
});
