import { describe, expect, test } from "vitest";
import { answersFixture } from "../../../devstack/brix/src/fixtures";
import { ONLY_FIELD, compareClaim, describeDifference, expectedFields, type RecordedAnswers } from "../../scripts/claim-compare";

const complete = answersFixture("complete") as Record<string, unknown>;

/** What a faithful service would record for these answers. */
function faithful(answers: Record<string, unknown>): RecordedAnswers {
  const recorded: RecordedAnswers = { answers: {}, conditions: [] };
  for (const e of expectedFields(answers)) {
    const page = (recorded.answers[e.page] ??= {});
    page[e.field === ONLY_FIELD ? "answer" : e.field] = Array.isArray(e.value) ? e.value : e.value.replace(/\n/g, "\r\n");
  }
  const list = (answers.conditions_medication_treatment as { conditions: (string | { name?: string; condition_name?: string })[] }).conditions;
  recorded.conditions = list.map((c) => ({ conditionName: typeof c === "string" ? c : (c.name ?? c.condition_name) }));
  return recorded;
}

describe("claim comparison", () => {
  test("the expected fields come from the map and the engine, with the values the engine types", () => {
    const fields = expectedFields(complete);
    const by = (page: string, field: string) => fields.find((f) => f.page === page && f.field === field);
    expect(by("/registration/personal-details-name", "surname")).toMatchObject({ path: "claimant.surname", value: "Fairweather" });
    expect(by("/registration/personal-details-address", "address[postcode]")).toMatchObject({ path: "claimant.postcode" });
    expect(fields.some((f) => f.page.startsWith("/health-information/") && f.path.endsWith(".explanation"))).toBe(true);
  });

  test("a faithful record has no differences", () => {
    expect(compareClaim(faithful(complete), complete).differences).toEqual([]);
  });

  test("a page the service never recorded was not on the claim's road: listed, not a difference", () => {
    const recorded = faithful(complete);
    delete recorded.answers["/registration/personal-details-contact-details"];
    const { differences, notVisited } = compareClaim(recorded, complete);
    expect(differences).toEqual([]);
    expect(notVisited).toEqual(["/registration/personal-details-contact-details"]);
  });

  test.each([
    ["a changed field", (r: RecordedAnswers) => (r.answers["/registration/personal-details-name"].surname = "Fairwether"), "claimant.surname", "Fairwether"],
    ["a field missing from a recorded page", (r: RecordedAnswers) => delete r.answers["/registration/personal-details-contact-details"].mobile, "claimant.phone", undefined],
    ["a condition added twice", (r: RecordedAnswers) => r.conditions!.push({ conditionName: "again" }), "conditions_medication_treatment.conditions", "again"],
  ])("%s is reported with its answer path", (_n, spoil, path, recordedValue) => {
    const recorded = faithful(complete);
    spoil(recorded);
    const { differences } = compareClaim(recorded, complete);
    expect(differences).toHaveLength(1);
    expect(differences[0]).toMatchObject({ path, recorded: recordedValue });
    expect(describeDifference(differences[0])).toContain(path);
  });
});
