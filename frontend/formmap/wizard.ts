// The eligibility questions asked before signing in, the pages where the online claim ends, and three
// tables that only document the form and the answer object (no code reads SIGN_IN,
// AWAITING_SCREENSHOTS or NO_PAGE_NEEDED).
import type { AwaitingScreenshots, FormMapEntry } from "./types";

/** The eligibility questions, in the order the service asks them. */
export const ELIGIBILITY_WIZARD: FormMapEntry[] = [
  {
    url: "/eligibility/what-do-you-want-to-do",
    page: "What do you want to do?",
    question: "What do you want to do?",
    type: "radio",
    field: "eligibilityRouting",
    fixed: "option2",
    note:
      "option1 \"Check if I'm eligible for PIP and if I can claim online\" asks the four questions below first; option2 \"Just check if I can claim PIP online\" goes straight to the postcode",
    flag: "option2, so the runner answers no eligibility questions for the claimant",
  },
  {
    url: "/eligibility/are-you-16-or-over",
    page: "Are you 16 or over?",
    question: "Are you 16 or over?",
    type: "yesno",
    field: "overSixteen",
    fixed: true,
    note: "option1 only. No → /eligibility/are-you-getting-dla-for-children, then a dead end either way",
    flag: "a PIP claimant is 16 or over; the date of birth page refuses under 16s anyway",
  },
  {
    url: "/eligibility/are-you-under-state-pension-age",
    page: "Are you under State Pension age?",
    question: "Are you under State Pension age?",
    type: "yesno",
    field: "statePensionAge",
    fixed: true,
    note: "option1 only. No → /eligibility/you-may-not-be-eligible-over-state-pension-age, a dead end",
    flag: "assumed — not checked against claimant.dob",
  },
  {
    url: "/eligibility/everyday-tasks-getting-around",
    page: "Everyday tasks and getting around",
    question: "Can you do all these everyday tasks and get around unaided?",
    type: "radio",
    field: "disability",
    fixed: "no",
    note:
      "option1 only. yes \"Yes, I can do all these things unaided\" → you-may-not-be-eligible-everyday-tasks (button \"Check if I can claim online\" carries on); no \"No, I find it hard to do at least one of these\" and notSure \"I'm not sure\" carry on",
    flag: "a PIP claimant finds them hard",
  },
  {
    url: "/eligibility/hard-to-do-for-a-year",
    page: "Do you expect to find it hard to do these things for at least a year from when it started?",
    question: "Do you expect to find it hard to do these things for at least a year from when it started?",
    type: "radio",
    field: "disabilityDailyTasks",
    fixed: "yes",
    note: "option1 only. no → you-may-not-be-eligible-everyday-tasks; yes and notSure → you-may-be-eligible",
    flag: "a PIP claimant expects to",
  },
  {
    url: "/eligibility/what-is-your-postcode",
    page: "What is your postcode?",
    question: "What is your postcode?",
    type: "text",
    path: "claimant.postcode",
    field: "postcode",
    rule: "postcode",
    note:
      "only some postcode districts can claim online (e.g. BH1–BH18 and BH22, not BH19–21 or BH23–25); others → /eligibility/postcode/you-cannot-claim-online. The check goes by district: a made-up BH15 9ZZ passes. Full list: scripts/pip-postcode-sweep.js",
  },
  {
    url: "/eligibility/who-is-claiming",
    page: "Who is claiming?",
    question: "Who is claiming?",
    type: "radio",
    path: "appointee.is_signing_for_someone_else",
    field: "whoIsApplying",
    values: { false: "option2", true: "option3" },
    note:
      "option1 \"I am claiming for myself\", option2 \"… for myself with help from someone else\" (→ someone-can-help-you-claim-online), option3 \"I am claiming for someone else\" (dead end)",
    flag: "option2 for every claimant not signed for by someone else, as Quillory is helping",
  },
  {
    url: "/eligibility/currently-getting-pip-or-dla",
    page: "Are you currently getting PIP or Disability Living Allowance?",
    question: "Are you currently getting PIP or Disability Living Allowance?",
    type: "yesno",
    field: "receivePipOrDla",
    fixed: false,
    note: "Yes → /eligibility/currently-getting-pip-or-dla/cannot-claim-online, a dead end",
    flag: "no answer-object field — a new claim assumes not",
  },
  {
    url: "/eligibility/what-you-need-to-claim-online",
    page: "What you will need to claim online",
    question: "Do you have what you need to claim online?",
    type: "yesno",
    field: "whatYouNeed",
    fixed: true,
    note:
      "National Insurance number, email address and mobile phone. No → /eligibility/what-you-need-to-claim-online/you-cannot-claim-online, a dead end",
    flag: "the runner has them from the answer object",
  },
  {
    // The page has not been seen, so its field name is not known: the entry has none.
    url: "/eligibility/your-email-address",
    page: "Your email address",
    question: "Email address",
    type: "text",
    path: "claimant.email",
    note: "after a National Insurance number with no online account yet; next is creating a GOV.UK One Login",
    flag: "page not seen — field name unknown",
  },
  {
    url: "/verify/your-details",
    page: "Your email address",
    question: "Email address",
    type: "text",
    path: "claimant.email",
    field: "email",
    note: "the \"sign in\" link's page, before GOV.UK One Login",
  },
];

/** Paths where the online claim ends → the reason, for the stop text. */
export const DEAD_ENDS: Record<string, string> = {
  "/eligibility/postcode/you-cannot-claim-online": "DWP is not taking online claims from this postcode area",
  "/registration/postcode/you-cannot-claim-online":
    "the address is outside the postcode areas DWP takes online claims from",
  "/eligibility/you-cannot-claim-online-for-someone-else":
    "an appointee, deputy or power of attorney has to claim by phone",
  "/eligibility/currently-getting-pip-or-dla/cannot-claim-online":
    "someone already getting PIP or DLA cannot claim online",
  "/eligibility/what-you-need-to-claim-online/you-cannot-claim-online":
    "claiming online needs a National Insurance number, an email address and a mobile phone",
  "/eligibility/are-you-getting-dla-for-children": "PIP is for people 16 or over",
  "/eligibility/not-eligible-under-16": "PIP is for people 16 or over — DLA for children instead",
  "/eligibility/may-be-eligible-when-16": "under 16 and getting DLA for children — claim PIP at 16",
  "/eligibility/you-may-not-be-eligible-over-state-pension-age": "over State Pension age — not an online claim",
};

/** The government sign-in service's pages between the eligibility part and the service's home page. */
export const SIGN_IN: FormMapEntry[] = [
  {
    url: "/sign-in-or-create",
    page: "Create your GOV.UK One Login or sign in",
    question: "Sign in",
    type: "button",
    note:
      "\"Create your GOV.UK One Login\" posts optionSelected=create → /enter-email-create; \"Sign in\" → /enter-password, skipping One Login's email page because /verify/your-details already has the email",
    flag: "the Create branch is not captured",
  },
  {
    url: "/enter-password",
    page: "Enter your password",
    question: "Enter your password",
    type: "text",
    field: "password",
    note: "\"I've forgotten my password\" → /reset-password-request",
  },
  {
    url: "/enter-code",
    page: "Check your phone",
    question: "Enter the 6 digit code",
    type: "text",
    field: "code",
    note:
      "the text-message code; expires after 15 minutes. Then back to DWP at /home?code=…&client_id=PIP-OL&state=…",
  },
];

export const AWAITING_SCREENSHOTS: AwaitingScreenshots[] = [
  {
    what:
      "About your health: pages known (add-condition/<id>/what-condition → about-condition, see pip-online-form-urls.md) — the answer object still keeps conditions, medications and treatments as three lists",
    paths: [
      "conditions_medication_treatment.conditions",
      "conditions_medication_treatment.medications",
      "conditions_medication_treatment.treatments",
    ],
  },
  {
    what: "Special rules / end of life — not seen anywhere",
    paths: ["claim.end_of_life_claim", "end_of_life.sending_sr1"],
  },
];

const NOT_ASKED = "not asked on the online form";
const GP_AS_PROFESSIONAL = "not asked on the online form — a GP goes in as a health professional";
const IN_EXPLANATION = "written into the explanation";

const LITERAL_NO_PAGE: [string, string][] = [
  ["meta.source", "provenance"],
  ["meta.version", "provenance"],
  ["meta.notes", "staff notes"],
  ["claim.type", "constant"],
  ["claim.claim_start_date", "date of the PIP1 call, not a form question"],
  ["claim.postcode_online_eligible", "the eligibility wizard's postcode question decides it — ELIGIBILITY_WIZARD"],
  ["claimant.email", "asked before signing in, and by GOV.UK One Login — ELIGIBILITY_WIZARD"],
  ["appointee.is_signing_for_someone_else", "eligibility wizard \"Who is claiming?\" — ELIGIBILITY_WIZARD"],
  ["claimant.title", NOT_ASKED],
  ["claimant.preferred_name", NOT_ASKED],
  ["claimant.gp_name", GP_AS_PROFESSIONAL],
  ["claimant.gp_address", GP_AS_PROFESSIONAL],
  ["claimant.gp_phone", GP_AS_PROFESSIONAL],
  ["nationality_residency.country_normally_live_in", NOT_ASKED],
  ["nationality_residency.abroad_periods", NOT_ASKED],
  ["payment_details.bank_or_building_society_name", NOT_ASKED],
  ["additional_information.pip1_free_text", "notes from the PIP1 phone stage"],
  ["scoring.daily_living_total", "scoring"],
  ["scoring.daily_living_rate", "scoring"],
  ["scoring.mobility_total", "scoring"],
  ["scoring.mobility_rate", "scoring"],
  ["scoring.predicted_award", "scoring"],
];

const EXPLANATION_PARTS = ["difficulty", "good_days_bad_days", "cause", "aids_used", "help_from_others", "unmet_help"];

/**
 * Answer-object paths that no page asks, with the reason: the literal paths, then eight per activity
 * (the activities are the map entries ending ".has_difficulty", in map order), then three more.
 */
export function noPageNeeded(map: readonly FormMapEntry[]): Record<string, string> {
  const activities = map
    .map((entry) => entry.path)
    .filter((path): path is string => path !== undefined && path.endsWith(".has_difficulty"))
    .map((path) => path.slice(0, -".has_difficulty".length));
  const pairs: [string, string][] = [...LITERAL_NO_PAGE];
  for (const activity of activities) {
    for (const part of EXPLANATION_PARTS) pairs.push([`${activity}.${part}`, IN_EXPLANATION]);
    pairs.push([`${activity}.descriptor_selected`, "scoring — the online form has no descriptor question"]);
    pairs.push([`${activity}.points`, "scoring — the online form has no descriptor question"]);
  }
  pairs.push(
    ["daily_living_activities.mixing_with_others.severe_anxiety", IN_EXPLANATION],
    ["daily_living_activities.mixing_with_others.risk_of_harm", IN_EXPLANATION],
    ["mobility_activities.planning_following_journeys.severe_anxiety", IN_EXPLANATION],
  );
  return Object.fromEntries(pairs);
}
