// What the journey screens read of the shared run controller: the run's state and the means to forget it.
import type { RunState } from "../engine/types";
import { usePipRunner } from "../engine/pip-runner";

export interface RunLink {
  runState: RunState;
  resetRun: () => void;
}

export function useRunLink(): RunLink {
  const runner = usePipRunner() as Partial<RunLink>;
  return { runState: runner.runState ?? "idle", resetRun: runner.resetRun ?? (() => undefined) };
}
