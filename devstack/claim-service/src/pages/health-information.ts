// Health information, the second part of the claim: the task list and its sections (conditions,
// health professionals, the activities, adjustments, interpreter, additional information).
import { newId, text, type Professional, type Values } from "../claim";
import { changeLink, HI, pageList, removeLink, summaryOf, yesNo } from "./common";
import { ACTIVITIES, WALKING_DISTANCES } from "./task-list";
import type { Ctx, Errors, Field, PageDef, SummaryRow } from "./types";

const { pages, page } = pageList();
export const HEALTH_INFORMATION_PAGES: readonly PageDef[] = pages;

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

/**
 * A page that asks whether to remove one item of a list, with a button that removes it and a link back
 * to the list that keeps it.
 */
function removalPage(options: { path: string; section: string; back: string; what: string; name: (ctx: Ctx) => string | undefined; remove: (ctx: Ctx) => void }): void {
  page({
    path: options.path,
    heading: (ctx) => `Are you sure you want to remove ${options.name(ctx) ?? `this ${options.what}`}?`,
    section: options.section,
    exists: (ctx) => options.name(ctx) !== undefined,
    buttons: [{ text: "Yes, remove it", id: "continue-button" }],
    links: [{ href: options.back, text: `No, keep this ${options.what}` }],
    next: (ctx) => {
      options.remove(ctx);
      return options.back;
    },
  });
}

// Conditions
const conditionRows = (ctx: Ctx, value: (c: Ctx["claim"]["conditions"][number]) => string): SummaryRow[] =>
  ctx.claim.conditions
    .filter((c) => c.conditionName)
    .map((c) => ({
      key: c.conditionName!,
      value: value(c),
      actions: [changeLink(`${HI}/add-condition/${c.id}/what-condition`, c.conditionName!), removeLink(`${HI}/remove-condition/${c.id}`, c.conditionName!)],
    }));
page({
  path: `${HI}/your-health/check-your-conditions`,
  heading: "Your health conditions",
  section: "conditions",
  summary: (ctx) => conditionRows(ctx, (c) => c.approximateStartDate ?? ""),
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
removalPage({
  path: `${HI}/remove-condition/:id`,
  section: "conditions",
  back: `${HI}/your-health/check-your-conditions`,
  what: "condition",
  name: (ctx) => conditionOf(ctx)?.conditionName,
  remove: (ctx) => (ctx.claim.conditions = ctx.claim.conditions.filter((c) => c.id !== ctx.id)),
});
sectionEnd("conditions", `${HI}/your-health/check-your-answers`, (ctx) => conditionRows(ctx, (c) => c.aboutCondition ?? ""));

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
const professionalRows = (ctx: Ctx): SummaryRow[] =>
  ctx.claim.professionals.map((p) => ({
    key: p.name,
    value: text(p.fields, "profession"),
    actions: [changeLink(`${HI}/add-health-professional/${p.id}/details`, p.name), removeLink(`${HI}/remove-health-professional/${p.id}`, p.name)],
  }));

/**
 * A professional's details as this page shows them. One given in the first part keeps that part's
 * fields: its address lines, postcode and when the claimant last spoke to them go in this page's boxes
 * (the county and country, which this page has no box for, are not shown).
 */
function detailsOf(p: Professional): Values {
  if (p.from === "health-information") return p.fields;
  const f = (name: string) => text(p.fields, name);
  return {
    name: f("name"),
    profession: f("profession"),
    phoneNumber: f("phoneNumber"),
    addressLine1: f("address[address1]"),
    addressLine2: f("address[address2]"),
    addressTown: f("address[address3]"),
    addressPostcode: f("address[postcode]"),
    lastSpokeToThem: f("lastContact"),
  };
}

page({
  path: `${HI}/health-professionals/your-health-care-professionals`,
  heading: "Your health or care professionals",
  section: "professionals",
  summary: professionalRows,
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
const professionalOf = (ctx: Ctx) => ctx.claim.professionals.find((p) => p.id === ctx.id);
page({
  path: `${HI}/add-health-professional/:id/details`,
  heading: "Health or care professional’s details",
  section: "professionals",
  // A professional already given (in either part) is shown as it stands; a new identifier adds one.
  prefill: (ctx) => {
    const p = professionalOf(ctx);
    return p ? detailsOf(p) : null;
  },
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
removalPage({
  path: `${HI}/remove-health-professional/:id`,
  section: "professionals",
  back: `${HI}/health-professionals/your-health-care-professionals`,
  what: "professional",
  name: (ctx) => professionalOf(ctx)?.name,
  remove: (ctx) => (ctx.claim.professionals = ctx.claim.professionals.filter((p) => p.id !== ctx.id)),
});
sectionEnd("professionals", `${HI}/health-professionals/check-your-answers`, professionalRows);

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
