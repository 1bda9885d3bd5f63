// What a screen reader and a keyboard meet on every screen: a title of the screen's own, one main
// landmark and one top heading, controls whose names tell them apart, focus on the heading from the
// start, and a Tab order that follows the layout from the top.
import { afterEach, describe, expect, test } from "vitest";
import type { Locator, Page } from "playwright-core";
import { expectNoSeriousViolations, settle } from "../account-home/helpers";
import { launch, type Browser } from "../harness";
import { useHarness } from "../setup";
import { onRoute, seedAndOpen } from "./steps";

const h = useHarness();
let browser: Browser | null = null;
afterEach(async () => {
  await browser?.close();
  browser = null;
});

interface Visit {
  route: string;
  account?: Record<string, unknown>;
  /** Opened without a session. */
  signedOut?: boolean;
  /** Brings the screen to the state to look at once it is shown. */
  ready?: (screen: Locator) => Promise<void>;
}

const VISITS: Visit[] = [
  { route: "manage-account", signedOut: true, ready: (s) => s.getByRole("button", { name: "Sign in", exact: true }).waitFor() },
  { route: "index", account: { claim: { stage: "not_registered" } }, ready: (s) => s.locator('[data-part="pip-tile"]:not([data-stage="loading"])').waitFor() },
  { route: "pip", account: { claim: { stage: "not_registered" } }, ready: (s) => s.getByRole("button", { name: "Register with the DWP", exact: true }).waitFor() },
  { route: "register-dwp", account: { claim: { stage: "not_registered" } } },
  { route: "call-marlo", account: { claim: { stage: "not_started" } }, ready: (s) => s.getByText("0 of 4").waitFor() },
  { route: "pip-form", account: { claim: { stage: "ready" } }, ready: (s) => s.getByText("Tamsin Penhallow").waitFor() },
  { route: "pip-declaration", account: { claim: { stage: "ready" } } },
  { route: "pip-submitted", account: { claim: { stage: "ready" } } },
  { route: "tour" },
  { route: "dev", account: { role: "dev" }, ready: (s) => s.getByRole("button", { name: "Reset" }).waitFor() },
];

/**
 * The top headings a screen reader finds on the screen as it stands: level 1, exposed, and within the
 * window (the tour's pages out of view are counted by the tour's own tests).
 */
async function topHeadings(page: Page): Promise<number> {
  return page.getByRole("heading", { level: 1 }).evaluateAll(
    (els) =>
      els.filter((el) => {
        const r = el.getBoundingClientRect();
        return r.right > 0 && r.left < innerWidth && r.bottom > 0 && r.top < innerHeight;
      }).length,
  );
}

/** The names of the screen's buttons, links and fields that more than one of them has. */
async function sharedNames(screen: Locator): Promise<string[]> {
  const snapshot = await screen.ariaSnapshot();
  const names = [...snapshot.matchAll(/^\s*- (button|link|textbox|radio|checkbox) "([^"]*)"/gm)].map((m) => `${m[1]} "${m[2]}"`);
  return [...new Set(names.filter((n, i) => names.indexOf(n) !== i))];
}

test("every screen has a title of its own, one main landmark, one top heading and controls with names of their own", async () => {
  browser = await launch({ reducedMotion: "reduce" });
  const page = browser.page;
  const seen: Record<string, { title: string; mains: number; topHeadings: number; shared: string[] }> = {};
  for (const visit of VISITS) {
    await h.reset();
    if (visit.signedOut) await h.open(page, `/${visit.route}`, { storage: {} });
    else await seedAndOpen(h, page, `/${visit.route}`, visit.account);
    await settle(page, visit.route);
    const screen = onRoute(page, visit.route);
    await visit.ready?.(screen);
    await screen.getByRole("heading").first().waitFor();
    seen[visit.route] = {
      title: await page.title(),
      mains: await page.getByRole("main").count(),
      topHeadings: await topHeadings(page),
      shared: await sharedNames(screen),
    };
    await expectNoSeriousViolations(page, visit.route);
  }
  const titles = Object.values(seen).map((s) => s.title);
  expect({ titles: new Set(titles).size, quillory: titles.filter((t) => t === "Quillory") }).toEqual({ titles: VISITS.length, quillory: [] });
  expect(Object.values(seen).every((s) => s.title.endsWith(" – Quillory"))).toBe(true);
  expect(Object.fromEntries(Object.entries(seen).map(([route, s]) => [route, [s.mains, s.topHeadings, s.shared]]))).toEqual(
    Object.fromEntries(VISITS.map((v) => [v.route, [1, 1, []]])),
  );
});

/** The focused element as its tag and name. */
const focusedOne = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "body";
    return `${el.tagName.toLowerCase()} ${el.getAttribute("aria-label") ?? (el.textContent ?? "").trim()}`;
  });

interface Stop {
  name: string;
  /** The control's box in the coordinates of the content it scrolls with. */
  top: number;
  bottom: number;
  left: number;
}

/**
 * Presses Tab from where focus is until it leaves the screen or comes back round, and gives each
 * control it reached, placed where it stands in the screen's content (scrolling taken out).
 */
async function tabStops(page: Page, screen: Locator): Promise<Stop[]> {
  const stops: Stop[] = [];
  for (let i = 0; i < 80; i++) {
    await page.keyboard.press("Tab");
    const stop = await screen.evaluate((area) => {
      const el = document.activeElement as HTMLElement | null;
      if (!el || !area.contains(el)) return null;
      const r = el.getBoundingClientRect();
      let dy = 0;
      let dx = 0;
      for (let n = el.parentElement; n; n = n.parentElement) {
        dy += n.scrollTop;
        dx += n.scrollLeft;
      }
      return { name: el.getAttribute("aria-label") ?? (el.textContent ?? "").trim(), top: r.top + dy, bottom: r.bottom + dy, left: r.left + dx };
    });
    if (!stop || stops.some((s) => s.name === stop.name && s.top === stop.top && s.left === stop.left)) break;
    stops.push(stop);
  }
  return stops;
}

/** The stops that Tab reaches before one that stands above them, or left of them on their row. */
function outOfPlace(stops: Stop[]): string[] {
  const wrong: string[] = [];
  for (let i = 1; i < stops.length; i++) {
    const [a, b] = [stops[i - 1], stops[i]];
    const sameRow = b.top < a.bottom - 1 && a.top < b.bottom - 1;
    if (b.bottom <= a.top + 1 || (sameRow && b.left < a.left - 1)) wrong.push(`${b.name} after ${a.name}`);
  }
  return wrong;
}

describe("focus and Tab order", () => {
  test("at start, focus is on the first screen's heading", async () => {
    browser = await launch({ reducedMotion: "reduce" });
    const page = browser.page;
    await h.reset();
    await h.open(page, "/manage-account", { storage: {} });
    await settle(page, "manage-account");
    await expect.poll(() => focusedOne(page)).toBe("h1 Account");
    await seedAndOpen(h, page, "/", { claim: { stage: "not_registered" } });
    await settle(page, "index");
    await expect.poll(() => focusedOne(page)).toMatch(/^h1 Good (morning|afternoon|evening)$/);
  });

  test("a new step of the account screen takes focus to its title", async () => {
    browser = await launch({ reducedMotion: "reduce" });
    const page = browser.page;
    await h.reset();
    await h.open(page, "/manage-account", { storage: {} });
    await settle(page, "manage-account");
    const account = onRoute(page, "manage-account");
    const seen: string[] = [];
    for (const link of ["Create an account instead", "Already have an account? Sign in", "Forgot your password?"]) {
      await account.getByRole("button", { name: link, exact: true }).focus();
      await page.keyboard.press("Enter");
      await expect.poll(() => focusedOne(page)).toMatch(/^h2 /);
      seen.push(await focusedOne(page));
    }
    expect(seen).toEqual(["h2 Create account", "h2 Welcome back.", "h2 Reset your password"]);
  });

  test("from a screen's heading, Tab goes through its controls in the order they stand, from the top", async () => {
    browser = await launch({ reducedMotion: "reduce" });
    const page = browser.page;
    await h.reset();
    await seedAndOpen(h, page, "/", { claim: { stage: "not_registered" } });
    await settle(page, "index");
    const seen: Record<string, { first: string; outOfPlace: string[] }> = {};
    const walk = async (route: string) => {
      await settle(page, route);
      const screen = onRoute(page, route);
      await expect.poll(() => focusedOne(page)).toMatch(/^h[1-6] /);
      const stops = await tabStops(page, screen);
      seen[route] = { first: stops[0]?.name ?? "", outOfPlace: outOfPlace(stops) };
    };
    const press = async (control: Locator) => {
      await control.focus();
      await page.keyboard.press("Enter");
    };
    await walk("index");
    await press(onRoute(page, "index").getByRole("button", { name: /^PIP application/ }));
    await walk("pip");
    await press(onRoute(page, "pip").getByRole("button", { name: "Register with the DWP", exact: true }));
    await walk("register-dwp");
    await press(onRoute(page, "register-dwp").getByRole("button", { name: "Close" }));
    await settle(page, "pip");
    await press(onRoute(page, "pip").getByRole("button", { name: "Go back" }));
    await settle(page, "index");
    await press(onRoute(page, "index").getByRole("button", { name: "Account", exact: true }));
    await walk("manage-account");
    await seedAndOpen(h, page, "/call-marlo", { claim: { stage: "not_started" } });
    await onRoute(page, "call-marlo").getByText("0 of 4").waitFor();
    await walk("call-marlo");
    expect(seen).toEqual({
      index: { first: "Account", outOfPlace: [] },
      pip: { first: "Go back", outOfPlace: [] },
      "register-dwp": { first: "Close", outOfPlace: [] },
      "manage-account": { first: "Go back", outOfPlace: [] },
      "call-marlo": { first: "Close", outOfPlace: [] },
    });
  });
});
