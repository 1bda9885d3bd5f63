import { describe, expect, test } from "vitest";
import { answersFixture } from "../../../devstack/brix/src/fixtures";
import {
  LOOP_PAGES,
  ONLY_FIELD,
  compareClaim,
  describeDifference,
  expectedFields,
  expectedItemFields,
  type FieldValue,
  type RecordedAnswers,
} from "../../scripts/claim-compare";

type Answers = Record<string, unknown>;
const complete = answersFixture("complete") as Answers;
const loops = answersFixture("loops") as Answers;

const asSent = (v: FieldValue) => (Array.isArray(v) ? v : v.replace(/\n/g, "\r\n"));
const record = (fields: Map<string, FieldValue>) => Object.fromEntries([...fields].map(([k, v]) => [k, asSent(v)]));
const pattern = (page: string) => page.replace("<id>", ":id");

/** What a faithful service would record for these answers: every page, every item of each loop. */
function faithful(answers: Answers): RecordedAnswers {
  const recorded: RecordedAnswers = { answers: {}, visits: {} };
  for (const e of expectedFields(answers)) {
    const page = (recorded.answers[e.page] ??= {});
    page[e.field === ONLY_FIELD ? "answer" : e.field] = asSent(e.value);
  }
  // The conditions' summary page, whose button adds each condition and then goes on.
  recorded.answers["/health-information/your-health/check-your-conditions"] = { action: "continue" };
  const professionals = expectedItemFields(answers, "professionals", LOOP_PAGES.registrationProfessional);
  recorded.visits![LOOP_PAGES.registrationProfessional] = professionals.map((f) => ({ id: null, values: record(f) }));
  for (const page of LOOP_PAGES.conditions) {
    recorded.visits![pattern(page)] = expectedItemFields(answers, "conditions", page).map((f, i) => ({ id: `condition-${i}`, values: record(f) }));
  }
  return recorded;
}

const visitsOf = (r: RecordedAnswers, page: string) => r.visits![pattern(page)];

describe("claim comparison", () => {
  test("the expected fields come from the map and the engine, with the values the engine types", () => {
    const fields = expectedFields(complete);
    const by = (page: string, field: string) => fields.find((f) => f.page === page && f.field === field);
    expect(by("/registration/personal-details-name", "surname")).toMatchObject({ path: "claimant.surname", value: "Fairweather" });
    expect(by("/registration/personal-details-address", "address[postcode]")).toMatchObject({ path: "claimant.postcode" });
    expect(fields.some((f) => f.page.startsWith("/health-information/") && f.path.endsWith(".explanation"))).toBe(true);
  });

  test.each([["complete", complete], ["loops", loops]])("a faithful record of the %s answers has no differences", (_n, answers) => {
    expect(compareClaim(faithful(answers), answers).differences).toEqual([]);
  });

  test.each([
    ["the text yes", "yes"],
    ["true", true],
    ["the text True", "True"],
  ])("a professionals answer of %s counts as yes: every professional is compared, each with its own details", (_n, any) => {
    const answers = { ...loops, health_professionals: { ...(loops.health_professionals as Answers), any_to_tell_us_about: any } };
    const names = expectedItemFields(answers, "professionals", LOOP_PAGES.registrationProfessional).map((f) => f.get("name"));
    expect(names).toEqual(["Dr Imogen Hartley", "Samir Okafor", "Dr Helen Marsh-Whitby", "Priya Anand"]);
    const recorded = faithful(answers);
    visitsOf(recorded, LOOP_PAGES.registrationProfessional)[2].values.phoneNumber = "01632 000000";
    const { differences } = compareClaim(recorded, answers);
    expect(differences.map(describeDifference)).toEqual([
      'health_professionals: professional 3 ("Dr Helen Marsh-Whitby"): /registration/about-your-health-health-professional-details field "phoneNumber" expected "01632 960233", recorded "01632 000000"',
    ]);
  });

  test("a condition whose name is empty goes by its condition_name, and the conditions after it stay in line", () => {
    const names = expectedItemFields(loops, "conditions", LOOP_PAGES.conditions[0]).map((f) => f.get("conditionName"));
    expect(names).toEqual(["Rheumatoid arthritis", "Fibromyalgia", "Anxiety", "Carpal tunnel syndrome"]);
    expect(compareClaim(faithful(loops), loops).differences).toEqual([]);
  });

  test("a text over the form's limit is expected cut to its first 5,000 characters", () => {
    const about = expectedItemFields(loops, "conditions", LOOP_PAGES.conditions[1])[0].get("aboutCondition") as string;
    expect(about).toHaveLength(5000);
    const recorded = faithful(loops);
    visitsOf(recorded, LOOP_PAGES.conditions[1])[0].values.aboutCondition = about + "x";
    expect(compareClaim(recorded, loops).differences).toHaveLength(1);
  });

  test.each([
    ["an item missing", (r: RecordedAnswers) => visitsOf(r, LOOP_PAGES.registrationProfessional).splice(1, 1), /professional 2 .*"\(the item\)" expected "\(added\)"|professional 2 .*field "name"/],
    ["an item too many", (r: RecordedAnswers) => visitsOf(r, LOOP_PAGES.conditions[0]).push({ id: "again", values: { conditionName: "Gout" } }), /conditions: one more than the answers give/],
    ["an item's start changed", (r: RecordedAnswers) => (visitsOf(r, LOOP_PAGES.conditions[0])[0].values.approximateStartDate = "1999"), /condition 1 .*"approximateStartDate" expected "2016", recorded "1999"/],
  ])("a loop compared item by item, each paired with the answers' item it is: %s is a difference", (_n, spoil, line) => {
    const recorded = faithful(loops);
    spoil(recorded);
    const lines = compareClaim(recorded, loops).differences.map(describeDifference);
    expect(lines.some((l) => line.test(l)), lines.join("\n")).toBe(true);
  });

  test("items in another order than the answers' are paired by what identifies them: no difference", () => {
    const recorded = faithful(loops);
    for (const page of LOOP_PAGES.conditions) visitsOf(recorded, page).reverse();
    visitsOf(recorded, LOOP_PAGES.registrationProfessional).reverse();
    expect(compareClaim(recorded, loops).differences).toEqual([]);
  });

  test("the items the claim holds now, where the service says, are what is compared: a removed one is gone, a changed one as changed", () => {
    const recorded = faithful(loops);
    const conditions = expectedItemFields(loops, "conditions", LOOP_PAGES.conditions[0]).map((f, i) => ({
      id: `c${i}`,
      conditionName: String(f.get("conditionName")),
      approximateStartDate: String(f.get("approximateStartDate")),
      aboutCondition: String(expectedItemFields(loops, "conditions", LOOP_PAGES.conditions[1])[i].get("aboutCondition")),
    }));
    // A visit of a condition the claim no longer holds, and a professional changed on the health-information page.
    visitsOf(recorded, LOOP_PAGES.conditions[0]).push({ id: "gone", values: { conditionName: "Gout", approximateStartDate: "2010" } });
    const professionals = expectedItemFields(loops, "professionals", LOOP_PAGES.registrationProfessional).map((f, i) => ({ id: `p${i}`, from: "registration" as "registration" | "health-information", name: String(f.get("name")), fields: record(f) }));
    professionals[1] = { ...professionals[1], from: "health-information", fields: record(expectedItemFields(loops, "professionals", LOOP_PAGES.professional)[1]) };
    expect(compareClaim({ ...recorded, conditions, professionals }, loops).differences).toEqual([]);
    expect(compareClaim({ ...recorded, conditions: conditions.slice(1), professionals }, loops).differences.map(describeDifference)).toEqual([
      expect.stringMatching(/condition 1 .*"\(the item\)" expected "\(added\)"/),
    ]);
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
  ])("%s is reported with its answer path", (_n, spoil, path, recordedValue) => {
    const recorded = faithful(complete);
    spoil(recorded);
    const { differences } = compareClaim(recorded, complete);
    expect(differences).toHaveLength(1);
    expect(differences[0]).toMatchObject({ path, recorded: recordedValue });
    expect(describeDifference(differences[0])).toContain(path);
  });
});
