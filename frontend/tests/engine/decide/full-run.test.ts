// A whole run of the claim form, look by look, for the complete answers: the engine fills every
// page it may, pauses only where the claimant must act, and reaches the declaration with the form filled.
import { describe, expect, it } from "vitest";
import { complete, engine, file, MODES } from "./helpers";
import { fullRunLooks } from "./full-run";

const CLAIMANT_STOPS = /^(This page is yours to answer|Marlo has put in|Enter the claimant's email address|Not on a PIP form page|No handler for "registration\/ready-to-submit-first-stage")/;

describe.each(MODES)("a whole run of the complete answers (%s)", (_mode, origin) => {
  it.each([
    ["without evidence", []],
    ["with two evidence files", [file("letter.pdf"), file("report.pdf")]],
  ])("%s", (_what, evidence) => {
    const run = engine(complete(), origin, evidence);
    const steps = fullRunLooks(complete(), origin, evidence);
    for (const { look, outcome } of steps) {
      const decision = run.decide(look);
      const seen = { url: look.url, stop: decision.stop };
      if (outcome === "go") expect(seen).toEqual({ url: look.url, stop: undefined });
      else if (outcome === "pause") expect(seen).toEqual({ url: look.url, stop: expect.stringMatching(CLAIMANT_STOPS) });
      else expect(decision).toEqual({ actions: [], stop: "Your form is filled in. Check it, then sign and send it yourself", filled: true });
    }
    expect(run.lines.filter((line) => line.startsWith("[DUMMY]"))).toEqual([]);
    expect(run.lines.filter((line) => line.startsWith("[PIP] Uploading"))).toEqual(evidence.map((f, i) => `[PIP] Uploading ${f.name} (${i + 1} of ${evidence.length})`));
    expect(steps.length).toBeGreaterThan(100);
  });
});
