// A whole run of the claim form, look by look, for the complete answers: the engine fills every
// page it may, pauses only where the claimant must act, and reaches the declaration with the form filled.
import { describe, expect, it } from "vitest";
import { complete, engine, file, LIVE, MODES, SANDBOX, sparse } from "./helpers";
import { faithfulForm, playFromDeclaration } from "./fake-form";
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
      // At the declaration the form is read back: here, a form that holds what the run put on it.
      const decision = outcome === "declaration" ? playFromDeclaration(run, faithfulForm(complete(), evidence.map((f) => f.name)), origin).decision : run.decide(look);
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

describe("a whole run of the sparse answers", () => {
  const PLACEHOLDERS = /sandbox|NE1 1AA|07700900000|01910000000|About (2 years|a month) ago|^GP$/i;

  it("on the live service pauses at each page whose answer is missing and never puts in one of its own", () => {
    const run = engine(sparse(), LIVE);
    const missing: string[] = [];
    for (const { look } of fullRunLooks(sparse(), LIVE)) {
      const decision = run.decide(look);
      for (const action of decision.actions) expect(action.value ?? "").not.toMatch(PLACEHOLDERS);
      if (decision.stop?.endsWith(": no AO answer")) missing.push(decision.stop);
    }
    expect(run.lines.filter((line) => line.startsWith("[DUMMY]"))).toEqual([]);
    expect(missing).toEqual(
      expect.arrayContaining([
        "health-professionals/health-care-professionals (health_professionals.any_to_tell_us_about): no AO answer",
        'Approximate start date of "Rheumatoid arthritis": no AO answer',
        "preparing-food/affected-by-condition (daily_living_activities.preparing_food.has_difficulty): no AO answer",
        "adjustments/adjustments-assessment (assessment.needs_adjustments): no AO answer",
      ]),
    );
  });

  it("on a sandbox fills every page with placeholders the form accepts and reaches the declaration", () => {
    const run = engine(sparse(), SANDBOX);
    for (const { look, outcome } of fullRunLooks(sparse(), SANDBOX)) {
      const decision = run.decide(look);
      expect({ url: look.url, stop: decision.stop ?? "" }).not.toEqual({ url: look.url, stop: expect.stringMatching(/no AO answer|Fix these|Unexpected/) });
      if (outcome === "go") expect({ url: look.url, stop: decision.stop }).toEqual({ url: look.url, stop: undefined });
    }
    expect(run.lines.filter((line) => line.startsWith("[DUMMY]")).length).toBeGreaterThan(10);
  });
});
