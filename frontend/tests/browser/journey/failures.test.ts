// A failed request never leaves a journey screen busy or reports success: the reason shows and the
// button is free for another try.
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { settle, useBrowserPerFile } from "../account-home/helpers";
import { DROP_EVERY_RESEND } from "../harness";
import { onRoute, PHONE, seedAndOpen } from "./steps";
import { keyOf } from "../../signed-in";
import { UNREACHABLE_TEXT } from "../../../foundation/brix";

let page: Page;
const h = useBrowserPerFile((opened) => {
  page = opened;
});

const READY_ITEMS = {
  niNumber: "QQ123456C",
  gp: { odsCode: "B86901", gpName: "", lastSpokeToThem: "May" },
  adjustments: { needed: false, details: "" },
};

interface Case {
  route: string;
  claim: Record<string, unknown>;
  storage?: Record<string, string>;
  path: string;
  method: string;
  fault: { kind: string; status?: number; body?: unknown; times?: number };
  /** Fills what the save needs; gives the button to press. */
  act: (screen: Locator) => Promise<Locator>;
  expected: (api: string) => string;
  /** What must still be there after the failure. */
  kept?: (screen: Locator) => Promise<void>;
}

const cases: [string, Case][] = [
  ["registration, connection dropped", {
    route: "register-dwp", claim: { stage: "not_registered" }, path: "/api/mobile/dwp-registered", method: "POST", fault: { kind: "drop", times: DROP_EVERY_RESEND },
    act: async (s) => s.getByRole("button", { name: "I’ve registered my claim" }),
    expected: () => UNREACHABLE_TEXT,
    kept: async (s) => expect(await s.locator('[data-part="registered-moment"]').count()).toBe(0),
  }],
  ["registration, refused", {
    route: "register-dwp", claim: { stage: "not_registered" }, path: "/api/mobile/dwp-registered", method: "POST",
    fault: { kind: "status", status: 503, body: { error: "Registrations are resting" } },
    act: async (s) => s.getByRole("button", { name: "I’ve registered my claim" }),
    expected: () => "Registrations are resting",
  }],
  ["National Insurance number, refusal without a text", {
    route: "call-marlo", claim: { stage: "not_started" }, path: "/api/mobile/ni-number", method: "PUT", fault: { kind: "error-null", status: 500 },
    act: async (s) => {
      await s.getByLabel("National Insurance number", { exact: true }).fill("QQ123456C");
      return s.locator('[data-item="ni-number"]').getByRole("button", { name: "Save to my claim" });
    },
    expected: () => "BRIX returned 500",
    kept: async (s) => expect(await s.getByLabel("National Insurance number", { exact: true }).inputValue()).toBe("QQ123456C"),
  }],
  ["GP, refused", {
    route: "call-marlo", claim: { stage: "not_started" }, path: "/api/mobile/pip-additional-information/gp", method: "PUT",
    fault: { kind: "status", status: 422, body: { error: "That practice has closed" } },
    act: async (s) => {
      await s.getByLabel("Surgery name or postcode").fill("NE1");
      await s.getByRole("button", { name: "Grey Street Surgery, NE1 6EE" }).click();
      await s.getByLabel("When did you last speak to them?").fill("Last week");
      return s.locator('[data-item="gp"]').getByRole("button", { name: "Save to my claim" });
    },
    expected: () => "That practice has closed",
    kept: async (s) => {
      await s.locator('[data-part="chosen"]').getByText("Grey Street Surgery").waitFor();
      expect(await s.getByLabel("When did you last speak to them?").inputValue()).toBe("Last week");
    },
  }],
  ["adjustments, a gateway's page", {
    route: "call-marlo", claim: { stage: "not_started" }, path: "/api/mobile/pip-additional-information/adjustments", method: "PUT",
    fault: { kind: "html", status: 502 },
    act: async (s) => {
      await s.getByRole("radio", { name: "No" }).click();
      return s.locator('[data-item="adjustments"]').getByRole("button", { name: "Save to my claim" });
    },
    expected: () => "BRIX returned 502",
    kept: async (s) => expect(await s.getByRole("radio", { name: "No" }).getAttribute("aria-checked")).toBe("true"),
  }],
  ["the call, connection dropped", {
    route: "call-marlo", claim: { stage: "not_started", ...READY_ITEMS }, storage: { [keyOf("pip_no_evidence", PHONE)]: "true" }, path: "/api/mobile/pip-dial", method: "POST",
    fault: { kind: "drop", times: DROP_EVERY_RESEND },
    act: async (s) => s.getByRole("button", { name: "Ask Marlo to call me" }),
    expected: () => UNREACHABLE_TEXT,
    kept: async (s) => expect(await s.locator('[data-part="ringing-moment"]').count()).toBe(0),
  }],
];

describe("failed saves", () => {
  it.each(cases)("%s", async (_what, c) => {
    await seedAndOpen(h, page, `/${c.route}`, { claim: c.claim }, c.storage);
    await settle(page, c.route);
    const screen = onRoute(page, c.route);
    const press = await c.act(screen);
    await h.fault({ method: c.method, path: c.path, ...c.fault });
    await expect.poll(() => press.getAttribute("aria-disabled")).toBeNull();
    await press.click();
    await screen.getByRole("alert").getByText(c.expected(h.info.api), { exact: true }).waitFor();
    expect(await press.getAttribute("aria-disabled")).toBeNull();
    expect(await press.getAttribute("aria-busy")).toBeNull();
    await c.kept?.(screen);
  });

  it("a slow confirmation shows Saving… on a disabled, busy button, then the stamp", async () => {
    await seedAndOpen(h, page, "/register-dwp", { claim: { stage: "not_registered" } });
    await settle(page, "register-dwp");
    const screen = onRoute(page, "register-dwp");
    await h.fault({ method: "POST", path: "/api/mobile/dwp-registered", kind: "delay", delayMs: 1500 });
    await screen.getByRole("button", { name: "I’ve registered my claim" }).click();
    const saving = screen.getByRole("button", { name: "Saving…" });
    await saving.waitFor();
    expect(await saving.getAttribute("aria-disabled")).toBe("true");
    expect(await saving.getAttribute("aria-busy")).toBe("true");
    await screen.locator('[data-part="registered-moment"]').getByText("REGISTERED").waitFor();
    // The page under the stamp is out of sight, its button still disabled.
    expect(await screen.getByRole("button", { name: "I’ve registered my claim", includeHidden: true }).getAttribute("aria-disabled")).toBe("true");
  });
});
