// Every journey screen in light and dark: a screenshot each, and no serious or critical accessibility
// violation.
import { beforeEach, describe, it } from "vitest";
import type { Page } from "playwright-core";
import { launch } from "../harness";
import { expectNoSeriousViolations, settle } from "../account-home/helpers";
import { useHarness } from "../setup";
import { journeyShot, onRoute, PHONE, seedAndOpen } from "./steps";
import { keyOf } from "../../signed-in";

const h = useHarness();
beforeEach(async () => {
  await h.reset();
});

const SAVED = {
  niNumber: "QQ123456C",
  gp: { odsCode: "B86902", gpName: "Dr Amara Okafor", lastSpokeToThem: "About a month ago" },
  adjustments: { needed: true, details: "A ground-floor room, please." },
};

interface View {
  name: string;
  route: string;
  account?: Record<string, unknown>;
  storage?: Record<string, string>;
  /** Brings the screen to the state to capture once it is shown. */
  ready: (p: Page) => Promise<void>;
}

const hubReady = (p: Page) => onRoute(p, "pip").locator('[data-step="register"][data-state]:not([data-state="current"]), [data-step="register"] [data-part="note"]:text-is("Ring them")').first().waitFor();

const VIEWS: View[] = [
  { name: "hub-not-registered", route: "pip", account: { claim: { stage: "not_registered" } }, ready: hubReady },
  { name: "hub-in-progress", route: "pip", account: { claim: { stage: "in_progress", completed: 5, total: 12, ...SAVED } }, ready: hubReady },
  { name: "hub-ready", route: "pip", account: { claim: { stage: "ready" } }, ready: hubReady },
  { name: "register", route: "register-dwp", storage: { [keyOf("dwp_prep_ticks", PHONE)]: '{"gp":true}' }, ready: (p) => onRoute(p, "register-dwp").getByText("1 of 4").waitFor() },
  {
    name: "register-stamp",
    route: "register-dwp",
    ready: async (p) => {
      await onRoute(p, "register-dwp").getByRole("button", { name: "I’ve registered my claim" }).click();
      await p.locator('[data-part="registered-moment"]').getByRole("button", { name: "Get ready for my call" }).waitFor();
    },
  },
  { name: "call-empty", route: "call-marlo", account: { claim: { stage: "not_started" } }, ready: (p) => onRoute(p, "call-marlo").getByText("0 of 4").waitFor() },
  {
    name: "call-saved",
    route: "call-marlo",
    account: { claim: { stage: "not_started", ...SAVED } },
    storage: { [keyOf("pip_no_evidence", PHONE)]: "true" },
    ready: (p) => onRoute(p, "call-marlo").getByText("4 of 4").waitFor(),
  },
  {
    name: "call-searching",
    route: "call-marlo",
    account: { claim: { stage: "not_started" } },
    ready: async (p) => {
      await onRoute(p, "call-marlo").getByLabel("Surgery name or postcode").fill("LS6");
      await onRoute(p, "call-marlo").getByRole("button", { name: "Hyde Park Medical Practice, LS6 1PL" }).waitFor();
      await onRoute(p, "call-marlo").getByRole("radio", { name: "Yes" }).click();
    },
  },
  {
    name: "call-ringing",
    route: "call-marlo",
    account: { claim: { stage: "in_progress", completed: 9, total: 12 } },
    ready: async (p) => {
      await onRoute(p, "call-marlo").getByRole("button", { name: "Ask Marlo to call me back" }).click();
      await p.locator('[data-part="ringing-moment"]').getByText("Back to my list").waitFor();
    },
  },
  { name: "dev", route: "dev", account: { role: "dev" }, ready: (p) => onRoute(p, "dev").getByRole("button", { name: "Reset" }).waitFor() },
];

describe("journey screens: look and accessibility", () => {
  for (const scheme of ["light", "dark"] as const) {
    // Every screen in turn with its accessibility scan takes about 20 s alone: a limit above the default.
    it(`every journey screen in ${scheme}`, async () => {
      const b = await launch({ colorScheme: scheme, reducedMotion: "reduce" });
      try {
        const p = b.page;
        for (const v of VIEWS) {
          await h.reset();
          await seedAndOpen(h, p, `/${v.route}`, v.account, v.storage);
          await settle(p, v.route);
          await v.ready(p);
          await journeyShot(p, v.name, scheme);
          await expectNoSeriousViolations(p, `${v.name} (${scheme})`);
        }
      } finally {
        await b.close();
      }
    }, 360_000);
  }
});
