// Every page path the engine may meet: status, one <main>, title, the control names and button ids
// its selectors use, and the design system's own markup (no hand-written copies of components).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import type { HTMLElement } from "node-html-parser";
import { client, completeSections, HI, sandbox, SLUGS, type Client } from "./helpers";
import type { Sandbox } from "../src/server";

interface Row {
  path: string;
  heading: string;
  names?: string[];
  buttons?: string[];
}

const ADDRESS = (n: string): string[] => ["address1", "address2", "address3", "address4", "country", "postcode"].map((p) => `${n}[${p}]`);
const E = (s: string): string => `/eligibility/${s}`;
const R = (s: string): string => `/registration/${s}`;
const C = ["continue-button"];

const ACTIVITY_HEADINGS: Record<string, string> = {
  "preparing-food": "Preparing food",
  "eating-drinking": "Eating and drinking",
  "managing-treatments": "Managing treatments",
  "washing-bathing": "Washing and bathing",
  "using-toilet": "Using the toilet or managing incontinence",
  "dressing-undressing": "Dressing and undressing",
  "talking-listening-understanding": "Talking, listening and understanding",
  reading: "Reading",
  "mixing-other-people": "Mixing with other people",
  "managing-money": "Managing your money",
  "planning-following-journeys": "Planning and following journeys",
  "moving-around": "Moving around",
};

const DEAD_ENDS = [
  E("postcode/you-cannot-claim-online"),
  R("postcode/you-cannot-claim-online"),
  E("you-cannot-claim-online-for-someone-else"),
  E("currently-getting-pip-or-dla/cannot-claim-online"),
  E("what-you-need-to-claim-online/you-cannot-claim-online"),
  E("not-eligible-under-16"),
  E("may-be-eligible-when-16"),
  E("you-may-not-be-eligible-over-state-pension-age"),
];

function table(ids: { condition: string; professional: string; upload: string }): Row[] {
  return [
    { path: "/sign-in-or-create", heading: "Create your GOV.UK One Login or sign in", names: ["optionSelected"] },
    { path: "/enter-email-create", heading: "Enter your email address", names: ["email"], buttons: C },
    { path: "/enter-password", heading: "Enter your password", names: ["password"], buttons: C },
    { path: "/enter-code", heading: "Check your phone", names: ["code"], buttons: C },
    { path: E("check-if-eligible"), heading: "Check if you can claim PIP online", buttons: C },
    { path: E("what-do-you-want-to-do"), heading: "What do you want to do?", names: ["eligibilityRouting"], buttons: C },
    { path: E("are-you-16-or-over"), heading: "Are you 16 or over?", names: ["overSixteen"], buttons: C },
    { path: E("are-you-under-state-pension-age"), heading: "Are you under State Pension age?", names: ["statePensionAge"], buttons: C },
    { path: E("everyday-tasks-getting-around"), heading: "Everyday tasks and getting around", names: ["disability"], buttons: C },
    { path: E("you-may-not-be-eligible-everyday-tasks"), heading: "You may not be eligible for PIP", buttons: C },
    { path: E("hard-to-do-for-a-year"), heading: "Do you expect to find it hard to do these things for at least a year from when it started?", names: ["disabilityDailyTasks"], buttons: C },
    { path: E("you-may-be-eligible"), heading: "You may be eligible for PIP", buttons: C },
    { path: E("what-is-your-postcode"), heading: "What is your postcode?", names: ["postcode"], buttons: C },
    { path: E("who-is-claiming"), heading: "Who is claiming?", names: ["whoIsApplying"], buttons: C },
    { path: E("someone-can-help-you-claim-online"), heading: "Someone can help you claim online", buttons: C },
    { path: E("currently-getting-pip-or-dla"), heading: "Are you currently getting PIP or Disability Living Allowance?", names: ["receivePipOrDla"], buttons: C },
    { path: E("what-you-need-to-claim-online"), heading: "What you will need to claim online", names: ["whatYouNeed"], buttons: C },
    { path: E("your-national-insurance-number"), heading: "Your National Insurance number", names: ["nino"], buttons: C },
    { path: E("your-email-address"), heading: "Your email address", names: ["email"], buttons: C },
    { path: E("there-is-a-problem-registering-you"), heading: "There is a problem registering you" },
    { path: E("are-you-getting-dla-for-children"), heading: "Are you getting Disability Living Allowance for children?", buttons: C },
    { path: "/verify/your-details", heading: "Your email address", names: ["email"], buttons: C },
    { path: "/home", heading: "Your PIP application", buttons: C },
    ...DEAD_ENDS.map((path) => ({ path, heading: "You cannot apply online" })),
    { path: R("start"), heading: "Register for PIP", buttons: C },
    { path: R("additional-support-communication"), heading: "Communicating with us", names: ["communication"], buttons: C },
    { path: R("additional-support-understanding"), heading: "Communicating with us", names: ["understanding"], buttons: C },
    { path: R("additional-support-helping"), heading: "Is someone helping you with this claim?", names: ["helping"], buttons: C },
    { path: R("additional-support-helpers-name"), heading: "Name of the person helping you", names: ["firstname", "surname"], buttons: C },
    { path: R("additional-support-check-answers"), heading: "Check your answers", buttons: C },
    { path: R("personal-details-name"), heading: "Your name", names: ["firstname", "surname"], buttons: C },
    { path: R("personal-details-date-of-birth"), heading: "What is your date of birth?", names: ["dateOfBirth[dd]", "dateOfBirth[mm]", "dateOfBirth[yyyy]"], buttons: C },
    { path: R("personal-details-address"), heading: "Your address", names: [...ADDRESS("address"), "write"], buttons: C },
    { path: R("personal-details-alternative-address"), heading: "What address should we use to contact you?", names: ADDRESS("alternative-address"), buttons: C },
    { path: R("personal-details-contact-details"), heading: "Your contact details", names: ["mobile", "alternativeNumber", "textphone", "sms"], buttons: C },
    { path: R("personal-details-bank-account"), heading: "Your bank, building society or credit union account", names: ["bankAccount"], buttons: C },
    { path: R("personal-details-bank-account-no-details"), heading: "You can give your account details later", buttons: C },
    { path: R("personal-details-bank-account-details"), heading: "Bank, building society or credit union account details", names: ["accountName", "sortCode", "accountNumber", "rollNumber"], buttons: C },
    { path: R("personal-details-bank-account-details-error"), heading: "Your account details may be wrong", buttons: C },
    { path: R("personal-details-another-format"), heading: "Do you need communications in another format?", names: ["alternativeFormat"], buttons: C },
    { path: R("personal-details-communication-format-type"), heading: "Which communication format do you need?", names: ["otherFormat"], buttons: C },
    { path: R("personal-details-braille"), heading: "Which braille format do you need?", names: ["braille"], buttons: C },
    { path: R("personal-details-sign-language"), heading: "Which type of sign language do you need?", names: ["signLanguage"], buttons: C },
    { path: R("personal-details-audio"), heading: "Which type of audio format do you need?", names: ["audio"], buttons: C },
    { path: R("personal-details-other-formats"), heading: "Which other format do you need?", names: ["otherFormats"], buttons: C },
    { path: R("personal-details-other-format-details"), heading: "Give details for the format you need", names: ["other"], buttons: C },
    { path: R("personal-details-check-answers"), heading: "Check your answers", buttons: C },
    { path: R("presence-nationality"), heading: "What is your nationality?", names: ["nationality"], buttons: C },
    { path: R("presence-nationality-select"), heading: "What is your nationality?", names: ["selectedNationality"], buttons: C },
    { path: R("presence-living-in-uk"), heading: "Did you start living in the UK before 1 January 2021?", names: ["livingInUk"], buttons: C },
    { path: R("presence-recent"), heading: "Have you been in the UK for at least 2 of the last 3 years?", names: ["recent"], buttons: C },
    { path: R("presence-eea-question"), heading: "Do any of the following apply to you or a family member?", names: ["eeaQuestion[]"], buttons: C },
    { path: R("presence-check-answers"), heading: "Check your answers", buttons: C },
    { path: R("about-your-health-your-health-care-professionals"), heading: "Your health or care professionals", names: ["tellus"], buttons: C },
    {
      path: R("about-your-health-health-professional-details"),
      heading: "Your health or care professional’s details",
      names: ["name", "profession", "phoneNumber", ...ADDRESS("address"), "lastContact"],
      buttons: C,
    },
    { path: R("about-your-health-health-professional-add-another"), heading: "Are there any other health or care professionals you want to tell us about?", names: ["another"], buttons: C },
    {
      path: R("about-your-health-health-professional-share-consent"),
      heading: "Do you agree that your health and care professionals can share relevant information about your health conditions to support your claim?",
      names: ["healthProfessionalShareConsent"],
      buttons: C,
    },
    { path: R("about-your-health-accommodation"), heading: "Are you currently staying in any of these places?", names: ["accommodation"], buttons: C },
    { path: R("about-your-health-accommodation-admission"), heading: "When did you go into this accommodation?", names: ["accommodationAdmission[dd]", "accommodationAdmission[mm]", "accommodationAdmission[yyyy]"], buttons: C },
    { path: R("about-your-health-accommodation-address"), heading: "Accommodation address", names: ["accommodationName", ...ADDRESS("accommodationAddress")], buttons: C },
    { path: R("about-your-health-check-answers"), heading: "Check your answers", buttons: C },
    { path: R("motability-motability-scheme"), heading: "Motability Scheme", names: ["motabilityScheme"], buttons: C },
    { path: R("ready-to-submit-first-stage"), heading: "Submit the first part of your application", buttons: C },
    { path: `${HI}/task-list`, heading: "Tell us about your health" },
    { path: `${HI}/your-health/check-your-conditions`, heading: "Your health conditions", buttons: ["add-another-button", "continue-button"] },
    { path: `${HI}/add-condition/${ids.condition}/what-condition`, heading: "What is your condition?", names: ["conditionName", "approximateStartDate"], buttons: C },
    { path: `${HI}/add-condition/${ids.condition}/about-condition`, heading: "Tell us about Asthma", names: ["aboutCondition"], buttons: C },
    { path: `${HI}/your-health/check-your-answers`, heading: "Check your answers", buttons: C },
    { path: `${HI}/health-professionals/health-care-professionals`, heading: "Your health or care professionals", names: ["tellus"], buttons: C },
    { path: `${HI}/health-professionals/your-health-care-professionals`, heading: "Your health or care professionals", buttons: ["add-another-button", "continue-button"] },
    {
      path: `${HI}/add-health-professional/${ids.professional}/details`,
      heading: "Health or care professional’s details",
      names: ["name", "profession", "phoneNumber", "addressLine1", "addressLine2", "addressTown", "addressPostcode", "lastSpokeToThem"],
      buttons: C,
    },
    { path: `${HI}/health-professionals/check-your-answers`, heading: "Check your answers", buttons: C },
    ...SLUGS.flatMap((slug) => [
      { path: `${HI}/${slug}/affected-by-condition`, heading: ACTIVITY_HEADINGS[slug], names: ["affected"], buttons: C },
      { path: `${HI}/${slug}/difficulties`, heading: ACTIVITY_HEADINGS[slug], names: ["difficulties"], buttons: C },
      { path: `${HI}/${slug}/check-your-answers`, heading: "Check your answers", buttons: C },
    ]),
    { path: `${HI}/eating-drinking/feeding-tube`, heading: "Eating and drinking", names: ["feedingTube"], buttons: C },
    { path: `${HI}/managing-treatments/therapies`, heading: "Therapies you take at home with help from another person", names: ["therapies"], buttons: C },
    { path: `${HI}/moving-around/walking-distance`, heading: "Distance you can walk using any aids or appliances you need", names: ["walkingDistance"], buttons: C },
    { path: `${HI}/moving-around/distance-varies`, heading: "Why does the distance you can walk vary?", names: ["distanceVaries"], buttons: C },
    { path: `${HI}/adjustments/adjustments-assessment`, heading: "Adjustments at an assessment", names: ["adjustments"], buttons: C },
    { path: `${HI}/adjustments/adjustments-info`, heading: "Your access needs or adjustments", names: ["adjustmentsInfo"], buttons: C },
    { path: `${HI}/adjustments/check-your-answers`, heading: "Check your answers", buttons: C },
    { path: `${HI}/interpreter/interpreter-service`, heading: "Interpreter service", names: ["interpreter"], buttons: C },
    { path: `${HI}/interpreter/language-info`, heading: "Which language do you want to speak?", names: ["language"], buttons: C },
    { path: `${HI}/interpreter/check-your-answers`, heading: "Check your answers", buttons: C },
    { path: `${HI}/additional-information/anything-else`, heading: "Additional information", names: ["anythingElse"], buttons: C },
    {
      path: `${HI}/additional-information/about-health-condition`,
      heading: "Anything else you think we should know about how your health condition or disability affects you",
      names: ["aboutHealthCondition"],
      buttons: C,
    },
    { path: `${HI}/additional-information/check-your-answers`, heading: "Check your answers", buttons: C },
    { path: `${HI}/submit-application/supporting-evidence`, heading: "Supporting evidence", buttons: C },
    { path: `${HI}/submit-application/what-to-upload`, heading: "What to upload", names: ["uploadNow"], buttons: C },
    { path: `${HI}/upload/${ids.upload}/file`, heading: "Upload a file", names: ["file"], buttons: C },
    { path: `${HI}/submit-application/uploaded-files`, heading: "Uploaded files", buttons: C },
    { path: `${HI}/submit-application/check-your-answers`, heading: "Check your answers before sending your application", buttons: C },
    { path: `${HI}/submit-application/declaration`, heading: "Declaration" },
  ];
}

/** Checks that no component in `main` is a hand-written lookalike of the design system's. */
function assertDesignSystemMarkup(doc: HTMLElement, path: string): void {
  const html = doc.querySelector("html")!;
  assert.match(html.getAttribute("class") ?? "", /govuk-template/, path);
  assert.ok(doc.querySelector('link[href="/govuk-frontend.min.css"]'), `${path}: stylesheet`);
  assert.ok(doc.querySelector('script[type="module"][src="/sandbox.mjs"]'), `${path}: script`);
  for (const cls of ["govuk-header", "govuk-phase-banner", "govuk-footer", "govuk-skip-link"]) {
    const el = doc.querySelector(`.${cls}`);
    assert.ok(el, `${path}: .${cls}`);
    assert.ok(!el!.closest("main"), `${path}: .${cls} outside main`);
  }
  assert.match(doc.querySelector(".govuk-phase-banner")!.text, /SANDBOX/);
  const main = doc.querySelector("main")!;
  for (const r of main.querySelectorAll('input[type="radio"]')) {
    assert.equal(r.getAttribute("class"), "govuk-radios__input", path);
    assert.ok(r.closest('[data-module="govuk-radios"]'), `${path}: radios module`);
  }
  for (const b of main.querySelectorAll('input[type="checkbox"]')) assert.ok(b.closest('[data-module="govuk-checkboxes"]'), `${path}: checkboxes module`);
  for (const t of main.querySelectorAll('input[type="text"], input[type="email"], input[type="tel"], input[type="password"]')) {
    assert.match(t.getAttribute("class") ?? "", /\bgovuk-input\b/, path);
  }
  for (const t of main.querySelectorAll("textarea")) {
    assert.ok(t.closest('[data-module="govuk-character-count"][data-maxlength="5000"]'), `${path}: character count`);
    assert.equal(t.getAttribute("maxlength"), undefined, `${path}: nothing cut in the page`);
  }
  for (const s of main.querySelectorAll("select")) assert.match(s.getAttribute("class") ?? "", /govuk-select/, path);
  for (const b of main.querySelectorAll("button")) assert.equal(b.getAttribute("data-module"), "govuk-button", path);
  for (const f of main.querySelectorAll("form")) {
    assert.equal(f.getAttribute("method"), "post", path);
    assert.notEqual(f.getAttribute("novalidate"), undefined, `${path}: novalidate`);
  }
  assert.equal(main.querySelectorAll("[required]").length, 0, `${path}: no required attributes`);
}

describe("every page path", () => {
  let sb: Sandbox;
  let c: Client;
  let rows: Row[];

  before(async () => {
    sb = await sandbox();
    c = await client(sb.origin);
    await completeSections(c);
    const condition = /add-condition\/([0-9a-f-]{36})\//.exec(await c.answer(`${HI}/your-health/check-your-conditions`, { action: "add" }))![1];
    await c.answer(`${HI}/add-condition/${condition}/what-condition`, { conditionName: "Asthma", approximateStartDate: "2020" });
    const professional = /add-health-professional\/([0-9a-f-]{36})\//.exec(
      await c.answer(`${HI}/health-professionals/your-health-care-professionals`, { action: "add" }),
    )![1];
    const upload = /upload\/([0-9a-f-]{36})\//.exec(await c.answer(`${HI}/submit-application/what-to-upload`, { uploadNow: "yes" }))![1];
    rows = table({ condition, professional, upload });
  });
  after(async () => {
    await sb.close();
  });

  test("each answers 200 with one main, its title, the named controls and the button ids", async () => {
    assert.ok(rows.length >= 130, "the table covers the inventory");
    for (const row of rows) {
      const r = await c.get(row.path);
      assert.equal(r.status, 200, row.path);
      assert.equal(r.doc.querySelectorAll("main").length, 1, row.path);
      const main = r.doc.querySelector("main#main-content.govuk-main-wrapper");
      assert.ok(main, `${row.path}: the template's main`);
      assert.equal(r.doc.querySelector("title")!.text, `${row.heading} – PIP claim (sandbox) – GOV.UK`, row.path);
      assert.equal(main!.querySelector("h1")!.text.trim(), row.heading, row.path);
      for (const name of row.names ?? []) {
        assert.ok(main!.querySelector(`[name="${name}"]`), `${row.path}: control ${name}`);
      }
      for (const id of row.buttons ?? []) {
        const b = main!.querySelectorAll(`#${id}`);
        assert.equal(b.length, 1, `${row.path}: one #${id}`);
        const tag = b[0].tagName.toLowerCase();
        assert.ok(tag === "button" || (row.path === E("check-if-eligible") && tag === "a"), `${row.path}: #${id} is a button`);
      }
      if (!row.buttons?.includes("continue-button")) assert.ok(!main!.querySelector("#continue-button"), `${row.path}: no continue`);
      assertDesignSystemMarkup(r.doc, row.path);
    }
  });

  test("a page answered without a group name holds exactly one radio group", async () => {
    const single = [
      ...SLUGS.map((s) => `${HI}/${s}/affected-by-condition`),
      `${HI}/eating-drinking/feeding-tube`, `${HI}/moving-around/walking-distance`,
      `${HI}/adjustments/adjustments-assessment`, `${HI}/interpreter/interpreter-service`, `${HI}/additional-information/anything-else`,
      `${HI}/submit-application/what-to-upload`, `${HI}/health-professionals/health-care-professionals`,
      R("about-your-health-your-health-care-professionals"),
    ];
    for (const path of single) {
      const main = (await c.get(path)).doc.querySelector("main")!;
      const names = new Set(main.querySelectorAll('input[type="radio"]').map((r) => r.getAttribute("name")));
      assert.equal(names.size, 1, path);
      const values = main.querySelectorAll('input[type="radio"]').map((r) => r.getAttribute("value"));
      if (!path.endsWith("walking-distance")) assert.deepEqual(values, ["yes", "no"], path);
      else assert.ok(values.includes("varies"));
    }
    // Text pages of the second part: the intended control is the first of its kind.
    const main = (await c.get(`${HI}/interpreter/language-info`)).doc.querySelector("main")!;
    assert.equal(main.querySelectorAll("input.govuk-input").length, 1);
    assert.equal(main.querySelector("input.govuk-input")!.getAttribute("name"), "language");
  });

  test("the special buttons the engine looks for by text", async () => {
    const home = (await c.get("/home")).doc.querySelector("main")!;
    assert.match(home.querySelector("form button")!.text, /Continue your application/i);
    for (const s of ["additional-support-check-answers", "personal-details-check-answers", "presence-check-answers", "about-your-health-check-answers"]) {
      const main = (await c.get(R(s))).doc.querySelector("main")!;
      assert.ok(main.querySelectorAll("form button").some((b) => b.text.includes("Confirm and save")), s);
    }
    const decl = (await c.get(`${HI}/submit-application/declaration`)).doc.querySelector("main")!;
    const buttons = decl.querySelectorAll("button");
    assert.deepEqual(buttons.map((b) => b.text.trim()), ["Submit application"]);
    assert.ok(!decl.querySelector('[id="continue-button"]'));
    const e16 = (await c.get(E("there-is-a-problem-registering-you"))).doc.querySelector("main")!;
    assert.equal(e16.querySelector("a.govuk-link")!.text.trim(), "sign in");
  });

  test("control ids follow the names", async () => {
    const dob = (await c.get(R("personal-details-date-of-birth"))).doc.querySelector("main")!;
    assert.deepEqual(
      ["dd", "mm", "yyyy"].map((p) => dob.querySelector(`[name="dateOfBirth[${p}]"]`)!.id),
      ["dateOfBirth-day", "dateOfBirth-month", "dateOfBirth-year"],
    );
    const addr = (await c.get(R("personal-details-address"))).doc.querySelector("main")!;
    assert.equal(addr.querySelector('[name="address[address1]"]')!.id, "address-address1");
    assert.equal(addr.querySelector('select[name="address[country]"]')!.id, "address-country");
    const countries = addr.querySelectorAll('select[name="address[country]"] option').map((o) => o.text.trim()).filter((t) => t !== "Select a country");
    assert.deepEqual(countries.slice(0, 4), ["England", "Scotland", "Wales", "Northern Ireland"]);
    const radios = (await c.get(E("who-is-claiming"))).doc.querySelectorAll('main input[type="radio"]').map((r) => r.id);
    assert.deepEqual(radios, ["whoIsApplying", "whoIsApplying-2", "whoIsApplying-3"]);
    const none = (await c.get(R("presence-eea-question"))).doc.querySelector('main input[value="none"]')!;
    assert.equal(none.getAttribute("data-behaviour"), "exclusive");
  });

  test("no page but the confirmation has a path ending the way a confirmation does", () => {
    const endings = /(^|\/)(confirmation|application-submitted|application-sent|submitted|success|complete)$/i;
    assert.deepEqual(rows.map((r) => r.path).filter((p) => endings.test(p)), []);
  });
});

describe("the task list", () => {
  let sb: Sandbox;
  before(async () => {
    sb = await sandbox();
  });
  after(async () => {
    await sb.close();
  });

  const rowsOf = async (c: Client) =>
    (await c.get(`${HI}/task-list`)).doc.querySelectorAll("main li.govuk-task-list__item").map((li) => ({
      name: li.querySelector(".govuk-task-list__name-and-hint")!.text.replace(/\s+/g, " ").trim(),
      href: li.querySelector("a")?.getAttribute("href") ?? null,
      status: li.querySelector(".govuk-task-list__status")!.text.replace(/\s+/g, " ").trim(),
      hint: li.querySelector(".govuk-task-list__hint"),
    }));

  test("18 rows without hints; the submit row cannot start until the others are Completed", async () => {
    const c = await client(sb.origin);
    const rows = await rowsOf(c);
    assert.equal(rows.length, 18);
    assert.deepEqual(rows.slice(0, 2).map((r) => [r.name, r.href]), [
      ["Your health conditions", `${HI}/your-health/check-your-conditions`],
      ["Your health and care professionals", `${HI}/health-professionals/health-care-professionals`],
    ]);
    assert.deepEqual(rows.slice(2, 14).map((r) => r.href), SLUGS.map((s) => `${HI}/${s}/affected-by-condition`));
    assert.deepEqual(rows.slice(14, 17).map((r) => r.name), ["Adjustments at an assessment", "Interpreter service", "Additional information"]);
    assert.ok(rows.every((r) => r.hint === null));
    assert.deepEqual(rows[17], { name: "Submit application", href: null, status: "Cannot start yet", hint: null });
    assert.ok(rows.slice(0, 17).every((r) => r.status === "Not started"));
    // Only the last row mentions submitting.
    assert.deepEqual(rows.filter((r) => /submit/i.test(r.name) || /submit-application/.test(r.href ?? "")).length, 1);

    await completeSections(c);
    const done = await rowsOf(c);
    assert.ok(done.slice(0, 17).every((r) => r.status === "Completed"));
    assert.deepEqual([done[17].href, done[17].status], [`${HI}/submit-application/supporting-evidence`, "Not started"]);
  });

  test("a section moves Not started → In progress → Completed", async () => {
    const c = await client(sb.origin);
    const status = async () => (await rowsOf(c)).find((r) => r.name === "Reading")!.status;
    assert.equal(await status(), "Not started");
    assert.equal(await c.answer(`${HI}/reading/affected-by-condition`, { affected: "yes" }), `${HI}/reading/difficulties`);
    assert.equal(await status(), "In progress");
    await c.answer(`${HI}/reading/difficulties`, { difficulties: "Small print is hard." });
    assert.equal(await c.answer(`${HI}/reading/check-your-answers`), `${HI}/task-list`);
    assert.equal(await status(), "Completed");
    // The status text is exactly the word, as plain text, not a tag.
    const li = (await c.get(`${HI}/task-list`)).doc.querySelectorAll("main li.govuk-task-list__item")[9];
    assert.ok(!li.querySelector(".govuk-task-list__status .govuk-tag"));
  });

  test("the summaries list bare names, so names compare exactly", async () => {
    const c = await client(sb.origin);
    for (const name of ["Asthma", "Type 2 diabetes"]) {
      const to = await c.answer(`${HI}/your-health/check-your-conditions`, { action: "add" });
      await c.answer(await c.answer(to, { conditionName: name, approximateStartDate: "About 2 years ago" }), { aboutCondition: "Text" });
    }
    const dts = (await c.get(`${HI}/your-health/check-your-conditions`)).doc.querySelectorAll("main dl dt").map((d) => d.text.trim());
    assert.deepEqual(dts, ["Asthma", "Type 2 diabetes"]);

    await c.answer(R("about-your-health-your-health-care-professionals"), { tellus: "yes" });
    await c.answer(R("about-your-health-health-professional-details"), {
      name: "Dr Jane Smith", profession: "GP", phoneNumber: "0191 000 0000",
      "address[address1]": "1 High Street", "address[address2]": "", "address[address3]": "Newcastle", "address[address4]": "Tyne and Wear",
      "address[country]": "England", "address[postcode]": "NE1 1AA", lastContact: "Last month",
    });
    const lis = (await c.get(R("about-your-health-health-professional-add-another"))).doc.querySelectorAll("main ul.govuk-list li").map((l) => l.text.trim());
    assert.deepEqual(lis, ["Dr Jane Smith"]);
    const pdts = (await c.get(`${HI}/health-professionals/your-health-care-professionals`)).doc.querySelectorAll("main dl dt").map((d) => d.text.trim());
    assert.deepEqual(pdts, ["Dr Jane Smith"]);
  });
});
