// Every screen at twice the text size, as a claimant with large text sees it: the browser's default
// font size doubled (what the desktop's text scale sets in the app's web view), in light and dark.
// Every text follows it (a heading may stop growing at the window's width, so that its longest word
// fits), nothing scrolls sideways, and no text is cut off, spills out of the box it is drawn on, lies
// beyond the window or under something else.
import { afterEach, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { launch, type Browser } from "./harness";
import { useHarness } from "./setup";
import { openScreen, SCREENS } from "./every-screen";
import { TOUR_PAGES } from "../../home/tour-pages";
import { fixedText, wholeness } from "./screen-checks.mjs";

const h = useHarness();
let browser: Browser | null = null;
afterEach(async () => {
  await browser?.close();
  browser = null;
});

/** Looks at the screen in front: whole in the window as it is. */
async function lookWhole(page: Page, what: string, problems: string[]) {
  for (const p of await page.evaluate(wholeness)) problems.push(`${what}: ${p}`);
}

/**
 * Looks at every text of the screen in front following the text size, in a window wide enough that no
 * heading is held to the window's width.
 */
async function lookSizes(page: Page, what: string, problems: string[]) {
  const window = page.viewportSize()!;
  await page.setViewportSize({ width: 1280, height: window.height });
  try {
    for (const p of await page.evaluate(fixedText)) problems.push(`${what}: ${p}`);
  } finally {
    await page.setViewportSize(window);
  }
}

// The window `main` at its own size, in the light and the dark scheme, and at the smallest size it
// can be given.
const WINDOWS = [
  { name: "in a window of its own size, all its text twice as large", viewport: { width: 480, height: 860 }, schemes: ["light", "dark"] as const, sizes: true },
  { name: "in the smallest window", viewport: { width: 380, height: 640 }, schemes: ["light"] as const, sizes: false },
];

test.each(WINDOWS)("every screen is whole at twice the text size $name", async ({ viewport, schemes, sizes }) => {
  browser = await launch({ reducedMotion: "reduce", viewport });
  const page = browser.page;
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Page.setFontSizes", { fontSizes: { standard: 32, fixed: 26 } });
  const problems: string[] = [];
  // Each screen in each scheme in turn: the app follows the system's scheme as it changes.
  const lookInEach = async (what: string) => {
    for (const scheme of schemes) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.locator(`[data-theme="${scheme}"]`).waitFor();
      await lookWhole(page, `${what} (${scheme})`, problems);
    }
    // The text's sizes are the same in either scheme and any window.
    if (sizes) await lookSizes(page, what, problems);
  };
  for (const screen of SCREENS) {
    const shown = await openScreen(h, page, screen);
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).fontSize)).toBe("32px");
    if (screen.route !== "tour") {
      await lookInEach(screen.name);
      continue;
    }
    for (let n = 1; n <= TOUR_PAGES.length; n++) {
      await shown.getByRole("img", { name: `Page ${n} of ${TOUR_PAGES.length}` }).waitFor();
      await lookInEach(`tour page ${n}`);
      if (n < TOUR_PAGES.length) await shown.getByRole("button", { name: "Next", exact: true }).click();
    }
  }
  expect(problems).toEqual([]);
}, 600_000);
