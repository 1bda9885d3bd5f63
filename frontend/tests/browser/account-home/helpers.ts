// Shared steps of the account and home browser tests: the set-up of a test file, waiting for a
// screen, accessibility scans and screenshots.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Page, Route } from "playwright-core";
import { afterAll, beforeAll, beforeEach, expect } from "vitest";
import { launch, screenshot, type Browser, type Harness } from "../harness";
import { useHarness } from "../setup";

const require = createRequire(import.meta.url);
const AXE_SOURCE = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

/**
 * Sets up a test file: one browser with reduced motion for all its tests, closed after them, and a
 * fresh stand-in before each test. Hands the browser's page to `onPage` once it is open.
 */
export function useBrowserPerFile(onPage: (page: Page) => void): Harness {
  const h = useHarness();
  let browser: Browser | undefined;
  beforeAll(async () => {
    browser = await launch({ reducedMotion: "reduce" });
    onPage(browser.page);
  });
  afterAll(async () => {
    await browser?.close();
  });
  beforeEach(async () => {
    await h.reset();
  });
  return h;
}

/**
 * Waits until the given route is the top screen and the opening curtain has gone. The curtain comes
 * with the first drawing of the stack, so it is looked for once a screen is there: before that, its
 * absence says nothing.
 */
export async function settle(page: Page, route: string): Promise<void> {
  await page.locator(`section[data-route="${route}"]:not([aria-hidden="true"])`).waitFor();
  await page.locator('[data-testid="opening-curtain"]').waitFor({ state: "detached" });
}

interface AxeResult {
  violations: { id: string; impact: string | null; help: string; nodes: { target: string[] }[] }[];
}

// Findings that fail a scan whatever their impact: a document without a title, content outside every
// landmark, and every finding about landmarks (a main inside another, two of a kind, none at all).
const ALWAYS = ["document-title", "region"];
const always = (id: string) => ALWAYS.includes(id) || id.startsWith("landmark-");

/** Runs axe-core in the page; fails on any serious or critical violation, and on any landmark finding. */
export async function expectNoSeriousViolations(page: Page, what: string): Promise<void> {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: AXE_SOURCE });
  const result = (await page.evaluate(async () => {
    // eslint-disable-next-line @typescript-eslint/no-explicit-any
    const axe = (window as any).axe;
    return axe.run(document, { resultTypes: ["violations"] });
  })) as AxeResult;
  const serious = result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical" || always(v.id))
    .map((v) => `${v.id} (${v.impact}): ${v.help} at ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  expect(serious, `accessibility of ${what}`).toEqual([]);
}

/** Saves a screenshot named after the screen and the colour scheme. */
export async function shot(page: Page, name: string, scheme: "light" | "dark"): Promise<void> {
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  await screenshot(page, `account-home-${name}-${scheme}`);
}

export interface LoggedRequest {
  method: string;
  path: string;
  body: string;
}

/** The stand-in's request log. */
export async function requestLog(h: Harness): Promise<LoggedRequest[]> {
  const { requests } = await h.control<{ requests: LoggedRequest[] }>("GET", "/__standin/requests");
  return requests;
}

/** The API requests (no preflights) in the stand-in's log. */
export async function apiCalls(h: Harness): Promise<string[]> {
  return (await requestLog(h)).filter((e) => e.method !== "OPTIONS").map((e) => `${e.method} ${e.path}`);
}

/** The newest code texted to a number. */
export async function latestCode(h: Harness, phone: string): Promise<string> {
  const { messages } = await h.control<{ messages: { code: string }[] }>("GET", `/__standin/outbox?phone=${encodeURIComponent(phone)}`);
  expect(messages.length).toBeGreaterThan(0);
  return messages[0].code;
}

/** The texts of a block, one per leaf element, leaving out the icon glyphs' names. */
export function leafTexts(page: Page, selector: string): Promise<string[]> {
  return page.locator(selector).evaluate((root) =>
    Array.from(root.querySelectorAll("*"))
      .filter((el) => el.children.length === 0 && !el.closest("[data-symbol]"))
      .map((el) => (el.textContent ?? "").trim())
      .filter(Boolean),
  );
}

/**
 * Holds the page's requests to a back-end path until the returned `release` is called, so a test can
 * look at a waiting state for as long as it needs. `release` lets them through and stops holding.
 */
export async function holdRequests(page: Page, url: string): Promise<() => Promise<void>> {
  let open!: () => void;
  const gate = new Promise<void>((resolve) => (open = resolve));
  const held: Promise<void>[] = [];
  const handler = (route: Route) => {
    const passed = gate.then(() => route.continue());
    held.push(passed);
    return passed;
  };
  await page.route(url, handler);
  return async () => {
    open();
    // Every held request is on its way before the hold is taken away.
    await Promise.all(held);
    await page.unroute(url, handler);
  };
}
