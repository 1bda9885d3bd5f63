import { inject } from "vitest";
import { Harness } from "./harness";

/** The harness of this run, for a browser test file. */
export function useHarness(): Harness {
  return new Harness(inject("harness"));
}
