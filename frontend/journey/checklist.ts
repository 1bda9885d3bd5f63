// The three-step checklist of the claim hub, worked out from the claim status, the call step's four
// preparation items and the filling run.
import type { RunState } from "../engine/types";
import type { PipStatus } from "./pip-status";

export type StepKey = "register" | "call" | "form";
export type StepState = "done" | "locked" | "todo" | "current";

export interface ChecklistStep {
  key: StepKey;
  name: string;
  state: StepState;
  note: string;
  lockedBecause: string;
}

export interface ChecklistInput {
  pipState: PipStatus;
  niNumber: string | null;
  gpSaved: boolean;
  adjustmentsSaved: boolean;
  evidenceCount: number;
  noEvidence: boolean;
  runState: RunState;
  /** This computer keeps a claim begun on the form for the account. */
  formBegun?: boolean;
}

const REGISTERED_STAGES = new Set(["not_started", "in_progress", "ready"]);

/** Whether the status is a registered back-end stage. */
export function isRegistered(pipState: PipStatus): boolean {
  return REGISTERED_STAGES.has(pipState.stage);
}

/** How many of the four preparation items are ready (0 to 4). */
export function readyItemCount(input: Pick<ChecklistInput, "niNumber" | "gpSaved" | "adjustmentsSaved" | "evidenceCount" | "noEvidence">): number {
  return [
    typeof input.niNumber === "string" && input.niNumber !== "",
    input.gpSaved,
    input.adjustmentsSaved,
    input.evidenceCount > 0 || input.noEvidence,
  ].filter(Boolean).length;
}

/** The call's counts while it is in progress; absent otherwise. */
export function callCounts(pipState: PipStatus): { completed: number; total: number } | null {
  if (pipState.stage !== "in_progress") return null;
  const s = pipState as { completed?: unknown; total?: unknown };
  return { completed: Number(s.completed ?? 0), total: Number(s.total ?? 0) };
}

export function checklistSteps(input: ChecklistInput): ChecklistStep[] {
  const { pipState, runState } = input;
  const loading = pipState.stage === "loading";
  const registered = isRegistered(pipState);
  const ready = readyItemCount(input);
  const callDone = pipState.stage === "ready";
  const formDone = runState === "done";
  const counts = callCounts(pipState);

  const callNote = callDone
    ? "Done"
    : counts
      ? `${counts.completed} of ${counts.total} topics`
      : ready === 4
        ? "Ready to call"
        : `${ready} of 4 ready`;
  const formNote = formDone ? "Submitted" : runState === "running" || runState === "paused" || input.formBegun ? "In progress" : "";

  const rows: { key: StepKey; name: string; done: boolean; lockedBecause: string; note: string }[] = [
    { key: "register", name: "Register with the DWP", done: registered, lockedBecause: "", note: loading ? "Checking…" : registered ? "Done" : "Ring them" },
    { key: "call", name: "Your call with Marlo", done: callDone, lockedBecause: registered ? "" : "Register with the DWP first.", note: callNote },
    { key: "form", name: "Check and submit your form", done: formDone, lockedBecause: callDone ? "" : "Finish your call with Marlo first.", note: formNote },
  ];

  let currentGiven = false;
  return rows.map((row) => {
    let state: StepState = row.done ? "done" : row.lockedBecause ? "locked" : "todo";
    if (state === "todo" && !currentGiven) {
      state = "current";
      currentGiven = true;
    }
    const note = row.note || (state === "locked" ? "Locked" : state === "done" ? "Done" : "");
    return { key: row.key, name: row.name, state, note, lockedBecause: row.lockedBecause };
  });
}
