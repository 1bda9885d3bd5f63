// Branching: the answers posted on each branching page and the page that follows, every dead end
// reached by its answer, and the identifiers handed out for loop pages.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { client, completeSections, HI, sandbox, SLUGS, type Client, type Fields } from "./helpers";
import type { Sandbox } from "../src/server";

const E = (s: string): string => `/eligibility/${s}`;
const R = (s: string): string => `/registration/${s}`;
const UUID = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";

const ADDRESS = (prefix: string, postcode: string): Record<string, string> => ({
  [`${prefix}[address1]`]: "1 Sandbox Street",
  [`${prefix}[address2]`]: "",
  [`${prefix}[address3]`]: "Newcastle",
  [`${prefix}[address4]`]: "Tyne and Wear",
  [`${prefix}[country]`]: "England",
  [`${prefix}[postcode]`]: postcode,
});

interface Branch {
  /** Answers given first, as [path, fields]. */
  given?: [string, Fields][];
  path: string;
  fields: Fields;
  /** The next path, or a pattern for paths with identifiers. */
  next: string | RegExp;
}

const BRANCHES: Branch[] = [
  { path: E("what-do-you-want-to-do"), fields: { eligibilityRouting: "option2" }, next: E("what-is-your-postcode") },
  { path: E("what-do-you-want-to-do"), fields: { eligibilityRouting: "option1" }, next: E("are-you-16-or-over") },
  { path: E("are-you-16-or-over"), fields: { overSixteen: "yes" }, next: E("are-you-under-state-pension-age") },
  { path: E("are-you-16-or-over"), fields: { overSixteen: "no" }, next: E("are-you-getting-dla-for-children") },
  { path: E("are-you-getting-dla-for-children"), fields: { dlaForChildren: "yes" }, next: E("may-be-eligible-when-16") },
  { path: E("are-you-getting-dla-for-children"), fields: { dlaForChildren: "no" }, next: E("not-eligible-under-16") },
  { path: E("are-you-under-state-pension-age"), fields: { statePensionAge: "yes" }, next: E("everyday-tasks-getting-around") },
  { path: E("are-you-under-state-pension-age"), fields: { statePensionAge: "no" }, next: E("you-may-not-be-eligible-over-state-pension-age") },
  { path: E("everyday-tasks-getting-around"), fields: { disability: "yes" }, next: E("you-may-not-be-eligible-everyday-tasks") },
  { path: E("everyday-tasks-getting-around"), fields: { disability: "no" }, next: E("hard-to-do-for-a-year") },
  { path: E("everyday-tasks-getting-around"), fields: { disability: "notSure" }, next: E("hard-to-do-for-a-year") },
  { path: E("you-may-not-be-eligible-everyday-tasks"), fields: {}, next: E("what-is-your-postcode") },
  { path: E("hard-to-do-for-a-year"), fields: { disabilityDailyTasks: "yes" }, next: E("you-may-be-eligible") },
  { path: E("hard-to-do-for-a-year"), fields: { disabilityDailyTasks: "notSure" }, next: E("you-may-be-eligible") },
  { path: E("hard-to-do-for-a-year"), fields: { disabilityDailyTasks: "no" }, next: E("you-may-not-be-eligible-everyday-tasks") },
  { path: E("you-may-be-eligible"), fields: {}, next: E("what-is-your-postcode") },
  { path: E("what-is-your-postcode"), fields: { postcode: "BH15 9ZZ" }, next: E("who-is-claiming") },
  { path: E("what-is-your-postcode"), fields: { postcode: "ne11aa" }, next: E("who-is-claiming") },
  { path: E("what-is-your-postcode"), fields: { postcode: "BH19 1AA" }, next: E("postcode/you-cannot-claim-online") },
  { path: E("what-is-your-postcode"), fields: { postcode: "SW1A 1AA" }, next: E("postcode/you-cannot-claim-online") },
  { path: E("who-is-claiming"), fields: { whoIsApplying: "option1" }, next: E("currently-getting-pip-or-dla") },
  { path: E("who-is-claiming"), fields: { whoIsApplying: "option2" }, next: E("someone-can-help-you-claim-online") },
  { path: E("who-is-claiming"), fields: { whoIsApplying: "option3" }, next: E("you-cannot-claim-online-for-someone-else") },
  { path: E("someone-can-help-you-claim-online"), fields: {}, next: E("currently-getting-pip-or-dla") },
  { path: E("currently-getting-pip-or-dla"), fields: { receivePipOrDla: "no" }, next: E("what-you-need-to-claim-online") },
  { path: E("currently-getting-pip-or-dla"), fields: { receivePipOrDla: "yes" }, next: E("currently-getting-pip-or-dla/cannot-claim-online") },
  { path: E("what-you-need-to-claim-online"), fields: { whatYouNeed: "yes" }, next: E("your-national-insurance-number") },
  { path: E("what-you-need-to-claim-online"), fields: { whatYouNeed: "no" }, next: E("what-you-need-to-claim-online/you-cannot-claim-online") },
  { path: E("your-national-insurance-number"), fields: { nino: "qq 12 34 56 c" }, next: E("your-email-address") },
  { path: E("your-national-insurance-number"), fields: { nino: "AB123456C" }, next: E("there-is-a-problem-registering-you") },
  { path: E("your-email-address"), fields: { email: "claimant@example.com" }, next: "/sign-in-or-create" },
  { path: "/verify/your-details", fields: { email: "claimant@example.com" }, next: "/sign-in-or-create" },
  { path: "/sign-in-or-create", fields: { optionSelected: "create" }, next: "/enter-email-create" },
  { path: "/sign-in-or-create", fields: { optionSelected: "sign-in" }, next: "/enter-password" },
  { path: "/enter-email-create", fields: { email: "claimant@example.com" }, next: "/enter-code" },
  { path: "/enter-password", fields: { password: "anything" }, next: "/enter-code" },
  { path: "/enter-code", fields: { code: "123456" }, next: new RegExp(`^/home\\?code=123456&client_id=PIP-OL&state=${UUID}$`) },
  { path: "/home", fields: {}, next: R("start") },
  { given: [[R("ready-to-submit-first-stage"), {}]], path: "/home", fields: {}, next: `${HI}/task-list` },
  { path: R("start"), fields: {}, next: R("additional-support-communication") },
  { path: R("additional-support-communication"), fields: { communication: "no" }, next: R("additional-support-understanding") },
  { path: R("additional-support-understanding"), fields: { understanding: "yes" }, next: R("additional-support-helping") },
  { path: R("additional-support-understanding"), fields: { understanding: "no" }, next: R("additional-support-check-answers") },
  { path: R("additional-support-helping"), fields: { helping: "yes" }, next: R("additional-support-helpers-name") },
  { path: R("additional-support-helping"), fields: { helping: "no" }, next: R("additional-support-check-answers") },
  { path: R("additional-support-helpers-name"), fields: { firstname: "Sam", surname: "O'Neill" }, next: R("additional-support-check-answers") },
  { path: R("additional-support-check-answers"), fields: {}, next: R("personal-details-name") },
  { path: R("personal-details-name"), fields: { firstname: "Alex", surname: "Jones" }, next: R("personal-details-date-of-birth") },
  { path: R("personal-details-date-of-birth"), fields: { "dateOfBirth[dd]": "3", "dateOfBirth[mm]": "7", "dateOfBirth[yyyy]": "1980" }, next: R("personal-details-address") },
  { path: R("personal-details-address"), fields: { ...ADDRESS("address", "NE1 1AA"), write: "yes" }, next: R("personal-details-contact-details") },
  { path: R("personal-details-address"), fields: { ...ADDRESS("address", "NE1 1AA"), write: "no" }, next: R("personal-details-alternative-address") },
  { path: R("personal-details-address"), fields: { ...ADDRESS("address", "BH23 1AA"), write: "yes" }, next: R("postcode/you-cannot-claim-online") },
  // Any UK postcode is taken for a contact address, outside the online areas too.
  { path: R("personal-details-alternative-address"), fields: ADDRESS("alternative-address", "SW1A 1AA"), next: R("personal-details-contact-details") },
  { path: R("personal-details-contact-details"), fields: { mobile: "07700900000", alternativeNumber: "", textphone: "", sms: "no" }, next: R("personal-details-bank-account") },
  { path: R("personal-details-bank-account"), fields: { bankAccount: "no" }, next: R("personal-details-bank-account-no-details") },
  { path: R("personal-details-bank-account"), fields: { bankAccount: "yes" }, next: R("personal-details-bank-account-details") },
  { path: R("personal-details-bank-account-no-details"), fields: {}, next: R("personal-details-another-format") },
  {
    path: R("personal-details-bank-account-details"),
    fields: { accountName: "A Jones", sortCode: "30-94-30", accountNumber: "12345678", rollNumber: "" },
    next: R("personal-details-another-format"),
  },
  {
    path: R("personal-details-bank-account-details"),
    fields: { accountName: "A Jones", sortCode: "309430", accountNumber: "99999999", rollNumber: "" },
    next: R("personal-details-bank-account-details-error"),
  },
  { path: R("personal-details-bank-account-details-error"), fields: {}, next: R("personal-details-another-format") },
  { path: R("personal-details-another-format"), fields: { alternativeFormat: "no" }, next: R("personal-details-check-answers") },
  { path: R("personal-details-another-format"), fields: { alternativeFormat: "yes" }, next: R("personal-details-communication-format-type") },
  ...["personal-details-braille", "personal-details-sign-language", "personal-details-audio", "personal-details-other-formats"].map(
    (v): Branch => ({ path: R("personal-details-communication-format-type"), fields: { otherFormat: v }, next: R(v) }),
  ),
  { path: R("personal-details-braille"), fields: { braille: "type2" }, next: R("personal-details-check-answers") },
  { path: R("personal-details-sign-language"), fields: { signLanguage: "impeg" }, next: R("personal-details-check-answers") },
  { path: R("personal-details-audio"), fields: { audio: "mp3" }, next: R("personal-details-check-answers") },
  { path: R("personal-details-other-formats"), fields: { otherFormats: "large16" }, next: R("personal-details-check-answers") },
  ...["paper", "largeOther", "a11ypdf", "email", "other"].map(
    (v): Branch => ({ path: R("personal-details-other-formats"), fields: { otherFormats: v }, next: R("personal-details-other-format-details") }),
  ),
  { given: [[R("personal-details-other-formats"), { otherFormats: "paper" }]], path: R("personal-details-other-format-details"), fields: { paper: "Yellow" }, next: R("personal-details-check-answers") },
  { path: R("personal-details-check-answers"), fields: {}, next: R("presence-nationality") },
  { path: R("presence-nationality"), fields: { nationality: "british" }, next: R("presence-recent") },
  { path: R("presence-nationality"), fields: { nationality: "irish" }, next: R("presence-recent") },
  { path: R("presence-nationality"), fields: { nationality: "eea" }, next: R("presence-nationality-select") },
  { path: R("presence-nationality"), fields: { nationality: "other" }, next: R("presence-nationality-select") },
  { given: [[R("presence-nationality"), { nationality: "eea" }]], path: R("presence-nationality-select"), fields: { selectedNationality: "French" }, next: R("presence-living-in-uk") },
  { given: [[R("presence-nationality"), { nationality: "other" }]], path: R("presence-nationality-select"), fields: { selectedNationality: "Australian" }, next: R("presence-recent") },
  { path: R("presence-living-in-uk"), fields: { livingInUk: "no" }, next: R("presence-check-answers") },
  { path: R("presence-living-in-uk"), fields: { livingInUk: "yes" }, next: R("presence-recent") },
  { path: R("presence-living-in-uk"), fields: { livingInUk: "dontknow" }, next: R("presence-recent") },
  { given: [[R("presence-nationality"), { nationality: "british" }]], path: R("presence-recent"), fields: { recent: "yes" }, next: R("presence-eea-question") },
  { given: [[R("presence-nationality"), { nationality: "british" }]], path: R("presence-recent"), fields: { recent: "dontknow" }, next: R("presence-eea-question") },
  { given: [[R("presence-nationality"), { nationality: "british" }]], path: R("presence-recent"), fields: { recent: "no" }, next: R("presence-check-answers") },
  { given: [[R("presence-nationality"), { nationality: "other" }]], path: R("presence-recent"), fields: { recent: "yes" }, next: R("presence-check-answers") },
  { path: R("presence-eea-question"), fields: { "eeaQuestion[]": ["pensionOrBenefit", "insurance"] }, next: R("presence-check-answers") },
  { path: R("presence-check-answers"), fields: {}, next: R("about-your-health-your-health-care-professionals") },
  { path: R("about-your-health-your-health-care-professionals"), fields: { tellus: "yes" }, next: R("about-your-health-health-professional-details") },
  { path: R("about-your-health-your-health-care-professionals"), fields: { tellus: "no" }, next: R("about-your-health-health-professional-share-consent") },
  {
    path: R("about-your-health-health-professional-details"),
    fields: { name: "Dr Sandbox", profession: "GP", phoneNumber: "01910000000", ...ADDRESS("address", "NE1 1AA"), lastContact: "About a month ago" },
    next: R("about-your-health-health-professional-add-another"),
  },
  { path: R("about-your-health-health-professional-add-another"), fields: { another: "yes" }, next: R("about-your-health-health-professional-details") },
  { path: R("about-your-health-health-professional-add-another"), fields: { another: "no" }, next: R("about-your-health-health-professional-share-consent") },
  { path: R("about-your-health-health-professional-share-consent"), fields: { healthProfessionalShareConsent: "no" }, next: R("about-your-health-accommodation") },
  { path: R("about-your-health-accommodation"), fields: { accommodation: "none" }, next: R("about-your-health-check-answers") },
  ...["hospital", "hospice", "carehome", "other"].map(
    (v): Branch => ({ path: R("about-your-health-accommodation"), fields: { accommodation: v }, next: R("about-your-health-accommodation-admission") }),
  ),
  // Today in tests is 4 March 2026: a stay from 1 March is recent, one from last year is not.
  {
    path: R("about-your-health-accommodation-admission"),
    fields: { "accommodationAdmission[dd]": "1", "accommodationAdmission[mm]": "3", "accommodationAdmission[yyyy]": "2026" },
    next: R("about-your-health-check-answers"),
  },
  {
    path: R("about-your-health-accommodation-admission"),
    fields: { "accommodationAdmission[dd]": "1", "accommodationAdmission[mm]": "3", "accommodationAdmission[yyyy]": "2025" },
    next: R("about-your-health-accommodation-address"),
  },
  {
    path: R("about-your-health-accommodation-address"),
    fields: { accommodationName: "St Mary's", ...ADDRESS("accommodationAddress", "BH1 1AA") },
    next: R("about-your-health-check-answers"),
  },
  { path: R("about-your-health-check-answers"), fields: {}, next: R("motability-motability-scheme") },
  { path: R("motability-motability-scheme"), fields: { motabilityScheme: "yes" }, next: R("ready-to-submit-first-stage") },
  { path: R("motability-motability-scheme"), fields: { motabilityScheme: "no" }, next: R("ready-to-submit-first-stage") },
  { path: R("ready-to-submit-first-stage"), fields: {}, next: "/home" },
  // Health information
  { path: `${HI}/your-health/check-your-conditions`, fields: { action: "add" }, next: new RegExp(`^${HI}/add-condition/${UUID}/what-condition$`) },
  { path: `${HI}/health-professionals/health-care-professionals`, fields: { tellus: "yes" }, next: `${HI}/health-professionals/your-health-care-professionals` },
  { path: `${HI}/health-professionals/health-care-professionals`, fields: { tellus: "no" }, next: `${HI}/health-professionals/check-your-answers` },
  { path: `${HI}/health-professionals/your-health-care-professionals`, fields: { action: "add" }, next: new RegExp(`^${HI}/add-health-professional/${UUID}/details$`) },
  { path: `${HI}/health-professionals/your-health-care-professionals`, fields: { action: "continue" }, next: `${HI}/health-professionals/check-your-answers` },
  { path: `${HI}/health-professionals/check-your-answers`, fields: {}, next: `${HI}/task-list` },
  ...SLUGS.flatMap((slug): Branch[] => [
    { path: `${HI}/${slug}/affected-by-condition`, fields: { affected: "no" }, next: `${HI}/${slug}/check-your-answers` },
    {
      path: `${HI}/${slug}/affected-by-condition`,
      fields: { affected: "yes" },
      next: `${HI}/${slug}/${{ "eating-drinking": "feeding-tube", "moving-around": "walking-distance" }[slug] ?? "difficulties"}`,
    },
    {
      path: `${HI}/${slug}/difficulties`,
      fields: { difficulties: "Hard." },
      next: `${HI}/${slug}/${slug === "managing-treatments" ? "therapies" : "check-your-answers"}`,
    },
    { path: `${HI}/${slug}/check-your-answers`, fields: {}, next: `${HI}/task-list` },
  ]),
  { path: `${HI}/eating-drinking/feeding-tube`, fields: { feedingTube: "no" }, next: `${HI}/eating-drinking/difficulties` },
  { path: `${HI}/managing-treatments/therapies`, fields: { therapies: "Physio." }, next: `${HI}/managing-treatments/check-your-answers` },
  { path: `${HI}/moving-around/walking-distance`, fields: { walkingDistance: "varies" }, next: `${HI}/moving-around/distance-varies` },
  { path: `${HI}/moving-around/walking-distance`, fields: { walkingDistance: "20-to-50-metres" }, next: `${HI}/moving-around/difficulties` },
  { path: `${HI}/moving-around/distance-varies`, fields: { distanceVaries: "Pain." }, next: `${HI}/moving-around/difficulties` },
  { path: `${HI}/adjustments/adjustments-assessment`, fields: { adjustments: "yes" }, next: `${HI}/adjustments/adjustments-info` },
  { path: `${HI}/adjustments/adjustments-assessment`, fields: { adjustments: "no" }, next: `${HI}/adjustments/check-your-answers` },
  { path: `${HI}/adjustments/adjustments-info`, fields: { adjustmentsInfo: "Ground floor." }, next: `${HI}/adjustments/check-your-answers` },
  { path: `${HI}/interpreter/interpreter-service`, fields: { interpreter: "yes" }, next: `${HI}/interpreter/language-info` },
  { path: `${HI}/interpreter/interpreter-service`, fields: { interpreter: "no" }, next: `${HI}/interpreter/check-your-answers` },
  { path: `${HI}/interpreter/language-info`, fields: { language: "French" }, next: `${HI}/interpreter/check-your-answers` },
  { path: `${HI}/additional-information/anything-else`, fields: { anythingElse: "yes" }, next: `${HI}/additional-information/about-health-condition` },
  { path: `${HI}/additional-information/anything-else`, fields: { anythingElse: "no" }, next: `${HI}/additional-information/check-your-answers` },
  { path: `${HI}/additional-information/about-health-condition`, fields: { aboutHealthCondition: "More." }, next: `${HI}/additional-information/check-your-answers` },
  { path: `${HI}/additional-information/check-your-answers`, fields: {}, next: `${HI}/task-list` },
];

const SUBMIT_BRANCHES: Branch[] = [
  { path: `${HI}/submit-application/supporting-evidence`, fields: {}, next: `${HI}/submit-application/what-to-upload` },
  { path: `${HI}/submit-application/what-to-upload`, fields: { uploadNow: "yes" }, next: new RegExp(`^${HI}/upload/${UUID}/file$`) },
  { path: `${HI}/submit-application/what-to-upload`, fields: { uploadNow: "no" }, next: `${HI}/submit-application/check-your-answers` },
  { path: `${HI}/submit-application/uploaded-files`, fields: { action: "another" }, next: new RegExp(`^${HI}/upload/${UUID}/file$`) },
  { path: `${HI}/submit-application/uploaded-files`, fields: { action: "continue" }, next: `${HI}/submit-application/check-your-answers` },
  { path: `${HI}/submit-application/check-your-answers`, fields: {}, next: `${HI}/submit-application/declaration` },
  { path: `${HI}/submit-application/declaration`, fields: {}, next: `${HI}/submit-application/confirmation` },
];

describe("branching", () => {
  let sb: Sandbox;
  before(async () => {
    sb = await sandbox();
    const c = await client(sb.origin);
    const r = await c.control("POST", "/__sandbox/config", { ninosWithAccount: ["AB 12 34 56 C"], failingAccountNumbers: ["99999999"] });
    assert.equal(r.status, 200);
  });
  after(async () => {
    await sb.close();
  });

  async function check(c: Client, b: Branch): Promise<void> {
    for (const [p, f] of b.given ?? []) await c.answer(p, f);
    const to = await c.answer(b.path, b.fields);
    const label = `${b.path} ${JSON.stringify(b.fields)}`;
    if (typeof b.next === "string") assert.equal(to, b.next, label);
    else assert.match(to, b.next, label);
    // Redirects are relative, and the page redirected to is served.
    const page = await c.get(to);
    assert.equal(page.status, 200, `${label} → ${to}`);
  }

  test("each answer on a branching page leads to its next page", async () => {
    for (const b of BRANCHES) await check(await client(sb.origin), b);
  });

  test("the submit-application pages, once every section is Completed", async () => {
    const c = await client(sb.origin);
    await completeSections(c);
    for (const b of SUBMIT_BRANCHES) await check(c, b);
  });

  test("every dead end is reached by its answer and offers no way on", async () => {
    const deadEnds = new Set(BRANCHES.map((b) => b.next).filter((n): n is string => typeof n === "string" && /cannot-claim|not-eligible|may-be-eligible-when-16|over-state-pension-age/.test(n)));
    assert.equal(deadEnds.size, 8);
    const c = await client(sb.origin);
    for (const path of deadEnds) {
      const r = await c.get(path);
      assert.equal(r.doc.querySelector("main h1")!.text.trim(), "You cannot apply online", path);
      assert.ok(!r.doc.querySelector("main form"), path);
      assert.equal((await c.post(path, {})).status, 405, path);
    }
  });

  test("the submit-application pages are not there until every other section is Completed", async () => {
    const c = await client(sb.origin);
    assert.equal((await c.get(`${HI}/submit-application/supporting-evidence`)).status, 404);
    assert.equal((await c.get(`${HI}/submit-application/declaration`)).status, 404);
  });

  test("identifiers are lower case unless the switch asks for upper case, and unknown ones are not found", async () => {
    const c = await client(sb.origin);
    const lower = await c.answer(`${HI}/your-health/check-your-conditions`, { action: "add" });
    assert.match(lower, new RegExp(`/${UUID}/`));
    assert.equal((await c.get(lower.replace(/[0-9a-f]{8}-/, "00000000-"))).status, 404);
    await c.control("POST", "/__sandbox/config", { upperCaseIds: true });
    try {
      const upper = await c.answer(`${HI}/your-health/check-your-conditions`, { action: "add" });
      assert.match(upper, /\/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\/what-condition$/);
      assert.equal((await c.get(upper)).status, 200);
    } finally {
      await c.control("POST", "/__sandbox/config", { upperCaseIds: false });
    }
  });
});
