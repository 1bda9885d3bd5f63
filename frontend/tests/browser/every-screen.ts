// Every screen of the window `main` in each state a claimant meets it in, each with the shortest road
// to it: for the tests that walk all of them (focus kept clear of the header and the bars, and every
// screen whole at twice the text size).
import type { Locator, Page } from "playwright-core";
import { settle } from "./account-home/helpers";
import type { Harness } from "./harness";
import { onRoute, pdf, PHONE, seedAndOpen } from "./journey/steps";

export interface Screen {
  name: string;
  route: string;
  /** The account seeded, signed in, before the screen opens; none opens it signed out. */
  account?: Record<string, unknown>;
  storage?: Record<string, string>;
  /** Brings the opened screen to the state to look at. */
  ready?: (screen: Locator, page: Page) => Promise<void>;
}

const SAVED = {
  niNumber: "QQ123456C",
  gp: { odsCode: "B86902", gpName: "Dr Amara Okafor", lastSpokeToThem: "About a month ago" },
  adjustments: { needed: true, details: "A ground-floor room, please." },
};

const ADDRESS = { line1: "2 Mill Lane", line2: "Flat 3", city: "Bangor", county: "Gwynedd", postcode: "LL57 1AA" };

const press = (screen: Locator, name: string) => screen.getByRole("button", { name, exact: true }).click();
const seen = (screen: Locator, text: string) => screen.getByText(text, { exact: true }).first().waitFor();

export const SCREENS: Screen[] = [
  { name: "sign in", route: "manage-account", ready: (s) => seen(s, "Welcome back.") },
  {
    name: "create account, sent empty",
    route: "manage-account",
    ready: async (s) => {
      await press(s, "Create an account instead");
      await press(s, "Create account");
      await seen(s, "Enter your first name");
    },
  },
  {
    name: "confirm the mobile number",
    route: "manage-account",
    ready: async (s) => {
      await press(s, "Create an account instead");
      for (const [label, value] of [
        ["First name", "Morwenna"],
        ["Surname", "Trelawney-Pengelly"],
        ["Mobile number", "07700 900555"],
        ["Password", "larkspur-meadow"],
        ["Confirm password", "larkspur-meadow"],
      ])
        await s.getByLabel(label, { exact: true }).fill(value);
      await press(s, "Create account");
      await seen(s, "We've texted a 6-digit code to 07700 900555.");
    },
  },
  {
    name: "forgotten password",
    route: "manage-account",
    ready: async (s) => {
      await press(s, "Forgot your password?");
      await s.getByLabel("Mobile number", { exact: true }).waitFor();
    },
  },
  {
    name: "new password",
    route: "manage-account",
    ready: async (s) => {
      await press(s, "Forgot your password?");
      await s.getByLabel("Mobile number", { exact: true }).fill("07700900777");
      await press(s, "Text me a code");
      await s.getByLabel("New password", { exact: true }).waitFor();
    },
  },
  { name: "account", route: "manage-account", account: { leadRef: "QL-204324", address: ADDRESS }, ready: (s) => s.getByRole("button", { name: "Sign out" }).waitFor() },
  {
    name: "account, editing",
    route: "manage-account",
    account: { leadRef: "QL-204324", address: ADDRESS },
    ready: async (s) => {
      await press(s, "Edit my details");
      await s.getByRole("button", { name: "Cancel" }).waitFor();
    },
  },
  {
    name: "account, deleting",
    route: "manage-account",
    account: { leadRef: "QL-204324", address: ADDRESS },
    ready: async (s) => {
      await press(s, "Delete my account");
      await s.getByRole("button", { name: "Cancel" }).waitFor();
    },
  },
  { name: "home, not registered", route: "index", account: { claim: { stage: "not_registered" } }, ready: (s) => s.locator('[data-stage="not_registered"]').waitFor() },
  { name: "home, in progress", route: "index", account: { claim: { stage: "in_progress", completed: 5, total: 12 } }, ready: (s) => s.locator('[data-stage="in_progress"]').waitFor() },
  {
    name: "home, failed",
    route: "index",
    account: { claim: { stage: "not_started" }, fault: { kind: "status", status: 503, body: { error: "We couldn’t reach the claims service. Please try again in a few minutes." } } },
    ready: (s) => s.locator('[data-stage="failed"]').waitFor(),
  },
  { name: "hub, not registered", route: "pip", account: { claim: { stage: "not_registered" } }, ready: (s) => seen(s, "Ring them") },
  { name: "hub, in progress", route: "pip", account: { claim: { stage: "in_progress", completed: 5, total: 12, ...SAVED } }, ready: (s) => s.locator('[data-step="call"][data-state="current"]').waitFor() },
  { name: "hub, ready", route: "pip", account: { claim: { stage: "ready" } }, ready: (s) => s.locator('[data-step="form"][data-state="current"]').waitFor() },
  { name: "register", route: "register-dwp", account: { claim: { stage: "not_registered" } }, ready: (s) => seen(s, "0 of 4") },
  {
    name: "registered",
    route: "register-dwp",
    account: { claim: { stage: "not_registered" } },
    ready: async (s) => {
      await press(s, "I’ve registered my claim");
      await s.locator('[data-part="registered-moment"]').getByRole("button", { name: "Get ready for my call" }).waitFor();
    },
  },
  { name: "call, nothing ready", route: "call-marlo", account: { claim: { stage: "not_started" } }, ready: (s) => seen(s, "0 of 4") },
  {
    name: "call, all ready",
    route: "call-marlo",
    account: { claim: { stage: "not_started", ...SAVED } },
    storage: { [`pip_no_evidence:${PHONE}`]: "true" },
    ready: (s) => seen(s, "4 of 4"),
  },
  {
    name: "call, searching and adjustments",
    route: "call-marlo",
    account: { claim: { stage: "not_started" } },
    ready: async (s) => {
      await s.getByLabel("Surgery name or postcode").fill("LS6");
      await s.getByRole("button", { name: "Hyde Park Medical Practice, LS6 1PL" }).waitFor();
      await s.getByRole("radio", { name: "Yes" }).click();
      await s.getByLabel("Tell us about your access needs or adjustments").waitFor();
    },
  },
  {
    name: "call, with files",
    route: "call-marlo",
    account: { claim: { stage: "not_started" } },
    ready: async (s, page) => {
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), s.getByRole("button", { name: "Add a file" }).click()]);
      await chooser.setFiles([pdf("Letter from Dr Okafor about my knee and back, March 2026.pdf", 2400), pdf("physio.pdf", 300)]);
      await s.getByRole("button", { name: "Remove physio.pdf" }).waitFor();
    },
  },
  {
    name: "call, ringing",
    route: "call-marlo",
    account: { claim: { stage: "in_progress", completed: 9, total: 12 } },
    ready: async (s, page) => {
      await press(s, "Ask Marlo to call me back");
      await page.locator('[data-part="ringing-moment"]').getByRole("button", { name: "Back to my list" }).waitFor();
    },
  },
  { name: "form, cover", route: "pip-form", account: { claim: { stage: "ready" } }, ready: (s) => seen(s, "Tamsin Penhallow") },
  {
    name: "form, begun",
    route: "pip-form",
    account: { claim: { stage: "ready" } },
    ready: async (s) => {
      await seen(s, "Tamsin Penhallow");
      await press(s, "Begin your review");
      await s.getByRole("button", { name: "Start filling my form" }).waitFor();
    },
  },
  { name: "declaration", route: "pip-declaration", account: { claim: { stage: "ready" } }, ready: (s) => s.getByLabel("Type your full name to sign").first().waitFor() },
  { name: "submitted", route: "pip-submitted", account: { claim: { stage: "ready" } }, ready: (s) => s.getByRole("button", { name: "Back to home" }).waitFor() },
  { name: "tour", route: "tour", account: {}, ready: (s) => seen(s, "1 OF 8") },
  { name: "developer tools", route: "dev", account: { role: "dev" }, ready: (s) => s.getByRole("button", { name: "Reset" }).waitFor() },
];

/** Opens a screen of the catalogue on a fresh stand-in and brings it to its state; gives the screen. */
export async function openScreen(h: Harness, page: Page, screen: Screen): Promise<Locator> {
  await h.reset();
  if (screen.account) {
    const { fault, ...account } = screen.account as { fault?: Record<string, unknown> };
    if (fault) await h.fault({ method: "GET", path: "/api/mobile/pip-status", ...fault } as Parameters<Harness["fault"]>[0]);
    await seedAndOpen(h, page, `/${screen.route === "index" ? "" : screen.route}`, { address: ADDRESS, ...account }, screen.storage);
  } else {
    await h.seed({ phone: "07700900777", password: "abcdefgh1", firstName: "Tamsin", lastName: "Penhallow" });
    await h.open(page, `/${screen.route}`, { storage: screen.storage ?? {} });
  }
  await settle(page, screen.route);
  // The opening curtain may only have come up with the first screen: it is gone before anything is looked at.
  await page.locator('[data-testid="opening-curtain"]').waitFor({ state: "detached" });
  const shown = onRoute(page, screen.route);
  await screen.ready?.(shown, page);
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  return shown;
}
