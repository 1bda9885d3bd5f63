// The sign-in stand-in: no real credentials are ever asked for.
import { newId, text } from "../claim";
import { pageList } from "./common";
import type { PageDef } from "./types";

const { pages, page } = pageList();
export const SIGN_IN_PAGES: readonly PageDef[] = pages;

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
