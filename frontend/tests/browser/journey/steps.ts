// Shared steps of the claim-journey browser tests: what the hub shows, and the stand-in's log.
import type { Page } from "playwright-core";
import { screenshot, type Harness } from "../harness";

export const PHONE = "07700900777";
export const TOKEN = "seeded-session-token-journey-777";

/** Seeds a claimant with a session and opens a path of the app as that claimant. */
export async function seedAndOpen(h: Harness, page: Page, path: string, account: Record<string, unknown> = {}, storage: Record<string, string> = {}) {
  await h.seed({ phone: PHONE, password: "abcdefgh1", firstName: "Tamsin", lastName: "Penhallow", sessionToken: TOKEN, ...account });
  await h.open(page, path, { storage: { brix_session_token: TOKEN, tour_seen: "yes", ...storage } });
}

export const onRoute = (page: Page, route: string) => page.locator(`section[data-route="${route}"]:not([aria-hidden="true"])`);

export interface HubView {
  badge: string;
  title: string;
  rows: string[][];
  body: string;
}

/** The hub once its status has arrived: the badge, the title, each row as key, state and note, and the open body. */
export async function hubView(page: Page): Promise<HubView> {
  const hub = onRoute(page, "pip");
  await hub.locator('[data-step="register"] [data-part="note"]').and(page.locator(":not(:text-is('Checking…'))")).waitFor();
  const rows = await hub.locator("[data-step]").evaluateAll((els) =>
    els.map((el) => [el.getAttribute("data-step")!, el.getAttribute("data-state")!, (el.querySelector('[data-part="note"]')?.textContent ?? "").trim()]),
  );
  const body = hub.locator('[data-part="step-body"]');
  return {
    badge: (await hub.locator('[data-part="badge"]').innerText()).trim(),
    title: (await hub.locator('[data-part="progress-header"] h2').innerText()).trim(),
    rows,
    body: (await body.count()) ? (await body.innerText()).replace(/\s+/g, " ").trim() : "",
  };
}

/** The non-preflight API calls the stand-in has logged, as "METHOD path". */
export async function apiCalls(h: Harness): Promise<string[]> {
  return (await h.requests()).filter((e) => e.method !== "OPTIONS").map((e) => `${e.method} ${e.path}`);
}

export async function journeyShot(page: Page, name: string, scheme: "light" | "dark"): Promise<void> {
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  await screenshot(page, `journey-${name}-${scheme}`);
}

/** A small PDF-looking file for the document picker. */
export function pdf(name: string, size: number) {
  const buffer = Buffer.alloc(size, 0x20);
  buffer.write("%PDF-1.4\n");
  return { name, mimeType: "application/pdf", buffer };
}
