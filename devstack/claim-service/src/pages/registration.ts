// Registration, the first part of the claim: additional support, personal details, presence in the
// UK, health professionals and accommodation, the Motability Scheme, and submitting this part.
import { newId, text } from "../claim";
import { readDate, startOfDay } from "../rules";
import { online, pageList, R, summaryOf, yesNo } from "./common";
import { EEA_NATIONALITIES, OTHER_NATIONALITIES } from "./lists";
import type { Ctx, PageDef } from "./types";

const { pages, page } = pageList();
export const REGISTRATION_PAGES: readonly PageDef[] = pages;

function answer(ctx: Ctx, path: string, name: string): string {
  return text(ctx.claim.answers[path], name);
}

function accommodationWords(ctx: Ctx): { date: string; name: string; address: string } {
  switch (answer(ctx, R("about-your-health-accommodation"), "accommodation")) {
    case "hospital": return { date: "When did you go into hospital?", name: "Hospital name", address: "Hospital address" };
    case "hospice": return { date: "When did you go into the hospice?", name: "Hospice name", address: "Hospice address" };
    default: return { date: "When did you go into this accommodation?", name: "Accommodation name", address: "Accommodation address" };
  }
}

const FORMAT_DETAILS: Record<string, { field: string; heading: string; rule: string }> = {
  paper: { field: "paper", heading: "Give details for what colour paper you need", rule: "formatDetails" },
  largeOther: { field: "custom", heading: "Give details for what size of large print you need", rule: "formatDetails" },
  a11ypdf: { field: "a11ypdf", heading: "Give the email address for your accessible PDF", rule: "email" },
  email: { field: "email", heading: "Give the email address we should use", rule: "email" },
  other: { field: "other", heading: "Give details for the format you need", rule: "formatDetails" },
};

function formatDetails(ctx: Ctx): { field: string; heading: string; rule: string } {
  return FORMAT_DETAILS[answer(ctx, R("personal-details-other-formats"), "otherFormats")] ?? FORMAT_DETAILS.other;
}

function professionalName(ctx: Ctx): string[] {
  return ctx.claim.professionals.map((p) => p.name);
}

page({ path: R("start"), heading: "Register for PIP", paragraphs: ["Tell us about yourself. It takes about 20 minutes."], next: () => R("additional-support-communication") });
page({
  path: R("additional-support-communication"),
  heading: "Communicating with us",
  fields: [yesNo("communication", "Do you have difficulty communicating with us?")],
  next: () => R("additional-support-understanding"),
});
page({
  path: R("additional-support-understanding"),
  heading: "Communicating with us",
  paragraphs: ["If you need help, call the PIP enquiry line: 0800 121 4433 (textphone 0800 121 4493)."],
  fields: [yesNo("understanding", "Do you need help to fill in forms or understand letters?")],
  next: (ctx) => (text(ctx.values, "understanding") === "yes" ? R("additional-support-helping") : R("additional-support-check-answers")),
});
page({
  path: R("additional-support-helping"),
  heading: "Is someone helping you with this claim?",
  fields: [yesNo("helping", "Is someone helping you with this claim?")],
  next: (ctx) => (text(ctx.values, "helping") === "yes" ? R("additional-support-helpers-name") : R("additional-support-check-answers")),
});
page({
  path: R("additional-support-helpers-name"),
  heading: "Name of the person helping you",
  fields: [
    { kind: "text", name: "firstname", label: "First name", rule: "helperName" },
    { kind: "text", name: "surname", label: "Last name", rule: "helperName" },
  ],
  next: () => R("additional-support-check-answers"),
});

function checkAnswers(slug: string, pagesOf: string[], next: string, extra: Partial<PageDef> = {}): void {
  page({
    path: R(slug),
    heading: "Check your answers",
    summary: summaryOf(pagesOf.map(R)),
    buttons: [{ text: "Confirm and save", id: "continue-button" }],
    next: () => next,
    ...extra,
  });
}
checkAnswers(
  "additional-support-check-answers",
  ["additional-support-communication", "additional-support-understanding", "additional-support-helping", "additional-support-helpers-name"],
  R("personal-details-name"),
);

page({
  path: R("personal-details-name"),
  heading: "Your name",
  fields: [
    { kind: "text", name: "firstname", label: "First name", rule: "personName" },
    { kind: "text", name: "surname", label: "Last name", rule: "personName" },
  ],
  next: () => R("personal-details-date-of-birth"),
});
page({
  path: R("personal-details-date-of-birth"),
  heading: "What is your date of birth?",
  fields: [{ kind: "date", name: "dateOfBirth", label: "What is your date of birth?", what: "your date of birth", notFuture: true, minAge: 16 }],
  next: () => R("personal-details-address"),
});
page({
  path: R("personal-details-address"),
  heading: "Your address",
  fields: [
    { kind: "address", name: "address", label: "Address", onlineDistrict: true },
    yesNo("write", "Is this the address we should use to contact you?"),
  ],
  next: (ctx) => {
    if (!online(ctx, text(ctx.values, "address[postcode]"))) return R("postcode/you-cannot-claim-online");
    return text(ctx.values, "write") === "no" ? R("personal-details-alternative-address") : R("personal-details-contact-details");
  },
});
page({
  path: R("personal-details-alternative-address"),
  heading: "What address should we use to contact you?",
  fields: [{ kind: "address", name: "alternative-address", label: "Address" }],
  next: () => R("personal-details-contact-details"),
});
page({
  path: R("personal-details-contact-details"),
  heading: "Your contact details",
  fields: [
    { kind: "text", name: "mobile", label: "Mobile number", rule: "mobile", inputType: "tel", classes: "govuk-input--width-20" },
    { kind: "text", name: "alternativeNumber", label: "Alternative phone number (optional)", rule: "phone", optional: true, inputType: "tel", classes: "govuk-input--width-20" },
    { kind: "text", name: "textphone", label: "Textphone (optional)", rule: "phone", optional: true, inputType: "tel", classes: "govuk-input--width-20" },
    yesNo("sms", "Do you want to receive text messages to update you on the progress of your claim?"),
  ],
  next: () => R("personal-details-bank-account"),
});
page({
  path: R("personal-details-bank-account"),
  heading: "Your bank, building society or credit union account",
  fields: [yesNo("bankAccount", "Can you provide bank, building society or credit union account details?")],
  next: (ctx) => (text(ctx.values, "bankAccount") === "no" ? R("personal-details-bank-account-no-details") : R("personal-details-bank-account-details")),
});
page({
  path: R("personal-details-bank-account-no-details"),
  heading: "You can give your account details later",
  paragraphs: ["We will contact you about how to get paid."],
  next: (ctx) => {
    delete ctx.claim.answers[R("personal-details-bank-account-details")];
    return R("personal-details-another-format");
  },
});
page({
  path: R("personal-details-bank-account-details"),
  heading: "Bank, building society or credit union account details",
  fields: [
    { kind: "text", name: "accountName", label: "Name on the account", rule: "accountName" },
    { kind: "text", name: "sortCode", label: "Sort code", rule: "sortCode", classes: "govuk-input--width-5" },
    { kind: "text", name: "accountNumber", label: "Account number", rule: "accountNumber", classes: "govuk-input--width-10" },
    { kind: "text", name: "rollNumber", label: "Building society roll number (if you have one)", rule: "rollNumber", optional: true, classes: "govuk-input--width-10" },
  ],
  next: (ctx) =>
    ctx.config.failingAccountNumbers.includes(text(ctx.values, "accountNumber").trim())
      ? R("personal-details-bank-account-details-error")
      : R("personal-details-another-format"),
});
page({
  path: R("personal-details-bank-account-details-error"),
  heading: "Your account details may be wrong",
  paragraphs: ["We could not check these account details with your bank."],
  links: [{ href: R("personal-details-bank-account-details"), text: "Enter account details again" }],
  buttons: [{ text: "Continue without account details", id: "continue-button" }],
  next: (ctx) => {
    delete ctx.claim.answers[R("personal-details-bank-account-details")];
    return R("personal-details-another-format");
  },
});
page({
  path: R("personal-details-another-format"),
  heading: "Do you need communications in another format?",
  fields: [yesNo("alternativeFormat", "Do you need communications in another format?")],
  next: (ctx) => (text(ctx.values, "alternativeFormat") === "yes" ? R("personal-details-communication-format-type") : R("personal-details-check-answers")),
});
page({
  path: R("personal-details-communication-format-type"),
  heading: "Which communication format do you need?",
  fields: [{
    kind: "radios", name: "otherFormat", label: "Which communication format do you need?",
    items: [
      { value: "personal-details-braille", text: "Braille" },
      { value: "personal-details-sign-language", text: "Sign language" },
      { value: "personal-details-audio", text: "Audio" },
      { value: "personal-details-other-formats", text: "Paper and other formats" },
    ],
  }],
  next: (ctx) => R(text(ctx.values, "otherFormat")),
});
page({
  path: R("personal-details-braille"),
  heading: "Which braille format do you need?",
  fields: [{ kind: "radios", name: "braille", label: "Which braille format do you need?", items: [{ value: "type1", text: "Type 1 – uncontracted" }, { value: "type2", text: "Type 2 – contracted" }] }],
  next: () => R("personal-details-check-answers"),
});
page({
  path: R("personal-details-sign-language"),
  heading: "Which type of sign language do you need?",
  fields: [{
    kind: "radios", name: "signLanguage", label: "Which type of sign language do you need?",
    items: [
      { value: "bsdvd", text: "British Sign Language on DVD" },
      { value: "bsmpeg", text: "British Sign Language as MPEG" },
      { value: "idvd", text: "Irish Sign Language on DVD" },
      { value: "impeg", text: "Irish Sign Language as MPEG" },
    ],
  }],
  next: () => R("personal-details-check-answers"),
});
page({
  path: R("personal-details-audio"),
  heading: "Which type of audio format do you need?",
  fields: [{
    kind: "radios", name: "audio", label: "Which type of audio format do you need?",
    items: [{ value: "cassette", text: "Cassette" }, { value: "cd", text: "CD" }, { value: "dvd", text: "DVD" }, { value: "mp3", text: "MP3" }],
  }],
  next: () => R("personal-details-check-answers"),
});
page({
  path: R("personal-details-other-formats"),
  heading: "Which other format do you need?",
  fields: [{
    kind: "radios", name: "otherFormats", label: "Which other format do you need?",
    items: [
      { value: "paper", text: "Coloured paper" },
      { value: "large16", text: "Large print, 16 point" },
      { value: "largeOther", text: "Large print, another size" },
      { value: "a11ypdf", text: "Accessible PDF" },
      { value: "email", text: "Email" },
      { value: "other", text: "Other" },
    ],
  }],
  next: (ctx) => (text(ctx.values, "otherFormats") === "large16" ? R("personal-details-check-answers") : R("personal-details-other-format-details")),
});
page({
  path: R("personal-details-other-format-details"),
  heading: (ctx) => formatDetails(ctx).heading,
  fields: (ctx) => [{ kind: "text", name: formatDetails(ctx).field, label: "Details", rule: formatDetails(ctx).rule }],
  next: () => R("personal-details-check-answers"),
});
checkAnswers(
  "personal-details-check-answers",
  [
    "personal-details-name", "personal-details-date-of-birth", "personal-details-address", "personal-details-alternative-address",
    "personal-details-contact-details", "personal-details-bank-account", "personal-details-bank-account-details",
    "personal-details-another-format", "personal-details-communication-format-type", "personal-details-braille",
    "personal-details-sign-language", "personal-details-audio", "personal-details-other-formats", "personal-details-other-format-details",
  ],
  R("presence-nationality"),
);

page({
  path: R("presence-nationality"),
  heading: "What is your nationality?",
  fields: [{
    kind: "radios", name: "nationality", label: "What is your nationality?",
    items: [
      { value: "british", text: "British" },
      { value: "irish", text: "Irish" },
      { value: "eea", text: "European Economic Area (EEA) or Swiss" },
      { value: "other", text: "Another nationality" },
    ],
  }],
  next: (ctx) => (["eea", "other"].includes(text(ctx.values, "nationality")) ? R("presence-nationality-select") : R("presence-recent")),
});
page({
  path: R("presence-nationality-select"),
  heading: "What is your nationality?",
  fields: (ctx) => [{
    kind: "select", name: "selectedNationality", label: "Nationality",
    options: answer(ctx, R("presence-nationality"), "nationality") === "other" ? OTHER_NATIONALITIES : EEA_NATIONALITIES,
  }],
  next: (ctx) => (answer(ctx, R("presence-nationality"), "nationality") === "eea" ? R("presence-living-in-uk") : R("presence-recent")),
});
page({
  path: R("presence-living-in-uk"),
  heading: "Did you start living in the UK before 1 January 2021?",
  fields: [{
    kind: "radios", name: "livingInUk", label: "Did you start living in the UK before 1 January 2021?",
    items: [{ value: "yes", text: "Yes" }, { value: "no", text: "No" }, { value: "dontknow", text: "I don't know" }],
  }],
  next: (ctx) => (text(ctx.values, "livingInUk") === "no" ? R("presence-check-answers") : R("presence-recent")),
});
page({
  path: R("presence-recent"),
  heading: "Have you been in the UK for at least 2 of the last 3 years?",
  fields: [{
    kind: "radios", name: "recent", label: "Have you been in the UK for at least 2 of the last 3 years?",
    items: [{ value: "yes", text: "Yes" }, { value: "no", text: "No" }, { value: "dontknow", text: "I don't know" }],
  }],
  next: (ctx) =>
    text(ctx.values, "recent") !== "no" && answer(ctx, R("presence-nationality"), "nationality") !== "other"
      ? R("presence-eea-question")
      : R("presence-check-answers"),
});
page({
  path: R("presence-eea-question"),
  heading: "Do any of the following apply to you or a family member?",
  fields: [{
    kind: "checkboxes", name: "eeaQuestion[]", idPrefix: "eeaQuestion", label: "Select all that apply",
    items: [
      { value: "pensionOrBenefit", text: "Getting a pension or benefit from a European Economic Area (EEA) country or Switzerland" },
      { value: "insurance", text: "Working, paying or have paid insurance connected to work in an EEA country or Switzerland." },
      { value: "none", text: "None of these", exclusive: true },
    ],
  }],
  next: () => R("presence-check-answers"),
});
checkAnswers(
  "presence-check-answers",
  ["presence-nationality", "presence-nationality-select", "presence-living-in-uk", "presence-recent", "presence-eea-question"],
  R("about-your-health-your-health-care-professionals"),
);

const R31 = R("about-your-health-health-professional-details");
page({
  path: R("about-your-health-your-health-care-professionals"),
  heading: "Your health or care professionals",
  fields: [yesNo("tellus", "Are there any health or care professionals that you would like to tell us about?")],
  next: (ctx) => {
    if (text(ctx.values, "tellus") === "yes") return R31;
    ctx.claim.professionals = [];
    return R("about-your-health-health-professional-share-consent");
  },
});
page({
  path: R31,
  heading: "Your health or care professional’s details",
  noPrefill: true,
  fields: [
    { kind: "text", name: "name", label: "Name", rule: "hcpName" },
    { kind: "text", name: "profession", label: "Profession", rule: "hcpProfession" },
    { kind: "text", name: "phoneNumber", label: "Phone number, including dialling code", rule: "hcpPhone", inputType: "tel", classes: "govuk-input--width-20" },
    { kind: "address", name: "address", label: "Address" },
    { kind: "text", name: "lastContact", label: "When did you last speak to them?", rule: "lastContact" },
  ],
  next: (ctx) => {
    ctx.claim.professionals.push({ id: newId(ctx.config), from: "registration", name: text(ctx.values, "name"), fields: { ...ctx.values } });
    return R("about-your-health-health-professional-add-another");
  },
});
page({
  path: R("about-your-health-health-professional-add-another"),
  heading: "Are there any other health or care professionals you want to tell us about?",
  bullets: professionalName,
  noPrefill: true,
  fields: [yesNo("another", "Are there any other health or care professionals you want to tell us about?")],
  next: (ctx) => (text(ctx.values, "another") === "yes" ? R31 : R("about-your-health-health-professional-share-consent")),
});
page({
  path: R("about-your-health-health-professional-share-consent"),
  heading: "Do you agree that your health and care professionals can share relevant information about your health conditions to support your claim?",
  fields: [{
    kind: "radios", name: "healthProfessionalShareConsent",
    label: "Do you agree that your health and care professionals can share relevant information about your health conditions to support your claim?",
    items: [{ value: "yes", text: "Yes, I agree" }, { value: "no", text: "No, I do not agree" }],
  }],
  next: () => R("about-your-health-accommodation"),
});
page({
  path: R("about-your-health-accommodation"),
  heading: "Are you currently staying in any of these places?",
  fields: [{
    kind: "radios", name: "accommodation", label: "Are you currently staying in any of these places?",
    items: [
      { value: "hospital", text: "Hospital" },
      { value: "hospice", text: "Hospice" },
      { value: "carehome", text: "Care home or nursing home" },
      { value: "other", text: "Other" },
      { value: "none", text: "None of these" },
    ],
  }],
  next: (ctx) => (text(ctx.values, "accommodation") === "none" ? R("about-your-health-check-answers") : R("about-your-health-accommodation-admission")),
});
/** An admission this recent needs no address: a short stay. */
export const RECENT_ADMISSION_DAYS = 28;
page({
  path: R("about-your-health-accommodation-admission"),
  heading: (ctx) => accommodationWords(ctx).date,
  fields: (ctx) => [{ kind: "date", name: "accommodationAdmission", label: accommodationWords(ctx).date, what: "the date you went in", notFuture: true }],
  next: (ctx) => {
    const d = readDate(
      { dd: text(ctx.values, "accommodationAdmission[dd]"), mm: text(ctx.values, "accommodationAdmission[mm]"), yyyy: text(ctx.values, "accommodationAdmission[yyyy]") },
      "",
    );
    const days = "date" in d ? (startOfDay(ctx.now).getTime() - d.date.getTime()) / 86_400_000 : Infinity;
    return days < RECENT_ADMISSION_DAYS ? R("about-your-health-check-answers") : R("about-your-health-accommodation-address");
  },
});
page({
  path: R("about-your-health-accommodation-address"),
  heading: (ctx) => accommodationWords(ctx).address,
  fields: (ctx) => [
    { kind: "text", name: "accommodationName", label: accommodationWords(ctx).name, rule: "placeName" },
    { kind: "address", name: "accommodationAddress", label: "Address", countryRequired: true },
  ],
  next: () => R("about-your-health-check-answers"),
});
checkAnswers(
  "about-your-health-check-answers",
  [
    "about-your-health-your-health-care-professionals", "about-your-health-health-professional-share-consent",
    "about-your-health-accommodation", "about-your-health-accommodation-admission", "about-your-health-accommodation-address",
  ],
  R("motability-motability-scheme"),
  {
    summary: (ctx) => [
      ...ctx.claim.professionals.map((p) => ({ key: "Health or care professional", value: p.name })),
      ...summaryOf([
        "about-your-health-your-health-care-professionals", "about-your-health-health-professional-share-consent",
        "about-your-health-accommodation", "about-your-health-accommodation-admission", "about-your-health-accommodation-address",
      ].map(R))(ctx),
    ],
    buttons: (ctx) => [
      ...(ctx.claim.professionals.length >= 2
        ? ctx.claim.professionals.map((p) => ({ text: `Remove ${p.name}`, name: "remove", value: p.id, secondary: true }))
        : []),
      { text: "Confirm and save", id: "continue-button" },
    ],
    next: (ctx) => {
      const remove = text(ctx.values, "remove");
      if (remove) {
        ctx.claim.professionals = ctx.claim.professionals.filter((p) => p.id !== remove);
        return R("about-your-health-check-answers");
      }
      return R("motability-motability-scheme");
    },
  },
);
page({
  path: R("motability-motability-scheme"),
  heading: "Motability Scheme",
  fields: [yesNo("motabilityScheme", "If eligible, would you like the Motability Scheme to send you information about it?")],
  next: () => R("ready-to-submit-first-stage"),
});
page({
  path: R("ready-to-submit-first-stage"),
  heading: "Submit the first part of your application",
  paragraphs: ["When you submit this part, you can tell us about your health."],
  buttons: [{ text: "Submit", id: "continue-button" }],
  next: (ctx) => {
    ctx.claim.firstPartSubmitted = true;
    return "/home";
  },
});
