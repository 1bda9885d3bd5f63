// Eligibility: the questions before registration, the dead ends where an online claim cannot go
// on, and the service's home page.
import { text } from "../claim";
import { E, HI, online, pageList, R, yesNo } from "./common";
import type { PageDef } from "./types";

const { pages, page } = pageList();
export const ELIGIBILITY_PAGES: readonly PageDef[] = pages;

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
