// Every page of the sandbox claim service: its path, heading, controls, checks and the page that
// follows a valid answer. The server renders and routes from this table.
import { list, newId, text, type Claim, type Config, type Values } from "./claim";
import { checkRule, postcodeDistrict, readDate, startOfDay, TEXTAREA_LIMIT, yearsBetween } from "./rules";

export interface Item {
  value: string;
  text: string;
  exclusive?: boolean;
}

export type Field =
  | { kind: "radios"; name: string; label: string; items: Item[]; idPrefix?: string; optional?: boolean }
  | { kind: "checkboxes"; name: string; label: string; items: Item[]; idPrefix: string; optional?: boolean }
  | { kind: "text"; name: string; label: string; rule?: string; optional?: boolean; inputType?: string; classes?: string }
  | { kind: "textarea"; name: string; label: string; optional?: boolean }
  | { kind: "date"; name: string; label: string; what: string; notFuture?: boolean; minAge?: number }
  | { kind: "address"; name: string; label: string; countryRequired?: boolean; onlineDistrict?: boolean }
  | { kind: "select"; name: string; label: string; options: string[] }
  | { kind: "file"; name: string; label: string };

export interface Ctx {
  claim: Claim;
  config: Config;
  /** The identifier in the path, on loop pages. */
  id?: string;
  /** The path as requested (without query). */
  path: string;
  /** Answers just posted (on POST), else the saved ones. */
  values: Values;
  now: Date;
}

export type Errors = Record<string, string>;

export interface Button {
  text: string;
  id?: string;
  name?: string;
  value?: string;
  secondary?: boolean;
}

export interface SummaryRow {
  key: string;
  value: string;
}

export interface PageDef {
  path: string;
  heading: string | ((ctx: Ctx) => string);
  section?: string;
  paragraphs?: string[] | ((ctx: Ctx) => string[]);
  fields?: Field[] | ((ctx: Ctx) => Field[]);
  /** Buttons of the page's form; the default is one "Continue" with id continue-button. */
  buttons?: Button[] | ((ctx: Ctx) => Button[]);
  /** A page without a form (dead ends, the confirmation, a start page with a link button). */
  noForm?: boolean;
  startLink?: { href: string; text: string };
  links?: { href: string; text: string }[];
  summary?: (ctx: Ctx) => SummaryRow[];
  bullets?: (ctx: Ctx) => string[];
  taskList?: boolean;
  panel?: (ctx: Ctx) => { title: string; text: string };
  multipart?: boolean;
  /** Saved answers are not shown again (a page that adds a new entry each time). */
  noPrefill?: boolean;
  /** Checks beyond each field's own. */
  validate?: (ctx: Ctx) => Errors;
  /** Runs after a valid POST and gives the next path (relative to this origin). */
  next: (ctx: Ctx) => string;
  /** Served only when this holds; otherwise the page is not found. */
  exists?: (ctx: Ctx) => boolean;
  /** GET answered with a redirect when this gives a path. */
  redirect?: (ctx: Ctx) => string | null;
}

const HI = "/health-information";
const yesNoItems: Item[] = [
  { value: "yes", text: "Yes" },
  { value: "no", text: "No" },
];
const yesNo = (name: string, label: string): Field => ({ kind: "radios", name, label, items: yesNoItems });
const continueButton: Button = { text: "Continue", id: "continue-button" };

export const COUNTRIES = [
  "England", "Scotland", "Wales", "Northern Ireland",
  "Afghanistan", "Australia", "Austria", "Bangladesh", "Belgium", "Brazil", "Canada", "China", "Cyprus",
  "Denmark", "France", "Germany", "Ghana", "Greece", "India", "Ireland", "Isle of Man", "Italy", "Jamaica",
  "Jersey", "Kenya", "Netherlands", "New Zealand", "Nigeria", "Pakistan", "Poland", "Portugal", "Romania",
  "Somalia", "South Africa", "Spain", "Sri Lanka", "Sweden", "Switzerland", "Turkey", "United States",
  "Zimbabwe",
];

export const EEA_NATIONALITIES = [
  "Austrian", "Belgian", "Bulgarian", "Croatian", "Cypriot", "Czech", "Danish", "Dutch", "Estonian", "Finnish",
  "French", "German", "Greek", "Hungarian", "Icelandic", "Italian", "Latvian", "Liechtenstein citizen",
  "Lithuanian", "Luxembourger", "Maltese", "Norwegian", "Polish", "Portuguese", "Romanian", "Slovak",
  "Slovenian", "Spanish", "Swedish", "Swiss",
];
export const OTHER_NATIONALITIES = [
  "Afghan", "American", "Australian", "Bangladeshi", "Brazilian", "Canadian", "Chinese", "Eritrean", "Filipino",
  "Ghanaian", "Indian", "Iranian", "Iraqi", "Jamaican", "Kenyan", "New Zealander", "Nigerian", "Pakistani",
  "Somali", "South African", "Sri Lankan", "Sudanese", "Syrian", "Turkish", "Ukrainian", "Zimbabwean",
];

// ---------------------------------------------------------------------------------------------------
// Activities of the health-information part

export interface Activity {
  slug: string;
  heading: string;
  yesNo: string;
  textarea: string;
}

export const ACTIVITIES: Activity[] = [
  ["preparing-food", "Preparing food", "Does your condition affect you preparing food, or prevent you from doing so?", "Tell us about the difficulties you have preparing food and how you manage them"],
  ["eating-drinking", "Eating and drinking", "Does your condition affect you eating and drinking?", "Tell us about the difficulties you have eating and drinking and how you manage them"],
  ["managing-treatments", "Managing treatments", "Does your condition affect you managing your treatments?", "Tell us about the difficulties you have managing your treatments, and how you manage them"],
  ["washing-bathing", "Washing and bathing", "Does your condition affect you washing and bathing?", "Tell us about the difficulties you have washing and bathing, and how you manage them"],
  ["using-toilet", "Using the toilet or managing incontinence", "Does your condition affect you using the toilet or managing incontinence?", "Tell us about the difficulties you have using the toilet or managing incontinence, and how you manage them"],
  ["dressing-undressing", "Dressing and undressing", "Does your condition affect you dressing or undressing?", "Tell us about the difficulties you have dressing and undressing, and how you manage them"],
  ["talking-listening-understanding", "Talking, listening and understanding", "Does your condition affect you talking, listening and understanding?", "Tell us about the difficulties you have talking, listening and understanding, and how you manage them"],
  ["reading", "Reading", "Does your condition affect your ability to read?", "Tell us about the difficulties you have reading words or symbols, and how you manage them"],
  ["mixing-other-people", "Mixing with other people", "Does your condition affect you mixing with other people?", "Tell us about the difficulties you have when mixing with other people and how you manage them"],
  ["managing-money", "Managing your money", "Does your condition affect you managing your money?", "Tell us about the difficulties you have managing your money and how you manage them"],
  ["planning-following-journeys", "Planning and following journeys", "Does your condition affect you planning and following journeys?", "Tell us about the difficulties you have planning and following journeys, and how you manage them"],
  ["moving-around", "Moving around", "Does your condition affect you moving around?", "Tell us about the difficulties you have moving around and how you manage them"],
].map(([slug, heading, yesNoQ, textareaQ]) => ({ slug, heading, yesNo: yesNoQ, textarea: textareaQ }));

export const WALKING_DISTANCES: Item[] = [
  { value: "less-than-20-metres", text: "Less than 20 metres" },
  { value: "20-to-50-metres", text: "20 to 50 metres" },
  { value: "50-to-200-metres", text: "50 to 200 metres" },
  { value: "200-metres-or-more", text: "200 metres or more" },
  { value: "varies", text: "It varies" },
];

export interface Section {
  key: string;
  name: string;
  href: string;
}

export const SECTIONS: Section[] = [
  { key: "conditions", name: "Your health conditions", href: `${HI}/your-health/check-your-conditions` },
  { key: "professionals", name: "Your health and care professionals", href: `${HI}/health-professionals/health-care-professionals` },
  ...ACTIVITIES.map((a) => ({ key: a.slug, name: a.heading, href: `${HI}/${a.slug}/affected-by-condition` })),
  { key: "adjustments", name: "Adjustments at an assessment", href: `${HI}/adjustments/adjustments-assessment` },
  { key: "interpreter", name: "Interpreter service", href: `${HI}/interpreter/interpreter-service` },
  { key: "additional-information", name: "Additional information", href: `${HI}/additional-information/anything-else` },
  { key: "submit-application", name: "Submit application", href: `${HI}/submit-application/supporting-evidence` },
];

/** Every section before the submit row is Completed. */
export function readyToSubmit(claim: Claim): boolean {
  return SECTIONS.slice(0, -1).every((s) => claim.sections[s.key] === "Completed");
}

// ---------------------------------------------------------------------------------------------------
// Dead ends

export const DEAD_ENDS: Record<string, string> = {
  "/eligibility/postcode/you-cannot-claim-online": "DWP is not taking online claims from this postcode area.",
  "/registration/postcode/you-cannot-claim-online": "Your address is outside the postcode areas DWP takes online claims from.",
  "/eligibility/you-cannot-claim-online-for-someone-else": "An appointee, deputy or power of attorney has to claim by phone.",
  "/eligibility/currently-getting-pip-or-dla/cannot-claim-online": "Someone already getting PIP or Disability Living Allowance cannot claim online.",
  "/eligibility/what-you-need-to-claim-online/you-cannot-claim-online": "Claiming online needs a National Insurance number, an email address and a mobile phone.",
  "/eligibility/not-eligible-under-16": "PIP is for people 16 or over. You may be able to get Disability Living Allowance for children instead.",
  "/eligibility/may-be-eligible-when-16": "You can claim PIP when you turn 16. Keep getting Disability Living Allowance for children until then.",
  "/eligibility/you-may-not-be-eligible-over-state-pension-age": "You are over State Pension age. You cannot make a new claim for PIP online.",
};

// ---------------------------------------------------------------------------------------------------
// Helpers for the flow

const R = (slug: string): string => `/registration/${slug}`;
const E = (slug: string): string => `/eligibility/${slug}`;

function online(ctx: Ctx, postcode: string): boolean {
  const district = postcodeDistrict(postcode);
  return district !== null && ctx.config.onlineDistricts.map((d) => d.toUpperCase()).includes(district);
}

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

/** Display text of a saved answer for a summary row. */
function shown(field: Field, values: Values): string {
  switch (field.kind) {
    case "radios": {
      const v = text(values, field.name);
      return field.items.find((i) => i.value === v)?.text ?? v;
    }
    case "checkboxes":
      return list(values, field.name).map((v) => field.items.find((i) => i.value === v)?.text ?? v).join(", ");
    case "date":
      return ["dd", "mm", "yyyy"].map((p) => text(values, `${field.name}[${p}]`)).join("/");
    case "address":
      return ["address1", "address2", "address3", "address4", "country", "postcode"]
        .map((p) => text(values, `${field.name}[${p}]`))
        .filter((v) => v !== "")
        .join(", ");
    case "file":
      return "";
    default:
      return text(values, field.name);
  }
}

/** Summary rows of the answers saved on the given pages. */
function summaryOf(paths: string[]): (ctx: Ctx) => SummaryRow[] {
  return (ctx) => {
    const rows: SummaryRow[] = [];
    for (const p of paths) {
      const page = PAGES.get(p);
      const values = ctx.claim.answers[p];
      if (!page || !values) continue;
      for (const f of fieldsOf(page, { ...ctx, values, path: p })) {
        rows.push({ key: f.label, value: shown(f, values) });
      }
    }
    return rows;
  };
}

export function fieldsOf(page: PageDef, ctx: Ctx): Field[] {
  return typeof page.fields === "function" ? page.fields(ctx) : page.fields ?? [];
}

function startUpload(ctx: Ctx): string {
  const id = newId(ctx.config);
  ctx.claim.uploadSlots.push(id);
  return `${HI}/upload/${id}/file`;
}

function professionalName(ctx: Ctx): string[] {
  return ctx.claim.professionals.map((p) => p.name);
}

// ---------------------------------------------------------------------------------------------------
// The pages

const defs: PageDef[] = [];
const page = (def: PageDef): void => void defs.push(def);

// Sign-in stand-in (no real credentials are ever asked for)
page({
  path: "/sign-in-or-create",
  heading: "Create your GOV.UK One Login or sign in",
  paragraphs: ["This is the sandbox's stand-in for the sign-in service. It accepts anything."],
  buttons: [
    { text: "Create your GOV.UK One Login", name: "optionSelected", value: "create" },
    { text: "Sign in", name: "optionSelected", value: "sign-in", secondary: true },
  ],
  next: (ctx) => (text(ctx.values, "optionSelected") === "create" ? "/enter-email-create" : "/enter-password"),
});
page({
  path: "/enter-email-create",
  heading: "Enter your email address",
  fields: [{ kind: "text", name: "email", label: "Email address", rule: "email", inputType: "email" }],
  next: () => "/enter-code",
});
page({
  path: "/enter-password",
  heading: "Enter your password",
  paragraphs: ["The sandbox accepts any text. Never enter a real password here."],
  fields: [{ kind: "text", name: "password", label: "Password", inputType: "password" }],
  links: [{ href: "/reset-password-request", text: "I've forgotten my password" }],
  next: () => "/enter-code",
});
page({
  path: "/reset-password-request",
  heading: "Reset your password",
  paragraphs: ["The sandbox has no passwords to reset. Go back and enter any text."],
  links: [{ href: "/enter-password", text: "Back to enter your password" }],
  noForm: true,
  next: () => "/enter-password",
});
page({
  path: "/enter-code",
  heading: "Check your phone",
  paragraphs: ["The sandbox accepts any 6 digits."],
  fields: [{ kind: "text", name: "code", label: "Enter the 6 digit code", rule: "sixDigits", classes: "govuk-input--width-10" }],
  next: (ctx) =>
    `/home?code=${encodeURIComponent(text(ctx.values, "code"))}&client_id=PIP-OL&state=${newId({ ...ctx.config, upperCaseIds: false })}`,
});

// Eligibility
page({
  path: E("check-if-eligible"),
  heading: "Check if you can claim PIP online",
  paragraphs: ["Answer a few questions to find out if you can claim Personal Independence Payment (PIP) online."],
  noForm: true,
  startLink: { href: E("what-do-you-want-to-do"), text: "Start now" },
  next: () => E("what-do-you-want-to-do"),
});
page({
  path: E("what-do-you-want-to-do"),
  heading: "What do you want to do?",
  fields: [{
    kind: "radios", name: "eligibilityRouting", label: "What do you want to do?",
    items: [
      { value: "option1", text: "Check if I'm eligible for PIP and if I can claim online" },
      { value: "option2", text: "Just check if I can claim PIP online" },
    ],
  }],
  next: (ctx) => (text(ctx.values, "eligibilityRouting") === "option1" ? E("are-you-16-or-over") : E("what-is-your-postcode")),
});
page({
  path: E("are-you-16-or-over"),
  heading: "Are you 16 or over?",
  fields: [yesNo("overSixteen", "Are you 16 or over?")],
  next: (ctx) => (text(ctx.values, "overSixteen") === "no" ? E("are-you-getting-dla-for-children") : E("are-you-under-state-pension-age")),
});
page({
  path: E("are-you-getting-dla-for-children"),
  heading: "Are you getting Disability Living Allowance for children?",
  fields: [yesNo("dlaForChildren", "Are you getting Disability Living Allowance for children?")],
  next: (ctx) => (text(ctx.values, "dlaForChildren") === "yes" ? E("may-be-eligible-when-16") : E("not-eligible-under-16")),
});
page({
  path: E("are-you-under-state-pension-age"),
  heading: "Are you under State Pension age?",
  fields: [yesNo("statePensionAge", "Are you under State Pension age?")],
  next: (ctx) => (text(ctx.values, "statePensionAge") === "no" ? E("you-may-not-be-eligible-over-state-pension-age") : E("everyday-tasks-getting-around")),
});
page({
  path: E("everyday-tasks-getting-around"),
  heading: "Everyday tasks and getting around",
  paragraphs: ["Everyday tasks include preparing food, eating, washing, dressing, reading, talking to people and managing money."],
  fields: [{
    kind: "radios", name: "disability", label: "Can you do all these everyday tasks and get around unaided?",
    items: [
      { value: "yes", text: "Yes, I can do all these things unaided" },
      { value: "no", text: "No, I find it hard to do at least one of these" },
      { value: "notSure", text: "I'm not sure" },
    ],
  }],
  next: (ctx) => (text(ctx.values, "disability") === "yes" ? E("you-may-not-be-eligible-everyday-tasks") : E("hard-to-do-for-a-year")),
});
page({
  path: E("you-may-not-be-eligible-everyday-tasks"),
  heading: "You may not be eligible for PIP",
  paragraphs: ["PIP is for people who find everyday tasks or getting around hard because of a condition or disability."],
  buttons: [{ text: "Check if I can claim online", id: "continue-button" }],
  next: () => E("what-is-your-postcode"),
});
page({
  path: E("hard-to-do-for-a-year"),
  heading: "Do you expect to find it hard to do these things for at least a year from when it started?",
  fields: [{
    kind: "radios", name: "disabilityDailyTasks",
    label: "Do you expect to find it hard to do these things for at least a year from when it started?",
    items: [{ value: "yes", text: "Yes" }, { value: "no", text: "No" }, { value: "notSure", text: "I'm not sure" }],
  }],
  next: (ctx) => (text(ctx.values, "disabilityDailyTasks") === "no" ? E("you-may-not-be-eligible-everyday-tasks") : E("you-may-be-eligible")),
});
page({
  path: E("you-may-be-eligible"),
  heading: "You may be eligible for PIP",
  paragraphs: ["Next, check if you can claim online."],
  next: () => E("what-is-your-postcode"),
});
page({
  path: E("what-is-your-postcode"),
  heading: "What is your postcode?",
  fields: [{ kind: "text", name: "postcode", label: "What is your postcode?", rule: "postcode", classes: "govuk-input--width-10" }],
  next: (ctx) => (online(ctx, text(ctx.values, "postcode")) ? E("who-is-claiming") : E("postcode/you-cannot-claim-online")),
});
page({
  path: E("who-is-claiming"),
  heading: "Who is claiming?",
  fields: [{
    kind: "radios", name: "whoIsApplying", label: "Who is claiming?",
    items: [
      { value: "option1", text: "I am claiming for myself" },
      { value: "option2", text: "I am claiming for myself with help from someone else" },
      { value: "option3", text: "I am claiming for someone else" },
    ],
  }],
  next: (ctx) => {
    const v = text(ctx.values, "whoIsApplying");
    if (v === "option2") return E("someone-can-help-you-claim-online");
    if (v === "option3") return E("you-cannot-claim-online-for-someone-else");
    return E("currently-getting-pip-or-dla");
  },
});
page({
  path: E("someone-can-help-you-claim-online"),
  heading: "Someone can help you claim online",
  paragraphs: ["The person helping you can sit with you while you fill in the claim."],
  next: () => E("currently-getting-pip-or-dla"),
});
page({
  path: E("currently-getting-pip-or-dla"),
  heading: "Are you currently getting PIP or Disability Living Allowance?",
  fields: [yesNo("receivePipOrDla", "Are you currently getting PIP or Disability Living Allowance?")],
  next: (ctx) => (text(ctx.values, "receivePipOrDla") === "yes" ? E("currently-getting-pip-or-dla/cannot-claim-online") : E("what-you-need-to-claim-online")),
});
page({
  path: E("what-you-need-to-claim-online"),
  heading: "What you will need to claim online",
  paragraphs: ["To claim online you need a National Insurance number, an email address and a mobile phone."],
  fields: [yesNo("whatYouNeed", "Do you have what you need to claim online?")],
  next: (ctx) => (text(ctx.values, "whatYouNeed") === "no" ? E("what-you-need-to-claim-online/you-cannot-claim-online") : E("your-national-insurance-number")),
});
page({
  path: E("your-national-insurance-number"),
  heading: "Your National Insurance number",
  fields: [{ kind: "text", name: "nino", label: "National Insurance number", rule: "nino", classes: "govuk-input--width-10" }],
  next: (ctx) => {
    const nino = text(ctx.values, "nino").replace(/\s/g, "").toUpperCase();
    return ctx.config.ninosWithAccount.map((n) => n.replace(/\s/g, "").toUpperCase()).includes(nino)
      ? E("there-is-a-problem-registering-you")
      : E("your-email-address");
  },
});
page({
  path: E("your-email-address"),
  heading: "Your email address",
  fields: [{ kind: "text", name: "email", label: "Email address", rule: "email", inputType: "email" }],
  next: () => "/sign-in-or-create",
});
page({
  path: E("there-is-a-problem-registering-you"),
  heading: "There is a problem registering you",
  paragraphs: ["This National Insurance number already has an online account."],
  links: [{ href: "/verify/your-details", text: "sign in" }],
  noForm: true,
  next: () => "/verify/your-details",
});
page({
  path: "/verify/your-details",
  heading: "Your email address",
  fields: [{ kind: "text", name: "email", label: "Email address", inputType: "email" }],
  next: () => "/sign-in-or-create",
});
page({
  path: "/home",
  heading: "Your PIP application",
  paragraphs: ["Continue your application where you left off."],
  buttons: [{ text: "Continue your application", id: "continue-button" }],
  next: (ctx) => (ctx.claim.firstPartSubmitted ? `${HI}/task-list` : R("start")),
});
for (const [path, reason] of Object.entries(DEAD_ENDS)) {
  page({ path, heading: "You cannot apply online", paragraphs: [reason, "You can claim by phone or by post instead."], noForm: true, next: () => path });
}

// Registration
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

// Health information: the task list
page({
  path: `${HI}/task-list`,
  heading: "Tell us about your health",
  taskList: true,
  noForm: true,
  next: () => `${HI}/task-list`,
});

/** A section's closing page: a summary, then back to the task list with the section Completed. */
function sectionEnd(section: string, path: string, summary: (ctx: Ctx) => SummaryRow[]): void {
  page({
    path,
    heading: "Check your answers",
    section,
    summary,
    next: (ctx) => {
      ctx.claim.sections[section] = "Completed";
      return `${HI}/task-list`;
    },
  });
}

// Conditions
page({
  path: `${HI}/your-health/check-your-conditions`,
  heading: "Your health conditions",
  section: "conditions",
  summary: (ctx) =>
    ctx.claim.conditions.filter((c) => c.conditionName).map((c) => ({ key: c.conditionName!, value: c.approximateStartDate ?? "" })),
  noPrefill: true,
  buttons: [
    { text: "Add a condition", id: "add-another-button", name: "action", value: "add", secondary: true },
    { text: "Continue", id: "continue-button", name: "action", value: "continue" },
  ],
  validate: (ctx): Errors =>
    text(ctx.values, "action") !== "add" && !ctx.claim.conditions.some((c) => c.conditionName)
      ? { "add-another-button": "Add at least one condition" }
      : {},
  next: (ctx) => {
    if (text(ctx.values, "action") === "add") {
      const id = newId(ctx.config);
      ctx.claim.conditions.push({ id });
      return `${HI}/add-condition/${id}/what-condition`;
    }
    return `${HI}/your-health/check-your-answers`;
  },
});
const conditionOf = (ctx: Ctx) => ctx.claim.conditions.find((c) => c.id === ctx.id);
page({
  path: `${HI}/add-condition/:id/what-condition`,
  heading: "What is your condition?",
  section: "conditions",
  exists: (ctx) => conditionOf(ctx) !== undefined,
  fields: [
    { kind: "text", name: "conditionName", label: "Condition or disability" },
    { kind: "text", name: "approximateStartDate", label: "When did it start?" },
  ],
  next: (ctx) => {
    const c = conditionOf(ctx)!;
    c.conditionName = text(ctx.values, "conditionName");
    c.approximateStartDate = text(ctx.values, "approximateStartDate");
    return `${HI}/add-condition/${c.id}/about-condition`;
  },
});
page({
  path: `${HI}/add-condition/:id/about-condition`,
  heading: (ctx) => `Tell us about ${conditionOf(ctx)?.conditionName ?? "your condition"}`,
  section: "conditions",
  exists: (ctx) => conditionOf(ctx) !== undefined,
  fields: [{ kind: "textarea", name: "aboutCondition", label: "How does it affect you?" }],
  next: (ctx) => {
    conditionOf(ctx)!.aboutCondition = text(ctx.values, "aboutCondition");
    return `${HI}/your-health/check-your-conditions`;
  },
});
sectionEnd("conditions", `${HI}/your-health/check-your-answers`, (ctx) =>
  ctx.claim.conditions.filter((c) => c.conditionName).map((c) => ({ key: c.conditionName!, value: c.aboutCondition ?? "" })),
);

// Health professionals
page({
  path: `${HI}/health-professionals/health-care-professionals`,
  heading: "Your health or care professionals",
  section: "professionals",
  fields: [yesNo("tellus", "Are there any health or care professionals that you would like to tell us about?")],
  next: (ctx) => {
    if (text(ctx.values, "tellus") === "yes") return `${HI}/health-professionals/your-health-care-professionals`;
    ctx.claim.professionals = [];
    return `${HI}/health-professionals/check-your-answers`;
  },
});
page({
  path: `${HI}/health-professionals/your-health-care-professionals`,
  heading: "Your health or care professionals",
  section: "professionals",
  summary: (ctx) => ctx.claim.professionals.map((p) => ({ key: p.name, value: text(p.fields, "profession") })),
  noPrefill: true,
  buttons: [
    { text: "Add a professional", id: "add-another-button", name: "action", value: "add", secondary: true },
    { text: "Continue", id: "continue-button", name: "action", value: "continue" },
  ],
  next: (ctx) => {
    if (text(ctx.values, "action") === "add") return `${HI}/add-health-professional/${newId(ctx.config)}/details`;
    return `${HI}/health-professionals/check-your-answers`;
  },
});
page({
  path: `${HI}/add-health-professional/:id/details`,
  heading: "Health or care professional’s details",
  section: "professionals",
  fields: [
    { kind: "text", name: "name", label: "Name", rule: "hcpName" },
    { kind: "text", name: "profession", label: "Profession", rule: "hcpProfession" },
    { kind: "text", name: "phoneNumber", label: "Phone number, including dialling code", rule: "hcpPhone", inputType: "tel", classes: "govuk-input--width-20" },
    { kind: "text", name: "addressLine1", label: "Building and street", rule: "addressLine" },
    { kind: "text", name: "addressLine2", label: "Address line 2 (optional)", rule: "addressLine", optional: true },
    { kind: "text", name: "addressTown", label: "Town or city", rule: "addressLine", classes: "govuk-!-width-two-thirds" },
    { kind: "text", name: "addressPostcode", label: "Postcode", rule: "postcode", classes: "govuk-input--width-10" },
    { kind: "text", name: "lastSpokeToThem", label: "When did you last speak to them?", rule: "lastContact" },
  ],
  next: (ctx) => {
    const entry = { id: ctx.id!, from: "health-information" as const, name: text(ctx.values, "name"), fields: { ...ctx.values } };
    const i = ctx.claim.professionals.findIndex((p) => p.id === ctx.id);
    if (i >= 0) ctx.claim.professionals[i] = entry;
    else ctx.claim.professionals.push(entry);
    return `${HI}/health-professionals/your-health-care-professionals`;
  },
});
sectionEnd("professionals", `${HI}/health-professionals/check-your-answers`, (ctx) =>
  ctx.claim.professionals.map((p) => ({ key: p.name, value: text(p.fields, "profession") })),
);

// Activities
for (const a of ACTIVITIES) {
  const base = `${HI}/${a.slug}`;
  const afterDifficulties = a.slug === "managing-treatments" ? `${base}/therapies` : `${base}/check-your-answers`;
  page({
    path: `${base}/affected-by-condition`,
    heading: a.heading,
    section: a.slug,
    fields: [yesNo("affected", a.yesNo)],
    next: (ctx) => {
      if (text(ctx.values, "affected") === "no") return `${base}/check-your-answers`;
      if (a.slug === "eating-drinking") return `${base}/feeding-tube`;
      if (a.slug === "moving-around") return `${base}/walking-distance`;
      return `${base}/difficulties`;
    },
  });
  page({
    path: `${base}/difficulties`,
    heading: a.heading,
    section: a.slug,
    fields: [{ kind: "textarea", name: "difficulties", label: a.textarea }],
    next: () => afterDifficulties,
  });
  const extras: string[] = [];
  if (a.slug === "eating-drinking") {
    extras.push(`${base}/feeding-tube`);
    page({
      path: `${base}/feeding-tube`,
      heading: "Eating and drinking",
      section: a.slug,
      fields: [yesNo("feedingTube", "Do you use a feeding tube or similar device to eat or drink?")],
      next: () => `${base}/difficulties`,
    });
  }
  if (a.slug === "managing-treatments") {
    extras.push(`${base}/therapies`);
    page({
      path: `${base}/therapies`,
      heading: "Therapies you take at home with help from another person",
      section: a.slug,
      fields: [{ kind: "textarea", name: "therapies", label: "Tell us about therapies you take at home with help from another person" }],
      next: () => `${base}/check-your-answers`,
    });
  }
  if (a.slug === "moving-around") {
    extras.push(`${base}/walking-distance`, `${base}/distance-varies`);
    page({
      path: `${base}/walking-distance`,
      heading: "Distance you can walk using any aids or appliances you need",
      section: a.slug,
      fields: [{ kind: "radios", name: "walkingDistance", label: "How far can you walk using any aids or appliances you need?", items: WALKING_DISTANCES }],
      next: (ctx) => (text(ctx.values, "walkingDistance") === "varies" ? `${base}/distance-varies` : `${base}/difficulties`),
    });
    page({
      path: `${base}/distance-varies`,
      heading: "Why does the distance you can walk vary?",
      section: a.slug,
      fields: [{ kind: "textarea", name: "distanceVaries", label: "Why does the distance you can walk vary?" }],
      next: () => `${base}/difficulties`,
    });
  }
  sectionEnd(a.slug, `${base}/check-your-answers`, summaryOf([`${base}/affected-by-condition`, ...extras, `${base}/difficulties`]));
}

// Adjustments, interpreter, additional information
function yesNoSection(
  section: string,
  first: { slug: string; heading: string; name: string; question: string },
  second: { slug: string; heading: string; field: Field },
): void {
  const base = `${HI}/${section}`;
  page({
    path: `${base}/${first.slug}`,
    heading: first.heading,
    section,
    fields: [yesNo(first.name, first.question)],
    next: (ctx) => (text(ctx.values, first.name) === "yes" ? `${base}/${second.slug}` : `${base}/check-your-answers`),
  });
  page({ path: `${base}/${second.slug}`, heading: second.heading, section, fields: [second.field], next: () => `${base}/check-your-answers` });
  sectionEnd(section, `${base}/check-your-answers`, summaryOf([`${base}/${first.slug}`, `${base}/${second.slug}`]));
}
yesNoSection(
  "adjustments",
  { slug: "adjustments-assessment", heading: "Adjustments at an assessment", name: "adjustments", question: "Do you need any adjustments?" },
  { slug: "adjustments-info", heading: "Your access needs or adjustments", field: { kind: "textarea", name: "adjustmentsInfo", label: "Tell us about your access needs or adjustments" } },
);
yesNoSection(
  "interpreter",
  { slug: "interpreter-service", heading: "Interpreter service", name: "interpreter", question: "Do you need an interpreter for your assessment?" },
  { slug: "language-info", heading: "Which language do you want to speak?", field: { kind: "text", name: "language", label: "Which language do you want to speak?" } },
);
yesNoSection(
  "additional-information",
  { slug: "anything-else", heading: "Additional information", name: "anythingElse", question: "Is there anything else you would like to tell us about?" },
  {
    slug: "about-health-condition",
    heading: "Anything else you think we should know about how your health condition or disability affects you",
    field: { kind: "textarea", name: "aboutHealthCondition", label: "Anything else you think we should know about how your health condition or disability affects you" },
  },
);

// Submit application: evidence, declaration, confirmation
const SA = `${HI}/submit-application`;
const submitOpen = (ctx: Ctx): boolean => readyToSubmit(ctx.claim);
page({
  path: `${SA}/supporting-evidence`,
  heading: "Supporting evidence",
  section: "submit-application",
  exists: submitOpen,
  paragraphs: ["You can send us letters, reports or care plans that show how your condition affects you."],
  next: () => `${SA}/what-to-upload`,
});
page({
  path: `${SA}/what-to-upload`,
  heading: "What to upload",
  section: "submit-application",
  exists: submitOpen,
  paragraphs: ["Upload one file at a time: PDF, JPEG, JPG, PNG, DOCX, DOC or DOT, smaller than 5 MB."],
  fields: [yesNo("uploadNow", "Do you want to upload any supporting evidence now?")],
  next: (ctx) => (text(ctx.values, "uploadNow") === "yes" ? startUpload(ctx) : `${SA}/check-your-answers`),
});
page({
  path: `${HI}/upload/:id/file`,
  heading: "Upload a file",
  section: "submit-application",
  exists: (ctx) => ctx.claim.uploadSlots.includes(ctx.id!),
  paragraphs: ["One file per upload: PDF, JPEG, JPG, PNG, DOCX, DOC or DOT, smaller than 5 MB."],
  multipart: true,
  noPrefill: true,
  fields: [{ kind: "file", name: "file", label: "Upload a file" }],
  buttons: [{ text: "Upload and continue", id: "continue-button" }],
  // The file itself is checked and stored by the server's upload step.
  next: () => `${SA}/uploaded-files`,
});
page({
  path: `${SA}/uploaded-files`,
  heading: "Uploaded files",
  section: "submit-application",
  exists: submitOpen,
  bullets: (ctx) => ctx.claim.uploads.map((u) => u.name),
  buttons: [
    { text: "Upload another file", name: "action", value: "another", secondary: true },
    { text: "Continue", id: "continue-button", name: "action", value: "continue" },
  ],
  noPrefill: true,
  next: (ctx) => (text(ctx.values, "action") === "another" ? startUpload(ctx) : `${SA}/check-your-answers`),
});
page({
  path: `${SA}/check-your-answers`,
  heading: "Check your answers before sending your application",
  section: "submit-application",
  exists: submitOpen,
  summary: (ctx) => [
    { key: "Supporting evidence", value: ctx.claim.uploads.length ? ctx.claim.uploads.map((u) => u.name).join(", ") : "None" },
  ],
  next: () => `${SA}/declaration`,
});
page({
  path: `${SA}/declaration`,
  heading: "Declaration",
  section: "submit-application",
  exists: submitOpen,
  paragraphs: [
    "I declare that the information I have given is correct and complete as far as I know and believe.",
    "I understand that if I knowingly give false information, I may be liable to prosecution or other action.",
  ],
  buttons: [{ text: "Submit application" }],
  next: (ctx) => {
    if (!ctx.claim.submitted) {
      ctx.claim.submitted = { at: ctx.now.toISOString(), reference: `PIP-${newId({ ...ctx.config, upperCaseIds: true }).slice(0, 8)}` };
      ctx.claim.sections["submit-application"] = "Completed";
    }
    return `${SA}/confirmation`;
  },
});
page({
  path: `${SA}/confirmation`,
  heading: "Application submitted",
  section: "submit-application",
  noForm: true,
  redirect: (ctx) => (ctx.claim.submitted ? null : `${HI}/task-list`),
  panel: (ctx) => ({ title: "Application submitted", text: `Your reference number: ${ctx.claim.submitted?.reference ?? ""}` }),
  paragraphs: ["We will contact you about what happens next."],
  next: () => `${SA}/confirmation`,
});

// ---------------------------------------------------------------------------------------------------
// Lookup

export const PAGES = new Map<string, PageDef>();
const TEMPLATES: { pattern: RegExp; page: PageDef }[] = [];
for (const d of defs) {
  if (d.path.includes(":id")) {
    const pattern = new RegExp(`^${d.path.replace(/[.*+?^${}()|[\]\\]/g, "\\$&").replace(":id", "([^/]+)")}$`);
    TEMPLATES.push({ pattern, page: d });
  } else {
    if (PAGES.has(d.path)) throw new Error(`page defined twice: ${d.path}`);
    PAGES.set(d.path, d);
  }
}
export const ALL_PAGES: readonly PageDef[] = defs;

export function findPage(path: string): { page: PageDef; id?: string } | null {
  const fixed = PAGES.get(path);
  if (fixed) return { page: fixed };
  for (const t of TEMPLATES) {
    const m = t.pattern.exec(path);
    if (m) return { page: t.page, id: m[1] };
  }
  return null;
}

/** The eligibility, registration and health-information checks every field of a page makes. */
export function validateFields(fields: Field[], values: Values, ctx: Ctx): Errors {
  const errors: Errors = {};
  for (const f of fields) {
    switch (f.kind) {
      case "radios": {
        const v = text(values, f.name);
        if (!f.items.some((i) => i.value === v) && !(f.optional && v === "")) errors[f.name] = "Select an answer";
        break;
      }
      case "checkboxes": {
        const vs = list(values, f.name);
        if (vs.some((v) => !f.items.some((i) => i.value === v))) errors[f.name] = "Select from the list";
        else if (vs.length === 0 && !f.optional) errors[f.name] = "Select all that apply, or select none of these";
        else if (vs.includes("none") && vs.length > 1) errors[f.name] = "Select none of these on its own";
        break;
      }
      case "text": {
        const v = text(values, f.name).trim();
        if (v === "") {
          if (!f.optional) errors[f.name] = f.label.endsWith("?") ? "Enter your answer" : `Enter ${f.label.toLowerCase()}`;
        } else if ([...v].length > TEXT_LIMIT) {
          errors[f.name] = `${f.label} must be ${TEXT_LIMIT} characters or fewer`;
        } else if (f.rule) {
          const e = checkRule(f.rule, v);
          if (e) errors[f.name] = e;
        }
        break;
      }
      case "textarea": {
        const v = text(values, f.name);
        if (v.trim() === "") {
          if (!f.optional) errors[f.name] = "Enter your answer";
        } else if (textareaLengthOf(v) > TEXTAREA_LIMIT) {
          errors[f.name] = `Your answer must be ${TEXTAREA_LIMIT} characters or fewer`;
        }
        break;
      }
      case "date": {
        const parts = { dd: text(values, `${f.name}[dd]`), mm: text(values, `${f.name}[mm]`), yyyy: text(values, `${f.name}[yyyy]`) };
        const d = readDate(parts, f.what);
        const today = startOfDay(ctx.now);
        if ("error" in d) errors[f.name] = d.error;
        else if (f.notFuture && d.date.getTime() > today.getTime()) errors[f.name] = `${f.what.charAt(0).toUpperCase()}${f.what.slice(1)} must be today or in the past`;
        else if (f.minAge !== undefined && yearsBetween(d.date, today) < f.minAge) errors[f.name] = "You must be 16 or over";
        break;
      }
      case "address": {
        const line = (part: string, label: string, optional: boolean): void => {
          const key = `${f.name}[${part}]`;
          const v = text(values, key).trim();
          if (v === "") {
            if (!optional) errors[key] = `Enter ${label}`;
            return;
          }
          const e = checkRule("addressLine", v);
          if (e) errors[key] = e;
        };
        line("address1", "the building and street", false);
        line("address2", "address line 2", true);
        line("address3", "the town or city", false);
        line("address4", "the county", false);
        const country = text(values, `${f.name}[country]`);
        if (country === "" ? f.countryRequired : !COUNTRIES.includes(country)) errors[`${f.name}[country]`] = "Select a country";
        const pc = text(values, `${f.name}[postcode]`).trim();
        if (pc === "") errors[`${f.name}[postcode]`] = "Enter a postcode";
        else {
          const e = checkRule("postcode", pc);
          if (e) errors[`${f.name}[postcode]`] = e;
        }
        break;
      }
      case "select": {
        const v = text(values, f.name);
        if (!f.options.includes(v)) errors[f.name] = `Select your ${f.label.toLowerCase()}`;
        break;
      }
      case "file":
        break;
    }
  }
  return errors;
}

/** Longest answer a one-line text box takes. */
export const TEXT_LIMIT = 500;

function textareaLengthOf(value: string): number {
  return [...value.replace(/\r\n|\r|\n/g, "\n")].length;
}
