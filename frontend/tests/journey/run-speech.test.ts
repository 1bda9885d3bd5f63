import { describe, expect, test } from "vitest";
import { TEXTS } from "../../engine/run-controller";
import type { RunState } from "../../engine/types";
import { spokenStatus } from "../../journey/run-speech";

const FORM = "http://127.0.0.1:4100";

describe("what the form screen announces of the run's latest line", () => {
  const cases: [string, RunState, string, string][] = [
    ["a step while the run fills", "running", "[PIP] Step 7: eligibility/your-national-insurance-number", ""],
    ["a placeholder while the run fills", "running", '[DUMMY] Your name: no AO answer — sandbox dummy "Test"', ""],
    ["a reload while the run fills", "running", '[PIP] DWP service error on "eligibility/check-if-eligible" — reloading in 5s (try 1 of 3)', ""],
    ["a pause's own words", "paused", "[PAUSE] This page is yours to answer. Fill it in and press Continue — Marlo carries on after", "This page is yours to answer. Fill it in and press Continue — Marlo carries on after"],
    ["a pause that names a page", "paused", '[PAUSE] No handler for "health-information/new-page". Fill the page and click its button — the runner follows', "No handler for this page. Fill the page and click its button — the runner follows"],
    [
      "a pause off the form, with its addresses",
      "paused",
      `[PAUSE] Not on a PIP form page (${FORM}/somewhere/else?x=1). Sign in, or get back to ${FORM}/home — the runner follows`,
      "Not on a PIP form page. Sign in, or get back to your form — the runner follows",
    ],
    ["a window on another site", "paused", TEXTS.elsewhere("https://elsewhere.example", FORM), "The form window is showing another website, not your form. Go back to your form — filling carries on there"],
    ["the pause at the declaration", "paused", "[PIP] Your form is filled in. Check it, then sign and send it yourself", "Your form is filled in. Check it, then sign and send it yourself"],
    ["a pause that names files", "paused", '[PAUSE] The form refused "letter.pdf": too big. Upload a copy', 'The form refused "letter.pdf": too big. Upload a copy'],
    ["a stop", "idle", TEXTS.stopped, TEXTS.stopped],
    ["the answers being fetched", "idle", TEXTS.fetching, ""],
    ["a refusal to start", "idle", TEXTS.evidenceNotReady, TEXTS.evidenceNotReady],
    ["an unreachable back end", "idle", "Can't reach BRIX at http://127.0.0.1:4000", "Can't reach BRIX"],
    ["no line", "idle", "", ""],
    ["a coverage note", "paused", '[COVERAGE] No handler for "eligibility/x"', ""],
    ["a note of the run's start, before it shows as running", "idle", `[PIP] Target: ${FORM} (sandbox)`, ""],
    ["the end", "done", TEXTS.submittedSandbox, TEXTS.submittedSandbox],
  ];
  test.each(cases)("%s", (_what, runState, line, spoken) => {
    expect(spokenStatus(runState, line)).toBe(spoken);
  });
});
