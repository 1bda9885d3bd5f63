// The stand-in back end's answer objects, read through the claim form map: the "complete" one is a
// claim the engine can fill without a single placeholder, and the "sparse" one leaves answers out but
// holds nothing the form would refuse.
import { describe, expect, it } from "vitest";
import { answersFixture } from "@brix/fixtures";
import { claimProblems } from "./claim-values";

type Tree = Record<string, unknown>;

/** The complete answer object with one answer replaced (a dotted path; list items by index). */
function completeWith(path: string, value: unknown): Tree {
  const answers = answersFixture("complete") as Tree;
  const keys = path.split(".");
  let node = answers;
  for (const key of keys.slice(0, -1)) node = node[key] as Tree;
  node[keys[keys.length - 1]] = value;
  return answers;
}

describe("the complete answer object", () => {
  it("gives every question the map asks a value the form accepts", () => {
    expect(claimProblems(answersFixture("complete"))).toEqual([]);
  });

  // Each case spoils one answer of the complete object; the check must name that path.
  it.each([
    ["appointee.is_signing_for_someone_else", "no", /is none of false, true/],
    ["additional_information.anything_else_to_tell_us", "My conditions vary a lot.", /neither yes nor no/],
    ["claimant.can_contact_at_this_address", "maybe", /neither yes nor no/],
    ["claimant.phone", "0113 496 0101", /mobile "01134960101" won't be accepted/],
    ["claimant.postcode", "Poole", /postcode "POOLE" won't be accepted/],
    ["claimant.surname", "Fairweather-", /personName "Fairweather-" won't be accepted/],
    ["claimant.ni_number", "", /missing/],
    ["claimant.surname", { family: "Fairweather" }, /^claimant\.surname: a record where an answer is expected/],
    ["claimant.dob", "14/03/79", /isn't a date/],
    ["claimant.address_full", "14 Larkspur Close, Poole", /no county/],
    ["claimant.address_full", "14 Larkspur Close, Poole Harbourside Business Park East, Poole, Dorset", /address2 "Poole Harbourside Business Park East" won't be accepted \(at least 3 characters; at most 35/],
    ["communication_support.other_format", "large_print", /is none of coloured_paper/],
    ["communication_support.format_details", "", /missing/],
    ["payment_details.sort_code", "40-47-8", /sortCode "40478" won't be accepted/],
    ["nationality_residency.nationality", "eea_or_swiss", /^nationality_residency\.selected_nationality: missing/],
    ["nationality_residency.eea_work_or_insurance", "ticked", /neither yes nor no/],
    ["health_professionals.further.1.postcode", "BH7", /^health_professionals\.further\.1\.postcode: postcode "BH7" won't be accepted/],
    ["health_professionals.main.last_spoke_to_them", "Feb 2025!", /^health_professionals\.main\.last_spoke_to_them:/],
    ["care_or_hospital_stay.place", "hospital", /^care_or_hospital_stay\.date_went_in: missing/],
    ["daily_living_activities.reading.has_difficulty", true, /^daily_living_activities\.reading\.explanation: missing/],
    ["daily_living_activities.preparing_food.explanation", "x".repeat(5001), /5001 characters/],
    ["mobility_activities.moving_around.walking_distance", "", /^mobility_activities\.moving_around\.walking_distance: missing/],
    ["assessment.needs_interpreter", true, /^assessment\.interpreter_language: missing/],
  ])("refuses a spoiled %s (case %#)", (path, value, problem) => {
    const problems = claimProblems(completeWith(path, value));
    expect(problems.length, problems.join("\n")).toBeGreaterThan(0);
    expect(problems.join("\n")).toMatch(new RegExp(problem.source, "m"));
  });

  it("is still accepted in the forms the engine normalises", () => {
    const answers = completeWith("claimant.phone", "+44 7700 900417");
    (answers.claimant as Tree).postcode = "bh14 8qt";
    (answers.payment_details as Tree).sort_code = "40 47 84";
    (answers.claimant as Tree).other_names = "Rowena Zoë";
    (answers.daily_living_activities as Tree).reading = { has_difficulty: true, explanation: "", cause: ["Pain", "Tiredness"] };
    expect(claimProblems(answers)).toEqual([]);
  });
});

describe("the sparse answer object", () => {
  it("leaves questions unanswered, so a run meets placeholders", () => {
    const missing = claimProblems(answersFixture("sparse")).filter((p) => p.endsWith(": missing"));
    expect(missing.length).toBeGreaterThan(10);
  });

  it("holds no answer the form would refuse", () => {
    expect(claimProblems(answersFixture("sparse"), true)).toEqual([]);
  });
});
