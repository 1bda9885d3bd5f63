import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { answersFixture } from "../src/fixtures";

// Every answer path the form-filling engine reads.
const ENGINE_PATHS = [
  "claimant.other_names", "claimant.surname", "claimant.ni_number", "claimant.postcode", "claimant.address_full",
  "claimant.can_contact_at_this_address", "claimant.phone", "claimant.alternative_phone", "claimant.textphone",
  "claimant.email", "claimant.dob",
  "appointee.is_signing_for_someone_else",
  "communication_support.difficulty_communicating_with_dwp", "communication_support.needs_help_with_forms_or_letters",
  "communication_support.someone_helping_with_claim", "communication_support.helper_other_names",
  "communication_support.helper_surname", "communication_support.needs_another_format", "communication_support.format_type",
  "communication_support.braille_format", "communication_support.sign_language_format", "communication_support.audio_format",
  "communication_support.other_format", "communication_support.format_details", "communication_support.wants_text_updates",
  "payment_details.can_provide_account_details", "payment_details.account_holder_name", "payment_details.sort_code",
  "payment_details.account_number", "payment_details.building_society_roll_number",
  "nationality_residency.nationality", "nationality_residency.selected_nationality",
  "nationality_residency.living_in_uk_before_2021", "nationality_residency.in_uk_2_of_last_3_years",
  "nationality_residency.eea_pension_or_benefit", "nationality_residency.eea_work_or_insurance",
  "health_professionals.any_to_tell_us_about", "health_professionals.main", "health_professionals.further",
  "consent.consents_to_dwp_contacting_professionals",
  "care_or_hospital_stay.place", "care_or_hospital_stay.date_went_in", "care_or_hospital_stay.place_name",
  "care_or_hospital_stay.address", "care_or_hospital_stay.postcode",
  "conditions_medication_treatment.conditions",
  "daily_living_activities.eating_drinking.uses_feeding_tube", "daily_living_activities.managing_treatments.home_therapies_with_help",
  "mobility_activities.moving_around.walking_distance", "mobility_activities.moving_around.walking_distance_varies_reason",
  "assessment.needs_adjustments", "assessment.adjustments_needed", "assessment.needs_interpreter", "assessment.interpreter_language",
  "additional_information.anything_else_to_tell_us", "additional_information.pip2_free_text",
  "claim.wants_motability_information",
];

const ACTIVITIES = [
  "daily_living_activities.preparing_food", "daily_living_activities.eating_drinking", "daily_living_activities.managing_treatments",
  "daily_living_activities.washing_bathing", "daily_living_activities.managing_toilet_needs", "daily_living_activities.dressing_undressing",
  "daily_living_activities.communicating", "daily_living_activities.reading", "daily_living_activities.mixing_with_others",
  "daily_living_activities.managing_money", "mobility_activities.planning_following_journeys", "mobility_activities.moving_around",
];

const YES_NO = [
  "claimant.can_contact_at_this_address", "appointee.is_signing_for_someone_else",
  "communication_support.difficulty_communicating_with_dwp", "communication_support.needs_help_with_forms_or_letters",
  "communication_support.someone_helping_with_claim", "communication_support.needs_another_format",
  "communication_support.wants_text_updates", "payment_details.can_provide_account_details",
  "health_professionals.any_to_tell_us_about", "consent.consents_to_dwp_contacting_professionals",
  "daily_living_activities.eating_drinking.uses_feeding_tube", "assessment.needs_adjustments", "assessment.needs_interpreter",
  "claim.wants_motability_information", "nationality_residency.eea_pension_or_benefit", "nationality_residency.eea_work_or_insurance",
];

const CODED: [string, string[]][] = [
  ["communication_support.format_type", ["braille", "sign_language", "audio", "paper_and_other"]],
  ["communication_support.other_format", ["coloured_paper", "large_print_16", "large_print_custom", "accessible_pdf", "email", "other"]],
  ["nationality_residency.nationality", ["british", "irish", "eea_or_swiss", "other"]],
  ["nationality_residency.living_in_uk_before_2021", ["yes", "no", "not_sure"]],
  ["nationality_residency.in_uk_2_of_last_3_years", ["yes", "no", "not_sure"]],
  ["care_or_hospital_stay.place", ["hospital", "hospice", "care_or_nursing_home", "other", "none"]],
];

function at(root: unknown, path: string): unknown {
  return path.split(".").reduce<unknown>((node, key) => (node && typeof node === "object" ? (node as Record<string, unknown>)[key] : undefined), root);
}

function texts(root: unknown): string[] {
  if (typeof root === "string") return [root];
  if (root && typeof root === "object") return Object.values(root).flatMap(texts);
  return [];
}

describe("answer fixtures", () => {
  const complete = answersFixture("complete");
  const sparse = answersFixture("sparse");

  test("the complete fixture answers every path the engine reads", () => {
    const missing = [...ENGINE_PATHS, ...ACTIVITIES.map((a) => `${a}.has_difficulty`)].filter((p) => at(complete, p) === undefined);
    assert.deepEqual(missing, []);
    for (const a of ACTIVITIES) {
      const record = at(complete, a) as { has_difficulty: boolean; explanation: string };
      if (record.has_difficulty) assert.notEqual(record.explanation, "", a);
    }
  });

  test("answers follow the value rules the engine and the sandbox expect", () => {
    for (const path of YES_NO) {
      const value = at(complete, path);
      assert.ok(typeof value === "boolean" || value === "yes" || value === "no", `${path}: ${JSON.stringify(value)}`);
    }
    for (const [path, allowed] of CODED) {
      const value = at(complete, path);
      assert.ok(value === "" || allowed.includes(value as string), `${path}: ${JSON.stringify(value)}`);
    }
    assert.equal(at(complete, "mobility_activities.moving_around.walking_distance"), "varies");
    assert.match(at(complete, "claimant.phone") as string, /^07700 900\d{3}$/);
    assert.match(at(complete, "claimant.ni_number") as string, /^[A-Z]{2}\d{6}[A-D]$/);
    assert.match(at(complete, "claimant.postcode") as string, /^BH(1[0-8]|[1-9]|22) \d[A-Z]{2}$/);
    assert.match(at(complete, "claimant.dob") as string, /^\d{4}-\d{2}-\d{2}$/);
    for (const name of ["claimant.other_names", "claimant.surname", "communication_support.helper_other_names", "communication_support.helper_surname"]) {
      assert.match(at(complete, name) as string, /^[A-Za-z .'-]+$/, name);
    }
    assert.ok(texts(complete).every((t) => t.length <= 5000));
  });

  test("the sparse fixture keeps the fields a placeholder cannot fill and drops the optional ones", () => {
    for (const path of ["claimant.postcode", "claimant.ni_number", "claimant.phone", "claimant.email"]) {
      assert.equal(at(sparse, path), at(complete, path), path);
    }
    for (const path of ["claimant.address_full", "payment_details.sort_code", "health_professionals.main", "daily_living_activities.preparing_food"]) {
      assert.equal(at(sparse, path), undefined, path);
    }
  });

  test("each call gives a fresh copy", () => {
    const a = answersFixture("complete") as Record<string, Record<string, unknown>>;
    a.claimant.surname = "Changed";
    assert.equal(at(answersFixture("complete"), "claimant.surname"), "Fairweather");
  });
});
