// Fictional data served by the stand-in: GP practices for the search, and the claimant's answers in
// two versions. Phone numbers are from the ranges set aside for drama; every person, practice and
// address is made up.
import type { Json, JsonObject } from "./http";

export interface GpPractice {
  odsCode: string;
  surgery: string;
  postcode: string;
  phone: string;
}

export const GP_PRACTICES: readonly GpPractice[] = [
  { odsCode: "B86901", surgery: "Headingley Lane Surgery", postcode: "LS6 3BN", phone: "0113 496 0101" },
  { odsCode: "B86902", surgery: "Hyde Park Medical Practice", postcode: "LS6 1PL", phone: "0113 496 0102" },
  { odsCode: "B86903", surgery: "Meanwood Valley Health Centre", postcode: "LS6 4JN", phone: "0113 496 0103" },
  { odsCode: "B86904", surgery: "Chapel Allerton Family Practice", postcode: "LS7 3QB", phone: "0113 496 0104" },
  { odsCode: "J81901", surgery: "Parkstone Green Surgery", postcode: "BH14 8QT", phone: "01632 960201" },
  { odsCode: "J81902", surgery: "Westbourne Arcade Medical Centre", postcode: "BH4 9AY", phone: "01632 960202" },
  { odsCode: "J81903", surgery: "Boscombe Cliff Health Centre", postcode: "BH5 1BN", phone: "01632 960203" },
  { odsCode: "J81904", surgery: "Ferndown Heath Practice", postcode: "BH22 9HB", phone: "01632 960204" },
  { odsCode: "A87901", surgery: "Quayside Medical Group", postcode: "NE1 3DX", phone: "0191 498 0301" },
  { odsCode: "A87902", surgery: "Grey Street Surgery", postcode: "NE1 6EE", phone: "0191 498 0302" },
  { odsCode: "F84901", surgery: "Elm Row Health Centre", postcode: "E8 2LS", phone: "020 7946 0401" },
];

/**
 * Practices whose name contains the text (any letter case), or whose postcode without spaces
 * begins with the text without spaces; in the fixture's order, at most `limit`.
 */
export function searchPractices(text: string, limit: number): GpPractice[] {
  const needle = text.toLowerCase();
  const compact = text.replace(/\s/g, "").toUpperCase();
  return GP_PRACTICES.filter(
    (p) => p.surgery.toLowerCase().includes(needle) || (compact !== "" && p.postcode.replace(/\s/g, "").startsWith(compact)),
  )
    .slice(0, limit)
    .map((p) => ({ ...p }));
}

export function findPractice(odsCode: string): GpPractice | undefined {
  return GP_PRACTICES.find((p) => p.odsCode === odsCode);
}

export const ANSWER_FIXTURES = ["complete", "sparse", "loops"] as const;
export type AnswerFixtureName = (typeof ANSWER_FIXTURES)[number];

function activity(
  hasDifficulty: boolean,
  explanation: string,
  six?: Partial<Record<"difficulty" | "good_days_bad_days" | "cause" | "aids_used" | "help_from_others" | "unmet_help", string | string[]>>,
): JsonObject {
  const record: JsonObject = { has_difficulty: hasDifficulty, explanation };
  if (six) Object.assign(record, six);
  return record;
}

function complete(): JsonObject {
  return {
    meta: {
      version: "2.3",
      source: "quillory-standin",
      notes: "Fictional claimant for development and tests.",
      created_at: "2025-03-04T10:15:00Z",
    },
    claim: {
      type: "new_claim",
      claim_start_date: "2025-03-04",
      postcode_online_eligible: true,
      end_of_life_claim: false,
      wants_motability_information: "no",
    },
    claimant: {
      title: "Ms",
      other_names: "Rowena Jane",
      surname: "Fairweather",
      preferred_name: "Ro",
      ni_number: "QQ123456C",
      dob: "1979-03-14",
      postcode: "BH14 8QT",
      address_full: "14 Larkspur Close, Parkstone, Poole, Dorset",
      can_contact_at_this_address: "yes",
      contact_address: "",
      contact_postcode: "",
      phone: "07700 900417",
      alternative_phone: "01632 960418",
      textphone: "",
      email: "rowena.fairweather@example.com",
      gp_name: "Dr Imogen Hartley",
      gp_address: "Parkstone Green Surgery, 2 Ashley Road, Poole, Dorset",
      gp_phone: "01632 960201",
    },
    appointee: { is_signing_for_someone_else: false },
    communication_support: {
      difficulty_communicating_with_dwp: "no",
      needs_help_with_forms_or_letters: "yes",
      someone_helping_with_claim: "yes",
      helper_other_names: "Martin",
      helper_surname: "Fairweather",
      needs_another_format: "yes",
      format_type: "paper_and_other",
      braille_format: "",
      sign_language_format: "",
      audio_format: "",
      other_format: "large_print_custom",
      format_details: "Large print, 20 point, on cream paper",
      wants_text_updates: "yes",
    },
    payment_details: {
      can_provide_account_details: "yes",
      bank_or_building_society_name: "Harbourside Building Society",
      account_holder_name: "Rowena Fairweather",
      sort_code: "40-47-84",
      account_number: "70872490",
      building_society_roll_number: "",
    },
    nationality_residency: {
      nationality: "british",
      selected_nationality: "",
      living_in_uk_before_2021: "yes",
      in_uk_2_of_last_3_years: "yes",
      eea_pension_or_benefit: false,
      eea_work_or_insurance: false,
      country_normally_live_in: "England",
      abroad_periods: [],
    },
    health_professionals: {
      any_to_tell_us_about: "yes",
      main: {
        name: "Dr Imogen Hartley",
        job_title: "GP",
        phone: "01632 960201",
        address: "Parkstone Green Surgery, 2 Ashley Road, Poole, Dorset",
        postcode: "BH14 8QT",
        last_spoke_to_them: "February 2025",
      },
      further: [
        {
          name: "Samir Okafor",
          job_title: "Physiotherapist",
          phone: "01632 960219",
          address: "Poole Community Therapy Unit, 9 Longfleet Road, Poole, Dorset",
          postcode: "BH15 2HX",
          last_spoke_to_them: "January 2025",
        },
        {
          name: "Dr Helen Marsh-Whitby",
          job_title: "Consultant rheumatologist",
          phone: "01632 960233",
          address: "Bournemouth Rheumatology Clinic, 40 Castle Lane, Bournemouth, Dorset",
          postcode: "BH7 7DW",
          last_spoke_to_them: "November 2024",
        },
      ],
    },
    consent: { consents_to_dwp_contacting_professionals: "yes" },
    care_or_hospital_stay: {
      place: "none",
      date_went_in: "",
      place_name: "",
      address: "",
      postcode: "",
    },
    conditions_medication_treatment: {
      conditions: [
        {
          name: "Rheumatoid arthritis",
          approximate_start_date: "2016",
          about: "Swelling and pain in my hands, wrists and knees. Flare-ups every few weeks last several days.",
        },
        {
          condition_name: "Fibromyalgia",
          start_date: "2019",
          description: "Widespread pain and tiredness; poor sleep makes it worse.",
        },
        {
          name: "Anxiety",
          approximate_start_date: "2020",
          about: "Panic before leaving the house and in crowds; I avoid appointments alone.",
        },
      ],
      medications: [
        { name: "Methotrexate", dose: "15 mg", frequency: "once a week" },
        { name: "Amitriptyline", dose: "10 mg", frequency: "every night" },
      ],
      treatments: [{ name: "Physiotherapy", frequency: "every two weeks" }],
    },
    daily_living_activities: {
      preparing_food: activity(true, "I can’t grip or lift pans on bad days, so I use a perching stool and ready meals.", {
        difficulty: "Gripping knives and lifting pans",
        good_days_bad_days: "About four bad days a week",
        cause: "Rheumatoid arthritis in my hands and wrists",
        aids_used: ["Perching stool", "Easy-grip knife"],
        help_from_others: "My husband cooks most evenings",
        unmet_help: "Nobody helps at lunchtime",
      }),
      eating_drinking: { ...activity(true, "I need cut-up food on bad days.", { aids_used: "Adapted cutlery" }), uses_feeding_tube: "no" },
      managing_treatments: {
        ...activity(true, "My husband reminds me to take my tablets and helps with injections.", {
          help_from_others: "Reminders and help with weekly injections",
        }),
        home_therapies_with_help: "Hand exercises from the physiotherapist, about 20 minutes a day, with my husband’s help.",
      },
      washing_bathing: activity(true, "I use a shower seat and need help getting out of the bath.", { aids_used: ["Shower seat", "Grab rail"] }),
      managing_toilet_needs: activity(false, ""),
      dressing_undressing: activity(true, "Buttons and zips are hard; I need help with socks and shoes.", {
        help_from_others: "Help with socks, shoes and fastenings most mornings",
      }),
      communicating: activity(false, ""),
      reading: activity(false, ""),
      mixing_with_others: { ...activity(true, "I get very anxious meeting people I don’t know.", { cause: "Anxiety" }), severe_anxiety: false, risk_of_harm: false },
      managing_money: activity(false, ""),
    },
    mobility_activities: {
      planning_following_journeys: { ...activity(true, "I can follow a familiar route but need someone with me on new journeys.", { cause: "Anxiety" }), severe_anxiety: false },
      moving_around: {
        ...activity(true, "I walk slowly with a stick and have to stop because of pain.", {
          difficulty: "Walking more than a short distance",
          aids_used: "Walking stick",
          good_days_bad_days: "On bad days I can’t walk to the end of the road",
        }),
        walking_distance: "varies",
        walking_distance_varies_reason: "On good days I can walk about 50 metres with my stick; on bad days less than 20 metres.",
      },
    },
    assessment: {
      needs_adjustments: "yes",
      adjustments_needed: "A ground-floor room, and a chair with arms.",
      needs_interpreter: "no",
      interpreter_language: "",
    },
    additional_information: {
      anything_else_to_tell_us: "yes",
      pip1_free_text: "",
      pip2_free_text:
        "My conditions vary a lot from day to day, so please read the bad-day answers too. My husband helps me most days; without him I would not manage.",
    },
    supporting_evidence: { upload_now: false, files: [] },
    end_of_life: { sending_sr1: false },
    scoring: {
      daily_living_total: 9,
      daily_living_rate: "standard",
      mobility_total: 8,
      mobility_rate: "standard",
      predicted_award: "standard_both",
    },
  };
}

/**
 * The same claimant with the optional answers left out. The postcode, National Insurance number,
 * phone and e-mail stay, because a stand-in value in those fields would fail the form's own checks.
 */
function sparse(): JsonObject {
  const full = complete();
  const claimant = full.claimant as JsonObject;
  return {
    meta: { ...(full.meta as JsonObject), notes: "Fictional claimant with optional answers left out." },
    claim: { type: "new_claim" },
    claimant: {
      other_names: claimant.other_names,
      surname: claimant.surname,
      ni_number: claimant.ni_number,
      postcode: claimant.postcode,
      phone: claimant.phone,
      email: claimant.email,
    },
    appointee: {},
    communication_support: {},
    payment_details: {},
    nationality_residency: {},
    health_professionals: {},
    consent: {},
    care_or_hospital_stay: {},
    conditions_medication_treatment: { conditions: ["Rheumatoid arthritis"] },
    daily_living_activities: {},
    mobility_activities: {},
    assessment: {},
    additional_information: {},
    supporting_evidence: { upload_now: false, files: [] },
    end_of_life: {},
    scoring: {},
  };
}

/** The evidence file names of the "loops" fixture: alike in case, in spacing, and one beginning with another. */
export const LOOPS_EVIDENCE_NAMES = ["GP letter.pdf", "gp letter.pdf", "GP  letter.pdf", "GP letter.pdf.pdf"];

/** A text of exactly `length` characters, made of whole sentences and a cut one. */
function longText(length: number): string {
  const sentence = "On bad days the pain in my hands wakes me and I cannot grip, dress or cook without help. ";
  return sentence.repeat(Math.ceil(length / sentence.length)).slice(0, length);
}

/**
 * The complete claimant with every loop stretched and the forms of answer "complete" leaves out: the
 * professionals question as a boolean, four professionals, four conditions (one with an empty `name`
 * beside its `condition_name`, one told in a text longer than the form's 5,000-character cut) and
 * several evidence files whose names differ only in case or spacing or begin with another's.
 */
function loops(): JsonObject {
  const full = complete();
  const professionals = full.health_professionals as JsonObject;
  const further = professionals.further as JsonObject[];
  const conditions = (full.conditions_medication_treatment as JsonObject).conditions as JsonObject[];
  return {
    ...full,
    meta: { ...(full.meta as JsonObject), notes: "Fictional claimant with long loops and the rarer forms of answer." },
    health_professionals: {
      ...professionals,
      any_to_tell_us_about: true,
      further: [
        ...further,
        {
          name: "Priya Anand",
          job_title: "Occupational therapist",
          phone: "01632 960247",
          address: "Poole Hospital, Longfleet Road, Poole, Dorset",
          postcode: "BH15 2JB",
          last_spoke_to_them: "December 2024",
        },
      ],
    },
    conditions_medication_treatment: {
      ...(full.conditions_medication_treatment as JsonObject),
      conditions: [
        { ...conditions[0], about: longText(5037) },
        { name: "", condition_name: "Fibromyalgia", start_date: "2019", description: "Widespread pain and tiredness; poor sleep makes it worse." },
        conditions[2],
        { name: "Carpal tunnel syndrome", approximate_start_date: "2021", about: "Numb fingers at night; I drop things." },
      ],
    },
    supporting_evidence: { upload_now: true, files: [...LOOPS_EVIDENCE_NAMES] },
  };
}

/** A fresh copy of the named fixture, so callers may change it freely. */
export function answersFixture(name: AnswerFixtureName): Json {
  return name === "complete" ? complete() : name === "loops" ? loops() : sparse();
}

export function isAnswerFixtureName(name: unknown): name is AnswerFixtureName {
  return typeof name === "string" && (ANSWER_FIXTURES as readonly string[]).includes(name);
}
