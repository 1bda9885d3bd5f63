// Server-side checks: each refused input gives the error summary link and the field error, keeps the
// answers on the page and records nothing; the sandbox's own placeholders pass.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import type { HTMLElement } from "node-html-parser";
import { client, completeSections, errorSummary, HI, PDF, sandbox, type Client, type MultipartPart } from "./helpers";
import type { Sandbox } from "../src/server";

const E = (s: string): string => `/eligibility/${s}`;
const R = (s: string): string => `/registration/${s}`;

const ADDRESS = {
  "address[address1]": "1 Sandbox Street",
  "address[address2]": "",
  "address[address3]": "Newcastle",
  "address[address4]": "Tyne and Wear",
  "address[country]": "England",
  "address[postcode]": "NE1 1AA",
  write: "yes",
};
const CONTACT = { mobile: "07700900000", alternativeNumber: "", textphone: "", sms: "no" };
const BANK = { accountName: "A Jones", sortCode: "309430", accountNumber: "12345678", rollNumber: "" };
const ACCOMMODATION = {
  accommodationName: "St Mary's",
  "accommodationAddress[address1]": "1 Hospital Road",
  "accommodationAddress[address2]": "",
  "accommodationAddress[address3]": "Bournemouth",
  "accommodationAddress[address4]": "Dorset",
  "accommodationAddress[country]": "England",
  "accommodationAddress[postcode]": "BH1 1AA",
};
const DOB = (dd: string, mm: string, yyyy: string) => ({ "dateOfBirth[dd]": dd, "dateOfBirth[mm]": mm, "dateOfBirth[yyyy]": yyyy });
const ADMISSION = (dd: string, mm: string, yyyy: string) => ({
  "accommodationAdmission[dd]": dd, "accommodationAdmission[mm]": mm, "accommodationAdmission[yyyy]": yyyy,
});
const long = (n: number): string => "a".repeat(n);

interface Bad {
  rule: string;
  path: string;
  fields: Record<string, string | string[]>;
  /** The error summary's link target and a part of its text. */
  href: string;
  message: RegExp;
}

const BAD: Bad[] = [
  { rule: "postcode", path: E("what-is-your-postcode"), fields: { postcode: "Sandbox answer" }, href: "#postcode", message: /real postcode/ },
  { rule: "postcode required", path: E("what-is-your-postcode"), fields: { postcode: "  " }, href: "#postcode", message: /Enter your answer/ },
  { rule: "nino placeholder", path: E("your-national-insurance-number"), fields: { nino: "Sandbox answer" }, href: "#nino", message: /National Insurance number/ },
  { rule: "nino suffix", path: E("your-national-insurance-number"), fields: { nino: "QQ123456E" }, href: "#nino", message: /National Insurance number/ },
  { rule: "email", path: E("your-email-address"), fields: { email: "Sandbox answer" }, href: "#email", message: /email address/ },
  { rule: "radio value not offered", path: E("who-is-claiming"), fields: { whoIsApplying: "option9" }, href: "#whoIsApplying", message: /Select an answer/ },
  { rule: "radio missing", path: E("are-you-16-or-over"), fields: {}, href: "#overSixteen", message: /Select an answer/ },
  { rule: "name accents", path: R("personal-details-name"), fields: { firstname: "Zoë", surname: "Jones" }, href: "#firstname", message: /letters a to z/ },
  { rule: "name symbols together", path: R("personal-details-name"), fields: { firstname: "Jo", surname: "O'-Neill" }, href: "#surname", message: /letters a to z/ },
  { rule: "name length", path: R("personal-details-name"), fields: { firstname: long(36), surname: "Jones" }, href: "#firstname", message: /letters a to z/ },
  { rule: "helper name", path: R("additional-support-helpers-name"), fields: { firstname: "Sam", surname: "Smith\u2019s" }, href: "#surname", message: /letters, numbers/ },
  { rule: "date in the future", path: R("personal-details-date-of-birth"), fields: DOB("5", "3", "2026"), href: "#dateOfBirth-day", message: /today or in the past/ },
  { rule: "under 16", path: R("personal-details-date-of-birth"), fields: DOB("5", "3", "2010"), href: "#dateOfBirth-day", message: /^You must be 16 or over$/ },
  { rule: "two-digit year", path: R("personal-details-date-of-birth"), fields: DOB("1", "1", "80"), href: "#dateOfBirth-day", message: /4 numbers/ },
  { rule: "impossible date", path: R("personal-details-date-of-birth"), fields: DOB("31", "2", "1980"), href: "#dateOfBirth-day", message: /real date/ },
  { rule: "date missing", path: R("personal-details-date-of-birth"), fields: DOB("", "", ""), href: "#dateOfBirth-day", message: /Enter your date of birth/ },
  { rule: "county required", path: R("personal-details-address"), fields: { ...ADDRESS, "address[address4]": "" }, href: "#address-address4", message: /county/ },
  { rule: "address line length", path: R("personal-details-address"), fields: { ...ADDRESS, "address[address1]": "1A" }, href: "#address-address1", message: /3 to 35/ },
  { rule: "address line symbols", path: R("personal-details-address"), fields: { ...ADDRESS, "address[address3]": "New$castle" }, href: "#address-address3", message: /3 to 35/ },
  { rule: "address postcode placeholder", path: R("personal-details-address"), fields: { ...ADDRESS, "address[postcode]": "Sandbox answer" }, href: "#address-postcode", message: /real postcode/ },
  { rule: "country from the list", path: R("personal-details-address"), fields: { ...ADDRESS, "address[country]": "Atlantis" }, href: "#address-country", message: /country/ },
  { rule: "contact radio", path: R("personal-details-address"), fields: { ...ADDRESS, write: "" }, href: "#write", message: /Select an answer/ },
  { rule: "mobile +44", path: R("personal-details-contact-details"), fields: { ...CONTACT, mobile: "+447700900000" }, href: "#mobile", message: /without \+44/ },
  { rule: "mobile landline", path: R("personal-details-contact-details"), fields: { ...CONTACT, mobile: "01910000000" }, href: "#mobile", message: /mobile/ },
  { rule: "mobile required", path: R("personal-details-contact-details"), fields: { ...CONTACT, mobile: "" }, href: "#mobile", message: /Enter mobile number/ },
  { rule: "phone +44", path: R("personal-details-contact-details"), fields: { ...CONTACT, alternativeNumber: "+441910000000" }, href: "#alternativeNumber", message: /without \+44/ },
  { rule: "phone spaces", path: R("personal-details-contact-details"), fields: { ...CONTACT, textphone: "0191 000 0000" }, href: "#textphone", message: /digits only/ },
  { rule: "account name hyphen", path: R("personal-details-bank-account-details"), fields: { ...BANK, accountName: "A Smith-Jones" }, href: "#accountName", message: /name on the account/ },
  { rule: "sort code", path: R("personal-details-bank-account-details"), fields: { ...BANK, sortCode: "30943" }, href: "#sortCode", message: /sort code/ },
  { rule: "account number", path: R("personal-details-bank-account-details"), fields: { ...BANK, accountNumber: "12345" }, href: "#accountNumber", message: /6 and 8/ },
  { rule: "roll number", path: R("personal-details-bank-account-details"), fields: { ...BANK, rollNumber: "AB-12" }, href: "#rollNumber", message: /roll number/ },
  { rule: "select from the list", path: R("presence-nationality-select"), fields: { selectedNationality: "Martian" }, href: "#selectedNationality", message: /nationality/ },
  { rule: "none with others", path: R("presence-eea-question"), fields: { "eeaQuestion[]": ["none", "insurance"] }, href: "#eeaQuestion", message: /none of these on its own/ },
  { rule: "tick box not offered", path: R("presence-eea-question"), fields: { "eeaQuestion[]": ["pension"] }, href: "#eeaQuestion", message: /Select from the list/ },
  { rule: "no tick box", path: R("presence-eea-question"), fields: {}, href: "#eeaQuestion", message: /Select all that apply/ },
  { rule: "format details length", path: R("personal-details-other-format-details"), fields: { other: long(241) }, href: "#other", message: /240/ },
  { rule: "professional name length", path: R("about-your-health-health-professional-details"), fields: { name: long(57), profession: "GP", phoneNumber: "x", ...ADDRESS, lastContact: "May" }, href: "#name", message: /56/ },
  { rule: "professional phone required", path: R("about-your-health-health-professional-details"), fields: { name: "Dr A", profession: "GP", phoneNumber: "", ...ADDRESS, lastContact: "May" }, href: "#phoneNumber", message: /phone number/ },
  { rule: "last contact symbols", path: R("about-your-health-health-professional-details"), fields: { name: "Dr A", profession: "GP", phoneNumber: "1", ...ADDRESS, lastContact: "May!" }, href: "#lastContact", message: /last spoke/ },
  { rule: "admission in the future", path: R("about-your-health-accommodation-admission"), fields: ADMISSION("1", "4", "2026"), href: "#accommodationAdmission-day", message: /today or in the past/ },
  { rule: "place name", path: R("about-your-health-accommodation-address"), fields: { ...ACCOMMODATION, accommodationName: 'St "Mary"' }, href: "#accommodationName", message: /real postcode/ },
  { rule: "accommodation country required", path: R("about-your-health-accommodation-address"), fields: { ...ACCOMMODATION, "accommodationAddress[country]": "" }, href: "#accommodationAddress-country", message: /country/ },
  { rule: "text area over 5000", path: `${HI}/reading/difficulties`, fields: { difficulties: long(5001) }, href: "#difficulties", message: /5000 characters or fewer/ },
  { rule: "text area empty", path: `${HI}/reading/difficulties`, fields: { difficulties: " \r\n " }, href: "#difficulties", message: /Enter your answer/ },
  { rule: "free text over 5000", path: `${HI}/additional-information/about-health-condition`, fields: { aboutHealthCondition: "é".repeat(5001) }, href: "#aboutHealthCondition", message: /5000/ },
  { rule: "professional postcode", path: "PROFESSIONAL", fields: { name: "Dr A", profession: "GP", phoneNumber: "1", addressLine1: "1 High St", addressLine2: "", addressTown: "Leeds", addressPostcode: "LS1", lastSpokeToThem: "May" }, href: "#addressPostcode", message: /real postcode/ },
];

/** Placeholders the app fills in on a sandbox where an answer is missing: the pages take them. */
const GOOD: { path: string; fields: Record<string, string | string[]> }[] = [
  { path: E("what-is-your-postcode"), fields: { postcode: "NE1 1AA" } },
  { path: E("what-is-your-postcode"), fields: { postcode: "bh159zz" } },
  { path: E("your-national-insurance-number"), fields: { nino: "QQ123456C" } },
  { path: E("your-email-address"), fields: { email: "sandbox@example.com" } },
  { path: R("personal-details-name"), fields: { firstname: "Mary-Jane", surname: "O'Neill" } },
  { path: R("personal-details-date-of-birth"), fields: DOB("01", "01", "1980") },
  // 16 today is old enough.
  { path: R("personal-details-date-of-birth"), fields: DOB("4", "3", "2010") },
  { path: R("personal-details-address"), fields: ADDRESS },
  { path: R("personal-details-contact-details"), fields: { ...CONTACT, alternativeNumber: "01910000000" } },
  { path: R("personal-details-bank-account-details"), fields: { ...BANK, sortCode: "30 94 30" } },
  { path: R("presence-nationality-select"), fields: { selectedNationality: "French" } },
  { path: R("presence-eea-question"), fields: { "eeaQuestion[]": "none" } },
  { path: R("about-your-health-accommodation-admission"), fields: ADMISSION("4", "3", "2026") },
  { path: `${HI}/reading/difficulties`, fields: { difficulties: long(5000) } },
  // Line breaks count once, as the page's character count shows them.
  { path: `${HI}/reading/difficulties`, fields: { difficulties: `${long(2499)}\r\n${long(2499)}` } },
  { path: `${HI}/adjustments/adjustments-info`, fields: { adjustmentsInfo: "Sandbox answer: the AO had no value." } },
  { path: `${HI}/interpreter/language-info`, fields: { language: "Sandbox answer" } },
  { path: `${HI}/moving-around/walking-distance`, fields: { walkingDistance: "less-than-20-metres" } },
];

function valueShown(main: HTMLElement, name: string): string | string[] | null {
  const controls = main.querySelectorAll(`[name="${name}"]`);
  if (controls.length === 0) return null;
  const first = controls[0];
  const tag = first.tagName.toLowerCase();
  if (tag === "textarea") return first.text;
  if (tag === "select") return first.querySelector("option[selected]")?.getAttribute("value") ?? "";
  const type = first.getAttribute("type");
  if (type === "radio") return controls.find((c) => c.getAttribute("checked") !== undefined)?.getAttribute("value") ?? "";
  if (type === "checkbox") return controls.filter((c) => c.getAttribute("checked") !== undefined).map((c) => c.getAttribute("value") ?? "");
  return first.getAttribute("value") ?? "";
}

describe("validation", () => {
  let sb: Sandbox;
  let professionalPath: string;
  let c: Client;
  before(async () => {
    sb = await sandbox();
    c = await client(sb.origin);
    professionalPath = (await c.answer(`${HI}/health-professionals/your-health-care-professionals`, { action: "add" }));
  });
  after(async () => {
    await sb.close();
  });

  test("refused inputs: summary link, field error, answers kept, nothing recorded", async () => {
    for (const bad of BAD) {
      const path = bad.path === "PROFESSIONAL" ? professionalPath : bad.path;
      const fresh = await client(sb.origin);
      if (path === R("personal-details-other-format-details")) await fresh.answer(R("personal-details-other-formats"), { otherFormats: "other" });
      const r = await fresh.post(path, bad.fields);
      const label = `${bad.rule} (${path})`;
      assert.equal(r.status, 200, label);
      assert.match(r.doc.querySelector("title")!.text, /^Error: /, label);
      const summary = errorSummary(r.doc);
      const entry = summary.find((e) => e.href === bad.href);
      assert.ok(entry, `${label}: summary links ${bad.href}, got ${JSON.stringify(summary)}`);
      assert.match(entry!.text, bad.message, label);
      // The link target exists and its field shows the same message.
      const main = r.doc.querySelector("main")!;
      assert.ok(main.querySelector(bad.href), `${label}: ${bad.href} exists`);
      assert.ok(main.querySelectorAll(".govuk-error-message").some((m) => m.text.includes(entry!.text)), `${label}: field error`);
      for (const [name, value] of Object.entries(bad.fields)) {
        const shown = valueShown(main, name);
        if (shown === null) continue;
        if (Array.isArray(value)) {
          // Tick boxes keep what was ticked among the values offered.
          const offered = main.querySelectorAll(`[name="${name}"]`).map((x) => x.getAttribute("value"));
          assert.deepEqual([...(shown as string[])].sort(), value.filter((v) => offered.includes(v)).sort(), `${label}: ${name} kept`);
        } else if (main.querySelector(`[name="${name}"]`)!.tagName.toLowerCase() === "textarea") {
          assert.equal((shown as string).replace(/\r\n/g, "\n").trim(), value.replace(/\r\n/g, "\n").trim(), `${label}: ${name} kept`);
        } else {
          const type = main.querySelector(`[name="${name}"]`)!.getAttribute("type");
          const offered = main.querySelectorAll(`[name="${name}"]`).map((x) => x.getAttribute("value"));
          const expected = type === "radio" && !offered.includes(value) ? "" : main.querySelector(`select[name="${name}"]`) ? (selectShows(main, name, value)) : value;
          assert.equal(shown, expected, `${label}: ${name} kept`);
        }
      }
      const claim = await fresh.claim();
      assert.equal(claim.answers[path], undefined, `${label}: nothing recorded`);
      assert.deepEqual(claim.posts.at(-1), { path, outcome: "invalid" }, label);
    }
  });

  test("the placeholders and edge values are taken", async () => {
    for (const good of GOOD) {
      const fresh = await client(sb.origin);
      await fresh.answer(good.path, good.fields);
      assert.deepEqual((await fresh.claim()).answers[good.path], good.fields, good.path);
    }
  });
});

/** What a select shows after a refused value: the value when it is offered, else nothing chosen. */
function selectShows(main: HTMLElement, name: string, value: string): string {
  const offered = main.querySelectorAll(`select[name="${name}"] option`).map((o) => o.getAttribute("value"));
  return offered.includes(value) ? value : "";
}

describe("uploads", () => {
  let sb: Sandbox;
  let c: Client;
  let uploadPath: string;
  before(async () => {
    sb = await sandbox();
    c = await client(sb.origin);
    await completeSections(c);
    uploadPath = await c.answer(`${HI}/submit-application/what-to-upload`, { uploadNow: "yes" });
  });
  after(async () => {
    await sb.close();
  });

  const file = (filename: string, data: Buffer, type = "application/pdf"): MultipartPart => ({ name: "file", filename, type, data });
  const REFUSED: { name: string; parts: MultipartPart[]; message: RegExp }[] = [
    { name: "no file", parts: [file("", Buffer.alloc(0), "application/octet-stream")], message: /Select a file/ },
    { name: "empty", parts: [file("a.pdf", Buffer.alloc(0))], message: /empty/ },
    { name: "5 MB", parts: [file("big.pdf", Buffer.concat([PDF, Buffer.alloc(5 * 1024 * 1024 - PDF.length)]))], message: /smaller than 5MB/ },
    { name: "kind", parts: [file("run.exe", Buffer.from("MZ"))], message: /PDF, JPEG/ },
    { name: "not what its name says", parts: [file("letter.pdf", Buffer.from("hello"))], message: /damaged/ },
    { name: "two files", parts: [file("a.pdf", PDF), file("b.pdf", PDF)], message: /one file/ },
  ];

  test("refused files: the error on the page, nothing stored", async () => {
    for (const bad of REFUSED) {
      const r = await c.postMultipart(uploadPath, bad.parts);
      assert.equal(r.status, 200, bad.name);
      const summary = errorSummary(r.doc);
      assert.equal(summary[0]?.href, "#file", bad.name);
      assert.match(summary[0].text, bad.message, bad.name);
      assert.deepEqual((await c.claim()).uploads, [], bad.name);
    }
  });

  test("the placeholder file is taken and listed with its size and digest; its upload page is used up", async () => {
    const to = (await c.postMultipart(uploadPath, [file("sandbox-evidence.pdf", PDF)])).location;
    assert.equal(to, `${HI}/submit-application/uploaded-files`);
    const claim = await c.claim();
    assert.deepEqual(claim.uploads.map((u: any) => [u.name, u.type, u.size, u.sha256]), [
      ["sandbox-evidence.pdf", "application/pdf", 16, createHash("sha256").update(PDF).digest("hex")],
    ]);
    const listed = (await c.get(to!)).doc.querySelectorAll("main .govuk-summary-list__key").map((l) => l.text.trim());
    assert.deepEqual(listed, ["sandbox-evidence.pdf"]);
    assert.equal((await c.get(uploadPath)).status, 404);
  });

  test("a name is judged trimmed, and kept and listed composed (NFC)", async () => {
    const next = await c.answer(`${HI}/submit-application/uploaded-files`, { action: "another" });
    const to = (await c.postMultipart(next, [file("cafe\u0301 letter.pdf ", PDF)])).location;
    assert.equal(to, `${HI}/submit-application/uploaded-files`);
    assert.deepEqual((await c.claim()).uploads.map((u: any) => u.name), ["sandbox-evidence.pdf", "caf\u00e9 letter.pdf"]);
    const listed = (await c.get(to!)).doc.querySelectorAll("main .govuk-summary-list__key").map((l) => l.text.trim());
    assert.deepEqual(listed, ["sandbox-evidence.pdf", "caf\u00e9 letter.pdf"]);
  });

  test("a refusal armed for the upload pages' pattern refuses the next upload on any of them", async () => {
    await c.control("POST", "/__sandbox/faults", { validationError: { path: `${HI}/upload/:id/file`, message: "The selected file could not be uploaded – try again", field: "file", count: 1 } });
    const next = await c.answer(`${HI}/submit-application/uploaded-files`, { action: "another" });
    const refused = await c.postMultipart(next, [file("a.pdf", PDF)]);
    assert.equal(refused.status, 200);
    assert.match(errorSummary(refused.doc)[0].text, /could not be uploaded/);
    assert.equal((await c.postMultipart(next, [file("a.pdf", PDF)])).location, `${HI}/submit-application/uploaded-files`);
  });
});
