// A whole claim by plain HTTP: every page answered in order by following the service's redirects,
// then the recorded claim compared with what was posted, field by field.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { client, HI, PDF, sandbox, SLUGS, type Client } from "./helpers";
import type { Sandbox } from "../src/server";

const E = (s: string): string => `/eligibility/${s}`;
const R = (s: string): string => `/registration/${s}`;
const UUID = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
const address = (p: string, line1: string, town: string, county: string, postcode: string) => ({
  [`${p}[address1]`]: line1, [`${p}[address2]`]: "", [`${p}[address3]`]: town, [`${p}[address4]`]: county,
  [`${p}[country]`]: "England", [`${p}[postcode]`]: postcode,
});

type Step =
  | { path: string; fields?: Record<string, string | string[]> }
  | { path: string; file: { filename: string; type: string; data: Buffer } };

const PROF1 = { name: "Dr Ada Hughes", profession: "GP", phoneNumber: "0191 496 0000", ...address("address", "1 Surgery Lane", "Newcastle", "Tyne and Wear", "NE1 4ST"), lastContact: "Last month" };
const PROF2 = { name: "Sam Patel", profession: "Physiotherapist", phoneNumber: "01202 000000", ...address("address", "2 Clinic Road", "Poole", "Dorset", "BH15 1AA"), lastContact: "In January" };
const PROF3 = { name: "Jo Wren", profession: "Nurse", phoneNumber: "01202 111111", addressLine1: "3 Ward Street", addressLine2: "", addressTown: "Poole", addressPostcode: "BH15 2BB", lastSpokeToThem: "Last week" };
const PNG = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from("rest of a picture")]);

const STEPS: Step[] = [
  { path: E("what-do-you-want-to-do"), fields: { eligibilityRouting: "option1" } },
  { path: E("are-you-16-or-over"), fields: { overSixteen: "yes" } },
  { path: E("are-you-under-state-pension-age"), fields: { statePensionAge: "yes" } },
  { path: E("everyday-tasks-getting-around"), fields: { disability: "no" } },
  { path: E("hard-to-do-for-a-year"), fields: { disabilityDailyTasks: "yes" } },
  { path: E("you-may-be-eligible") },
  { path: E("what-is-your-postcode"), fields: { postcode: "ne1 4st" } },
  { path: E("who-is-claiming"), fields: { whoIsApplying: "option2" } },
  { path: E("someone-can-help-you-claim-online") },
  { path: E("currently-getting-pip-or-dla"), fields: { receivePipOrDla: "no" } },
  { path: E("what-you-need-to-claim-online"), fields: { whatYouNeed: "yes" } },
  { path: E("your-national-insurance-number"), fields: { nino: "qq 12 34 56 c" } },
  { path: E("your-email-address"), fields: { email: "alex@example.com" } },
  { path: "/sign-in-or-create", fields: { optionSelected: "create" } },
  { path: "/enter-email-create", fields: { email: "alex@example.com" } },
  { path: "/enter-code", fields: { code: "246810" } },
  { path: "/home" },
  { path: R("start") },
  { path: R("additional-support-communication"), fields: { communication: "yes" } },
  { path: R("additional-support-understanding"), fields: { understanding: "yes" } },
  { path: R("additional-support-helping"), fields: { helping: "yes" } },
  { path: R("additional-support-helpers-name"), fields: { firstname: "Chris", surname: "O'Neill & Co" } },
  { path: R("additional-support-check-answers") },
  { path: R("personal-details-name"), fields: { firstname: "Alex", surname: "Jones-Smith" } },
  { path: R("personal-details-date-of-birth"), fields: { "dateOfBirth[dd]": "03", "dateOfBirth[mm]": "07", "dateOfBirth[yyyy]": "1980" } },
  { path: R("personal-details-address"), fields: { ...address("address", "Flat 3, 10 Grey Street", "Newcastle", "Tyne and Wear", "NE1 4ST"), write: "no" } },
  { path: R("personal-details-alternative-address"), fields: address("alternative-address", "5 Other Road", "London", "Greater London", "SW1A 1AA") },
  { path: R("personal-details-contact-details"), fields: { mobile: "07700900123", alternativeNumber: "01914960000", textphone: "", sms: "yes" } },
  { path: R("personal-details-bank-account"), fields: { bankAccount: "yes" } },
  { path: R("personal-details-bank-account-details"), fields: { accountName: "A Jones", sortCode: "30-94-30", accountNumber: "12345678", rollNumber: "" } },
  { path: R("personal-details-another-format"), fields: { alternativeFormat: "yes" } },
  { path: R("personal-details-communication-format-type"), fields: { otherFormat: "personal-details-other-formats" } },
  { path: R("personal-details-other-formats"), fields: { otherFormats: "paper" } },
  { path: R("personal-details-other-format-details"), fields: { paper: "Cream paper, please" } },
  { path: R("personal-details-check-answers") },
  { path: R("presence-nationality"), fields: { nationality: "eea" } },
  { path: R("presence-nationality-select"), fields: { selectedNationality: "French" } },
  { path: R("presence-living-in-uk"), fields: { livingInUk: "yes" } },
  { path: R("presence-recent"), fields: { recent: "yes" } },
  { path: R("presence-eea-question"), fields: { "eeaQuestion[]": ["pensionOrBenefit", "insurance"] } },
  { path: R("presence-check-answers") },
  { path: R("about-your-health-your-health-care-professionals"), fields: { tellus: "yes" } },
  { path: R("about-your-health-health-professional-details"), fields: PROF1 },
  { path: R("about-your-health-health-professional-add-another"), fields: { another: "yes" } },
  { path: R("about-your-health-health-professional-details"), fields: PROF2 },
  { path: R("about-your-health-health-professional-add-another"), fields: { another: "no" } },
  { path: R("about-your-health-health-professional-share-consent"), fields: { healthProfessionalShareConsent: "yes" } },
  { path: R("about-your-health-accommodation"), fields: { accommodation: "hospital" } },
  { path: R("about-your-health-accommodation-admission"), fields: { "accommodationAdmission[dd]": "1", "accommodationAdmission[mm]": "12", "accommodationAdmission[yyyy]": "2025" } },
  { path: R("about-your-health-accommodation-address"), fields: { accommodationName: "Royal Victoria Infirmary", ...address("accommodationAddress", "Queen Victoria Road", "Newcastle", "Tyne and Wear", "NE1 4LP") } },
  { path: R("about-your-health-check-answers") },
  { path: R("motability-motability-scheme"), fields: { motabilityScheme: "no" } },
  { path: R("ready-to-submit-first-stage") },
  { path: "/home" },
  // The task list is a page of links: the walk opens each section's first page itself.
  { path: `${HI}/your-health/check-your-conditions`, fields: { action: "add" } },
  { path: `${HI}/add-condition/<id>/what-condition`, fields: { conditionName: "Rheumatoid arthritis", approximateStartDate: "About 2 years ago" } },
  { path: `${HI}/add-condition/<id>/about-condition`, fields: { aboutCondition: "Swollen joints.\r\nWorse in the morning." } },
  { path: `${HI}/your-health/check-your-conditions`, fields: { action: "add" } },
  { path: `${HI}/add-condition/<id>/what-condition`, fields: { conditionName: "Depression", approximateStartDate: "2019" } },
  { path: `${HI}/add-condition/<id>/about-condition`, fields: { aboutCondition: "Low mood." } },
  { path: `${HI}/your-health/check-your-conditions`, fields: { action: "continue" } },
  { path: `${HI}/your-health/check-your-answers` },
  { path: `${HI}/health-professionals/health-care-professionals`, fields: { tellus: "yes" } },
  { path: `${HI}/health-professionals/your-health-care-professionals`, fields: { action: "add" } },
  { path: `${HI}/add-health-professional/<id>/details`, fields: PROF3 },
  { path: `${HI}/health-professionals/your-health-care-professionals`, fields: { action: "continue" } },
  { path: `${HI}/health-professionals/check-your-answers` },
  ...SLUGS.flatMap((slug): Step[] => [
    { path: `${HI}/${slug}/affected-by-condition`, fields: { affected: "yes" } },
    ...(slug === "eating-drinking" ? [{ path: `${HI}/${slug}/feeding-tube`, fields: { feedingTube: "no" } }] : []),
    ...(slug === "moving-around"
      ? [
          { path: `${HI}/${slug}/walking-distance`, fields: { walkingDistance: "varies" } },
          { path: `${HI}/${slug}/distance-varies`, fields: { distanceVaries: "Depends on the pain that day." } },
        ]
      : []),
    { path: `${HI}/${slug}/difficulties`, fields: { difficulties: `Difficulties with ${slug}.\r\nGood days and bad days.` } },
    ...(slug === "managing-treatments" ? [{ path: `${HI}/${slug}/therapies`, fields: { therapies: "Physiotherapy exercises with my partner." } }] : []),
    { path: `${HI}/${slug}/check-your-answers` },
  ]),
  { path: `${HI}/adjustments/adjustments-assessment`, fields: { adjustments: "yes" } },
  { path: `${HI}/adjustments/adjustments-info`, fields: { adjustmentsInfo: "A ground-floor room." } },
  { path: `${HI}/adjustments/check-your-answers` },
  { path: `${HI}/interpreter/interpreter-service`, fields: { interpreter: "yes" } },
  { path: `${HI}/interpreter/language-info`, fields: { language: "Polish" } },
  { path: `${HI}/interpreter/check-your-answers` },
  { path: `${HI}/additional-information/anything-else`, fields: { anythingElse: "yes" } },
  { path: `${HI}/additional-information/about-health-condition`, fields: { aboutHealthCondition: "x".repeat(5000) } },
  { path: `${HI}/additional-information/check-your-answers` },
  { path: `${HI}/submit-application/supporting-evidence` },
  { path: `${HI}/submit-application/what-to-upload`, fields: { uploadNow: "yes" } },
  { path: `${HI}/upload/<id>/file`, file: { filename: "sandbox-evidence.pdf", type: "application/pdf", data: PDF } },
  { path: `${HI}/submit-application/uploaded-files`, fields: { action: "another" } },
  { path: `${HI}/upload/<id>/file`, file: { filename: "hand x-ray.png", type: "image/png", data: PNG } },
  { path: `${HI}/submit-application/uploaded-files`, fields: { action: "continue" } },
  { path: `${HI}/submit-application/check-your-answers` },
];

let sb: Sandbox;
before(async () => {
  sb = await sandbox();
});
after(async () => {
  await sb.close();
});

const pattern = (p: string): RegExp => new RegExp(`^${p.replace(/[?]/g, "\\?").replace(/<id>/g, UUID)}(\\?.*)?$`);

test("a complete claim walked page by page is recorded exactly as posted", async () => {
  const c: Client = await client(sb.origin);
  const expected: Record<string, Record<string, string | string[]>> = {};
  const sectionsOpened = new Set<string>();

  // Start as the app does: at the start page, whose link-button leads on.
  const start = await c.get(E("check-if-eligible"));
  let at = start.doc.querySelector("main a#continue-button")!.getAttribute("href")!;

  for (const step of STEPS) {
    if (at === `${HI}/task-list` || at === "/home" && step.path.startsWith(HI)) {
      // Open the section from the task list by its link, as a claimant would.
      const rows = (await c.get(`${HI}/task-list`)).doc.querySelectorAll("main li.govuk-task-list__item a").map((a) => a.getAttribute("href"));
      assert.ok(rows.includes(step.path), `task list links ${step.path}`);
      sectionsOpened.add(step.path);
      at = step.path;
    }
    assert.match(at, pattern(step.path), `the walk is at ${at}, expected ${step.path}`);
    const page = await c.get(at);
    assert.equal(page.status, 200, at);
    const path = at.split("?")[0];
    let to: string | undefined;
    if ("file" in step) {
      const r = await c.postMultipart(path, [{ name: "file", ...step.file }]);
      assert.equal(r.status, 303, `${path}: ${r.text.slice(0, 200)}`);
      to = r.location;
    } else {
      to = await c.answer(path, step.fields ?? {});
      if (step.fields && Object.keys(step.fields).length > 0) expected[path] = step.fields;
    }
    at = to!;
  }

  // The confirmation is not there before the final submission.
  const early = await c.get(`${HI}/submit-application/confirmation`);
  assert.equal(early.status, 303);
  assert.equal(early.location, `${HI}/task-list`);
  assert.equal((await c.claim()).submitted, null);
  assert.equal(at, `${HI}/submit-application/declaration`);
  const declaration = await c.get(at);
  assert.ok(declaration.doc.querySelector("main form button"));
  const done = await c.answer(at, {});
  assert.equal(done, `${HI}/submit-application/confirmation`);
  const confirmation = await c.get(done);
  assert.equal(confirmation.status, 200);
  const claim = await c.claim();
  assert.match(confirmation.doc.querySelector("main .govuk-panel")!.text, new RegExp(claim.submitted.reference));

  // Field by field: every page's answers exactly as posted.
  assert.deepEqual(Object.keys(claim.answers).sort(), Object.keys(expected).sort());
  for (const [path, fields] of Object.entries(expected)) assert.deepEqual(claim.answers[path], fields, path);
  assert.deepEqual(
    claim.conditions.map((x: any) => [x.conditionName, x.approximateStartDate, x.aboutCondition]),
    [
      ["Rheumatoid arthritis", "About 2 years ago", "Swollen joints.\r\nWorse in the morning."],
      ["Depression", "2019", "Low mood."],
    ],
  );
  assert.deepEqual(claim.professionals.map((p: any) => [p.from, p.name, p.fields]), [
    ["registration", PROF1.name, PROF1],
    ["registration", PROF2.name, PROF2],
    ["health-information", PROF3.name, PROF3],
  ]);
  // A loop's pages keep every item, each under its own identifier, not only the last one posted.
  const visits = (p: string) => claim.visits[p] as { id: string | null; values: Record<string, string> }[];
  assert.deepEqual(visits(R("about-your-health-health-professional-details")).map((v) => v.values), [PROF1, PROF2]);
  assert.deepEqual(visits(`${HI}/add-health-professional/:id/details`).map((v) => [v.id, v.values]), [[claim.professionals[2].id, PROF3]]);
  assert.deepEqual(
    visits(`${HI}/add-condition/:id/what-condition`).map((v) => [v.id, v.values.conditionName]),
    claim.conditions.map((x: any) => [x.id, x.conditionName]),
  );
  assert.deepEqual(
    visits(`${HI}/add-condition/:id/about-condition`).map((v) => [v.id, v.values.aboutCondition]),
    claim.conditions.map((x: any) => [x.id, x.aboutCondition]),
  );
  assert.deepEqual(
    claim.uploads.map((u: any) => [u.name, u.type, u.size, u.sha256]),
    [
      ["sandbox-evidence.pdf", "application/pdf", PDF.length, createHash("sha256").update(PDF).digest("hex")],
      ["hand x-ray.png", "image/png", PNG.length, createHash("sha256").update(PNG).digest("hex")],
    ],
  );
  assert.equal(claim.firstPartSubmitted, true);
  assert.ok(Object.values(claim.sections).every((s) => s === "Completed"));
  assert.equal(Object.keys(claim.sections).length, 18);
  assert.ok(claim.posts.every((p: any) => p.outcome === "accepted"));
  assert.equal(sectionsOpened.size, 18);
});

test("a loop item's page answered again keeps one record of that item, with its latest answers, where it stood", async () => {
  const c: Client = await client(sb.origin);
  const ids: string[] = [];
  for (const name of ["Asthma", "Migraine"]) {
    const page = await c.answer(`${HI}/your-health/check-your-conditions`, { action: "add" });
    ids.push(page.split("/")[3]);
    await c.answer(page, { conditionName: name, approximateStartDate: "2020" });
  }
  await c.answer(`${HI}/add-condition/${ids[0]}/what-condition`, { conditionName: "Severe asthma", approximateStartDate: "2018" });
  const claim = await c.claim();
  assert.deepEqual(
    claim.visits[`${HI}/add-condition/:id/what-condition`].map((v: any) => [v.id, v.values.conditionName]),
    [[ids[0], "Severe asthma"], [ids[1], "Migraine"]],
  );
  // The existing record of the page stays as it was: the last answers posted on that address.
  assert.equal(claim.answers[`${HI}/add-condition/${ids[0]}/what-condition`].conditionName, "Severe asthma");
});
