// The tour with the keyboard and a screen reader, and with reduced motion: each new page is
// announced, only the page in view is in the accessibility tree, Tab follows the layout, the pager's
// ring shows whole at the window's edges, and the pager does not glide when motion is to be reduced.
import { afterEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launch, type Browser } from "../harness";
import { useHarness } from "../setup";
import { settle } from "./helpers";
import { TOUR_PAGES } from "../../../home/tour-pages";

const h = useHarness();
const PHONE = "07700900889";
const TOKEN = "seeded-session-token-tour-889";

let browser: Browser | null = null;
afterEach(async () => {
  await browser?.close();
  browser = null;
});

async function openTour(reducedMotion: "reduce" | "no-preference"): Promise<Page> {
  browser = await launch({ reducedMotion });
  const page = browser.page;
  await h.reset();
  await h.seed({ phone: PHONE, password: "abcdefgh1", sessionToken: TOKEN });
  await h.open(page, "/tour", { sessionToken: TOKEN });
  await settle(page, "tour");
  await page.getByText("1 OF 8").waitFor();
  return page;
}

const pager = (page: Page) => page.locator('[data-part="pager"]');
const inView = (page: Page) => pager(page).evaluate((el) => Math.round(el.scrollLeft / el.clientWidth));

/** The headings in the browser's own accessibility tree, as a screen reader meets them. */
async function headingsInTree(page: Page): Promise<string[]> {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = (await cdp.send("Accessibility.getFullAXTree")) as { nodes: { ignored: boolean; role?: { value: string }; name?: { value: string } }[] };
    return nodes.filter((n) => !n.ignored && n.role?.value === "heading").map((n) => n.name?.value ?? "");
  } finally {
    await cdp.detach();
  }
}

/**
 * What a screen reader is told when the page changes: the new heading when focus moves to it, or the
 * text of a polite live region that was on the page, and in the accessibility tree, before the change.
 */
async function markLiveRegions(page: Page) {
  await page.evaluate(() => {
    document.querySelectorAll('[role="status"], [aria-live="polite"]').forEach((el) => ((el as HTMLElement).dataset.before = "yes"));
  });
}
const toldAfterChange = (page: Page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    if (active && /^H[1-6]$/.test(active.tagName)) return (active.textContent ?? "").trim();
    return Array.from(document.querySelectorAll<HTMLElement>('[data-before="yes"]'))
      .filter((el) => !el.closest("[inert], [aria-hidden='true']"))
      .map((el) => (el.textContent ?? "").trim())
      .filter(Boolean)
      .join(" | ");
  });

describe("the tour, by keyboard and screen reader", () => {
  it("announces each new page, by Next or by a swipe, and keeps only the page in view in the accessibility tree", async () => {
    const page = await openTour("reduce");
    expect(await headingsInTree(page)).toEqual([TOUR_PAGES[0].title]);

    const told: string[] = [];
    const trees: string[][] = [];
    for (let n = 2; n <= 4; n++) {
      await markLiveRegions(page);
      if (n === 3) await pager(page).evaluate((el) => el.scrollTo({ left: el.clientWidth * 2 }));
      else await page.getByRole("button", { name: "Next", exact: true }).press("Enter");
      await expect.poll(() => page.getByRole("img", { name: `Page ${n} of 8` }).count()).toBe(1);
      await expect.poll(() => toldAfterChange(page)).toContain(TOUR_PAGES[n - 1].title);
      told.push(await toldAfterChange(page));
      trees.push(await headingsInTree(page));
    }
    expect(told.map((t) => TOUR_PAGES.findIndex((p) => t.includes(p.title)) + 1)).toEqual([2, 3, 4]);
    expect(trees).toEqual([[TOUR_PAGES[1].title], [TOUR_PAGES[2].title], [TOUR_PAGES[3].title]]);
  });

  it("Tab and Shift+Tab follow the layout, top to bottom: Skip, the pager, Next", async () => {
    const page = await openTour("reduce");
    const stop = () =>
      page.evaluate(() => {
        const el = document.activeElement as HTMLElement;
        return { name: el.getAttribute("aria-label") ?? (el.textContent ?? "").trim(), top: Math.round(el.getBoundingClientRect().top) };
      });
    // From the page's heading, where focus is when the tour opens, Tab goes on down to Next.
    expect((await stop()).name).toBe(TOUR_PAGES[0].title);
    await page.keyboard.press("Tab");
    expect((await stop()).name).toBe("Next");
    // From the top: Skip, then down the screen, and back up again.
    await page.getByRole("button", { name: "Skip" }).focus();
    const forward = [await stop()];
    for (let i = 0; i < 2; i++) {
      await page.keyboard.press("Tab");
      forward.push(await stop());
    }
    const backward = [forward[2]];
    for (let i = 0; i < 2; i++) {
      await page.keyboard.press("Shift+Tab");
      backward.push(await stop());
    }
    expect(forward.map((s) => s.name)).toEqual(["Skip", "Tour pages", "Next"]);
    expect(forward.map((s) => s.top)).toEqual([...forward.map((s) => s.top)].sort((a, b) => a - b));
    expect(backward.map((s) => s.name)).toEqual(["Next", "Tour pages", "Skip"]);
  });

  it("draws the pager's ring at the window's left and right edges", async () => {
    const page = await openTour("reduce");
    const box = (await pager(page).boundingBox())!;
    const width = page.viewportSize()!.width;
    const y = Math.round(box.y + box.height / 2);
    // The window's outermost pixel at each side, at the pager's middle, as colours.
    const blank = await page.context().newPage();
    const edges = async () => {
      const png = (await page.screenshot({ clip: { x: 0, y, width, height: 1 }, animations: "disabled" })).toString("base64");
      return blank.evaluate(async (b64) => {
        const image = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: "image/png" }));
        const canvas = new OffscreenCanvas(image.width, image.height);
        const ctx = canvas.getContext("2d")!;
        ctx.drawImage(image, 0, 0);
        const px = (x: number) => Array.from(ctx.getImageData(x, 0, 1, 1).data.slice(0, 3));
        return [px(0), px(image.width - 1)];
      }, png);
    };
    const gold = [0xd9, 0xb6, 0x5c];
    const isGold = (rgb: number[]) => rgb.every((v, i) => Math.abs(v - gold[i]) <= 24);
    try {
      expect((await edges()).map(isGold)).toEqual([false, false]);
      await page.getByRole("button", { name: "Skip" }).focus();
      await page.keyboard.press("Tab");
      expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Tour pages");
      await expect.poll(async () => (await edges()).map(isGold)).toEqual([true, true]);
    } finally {
      await blank.close();
    }
  });
});

describe("the tour's pager and motion", () => {
  // Next is pressed in the page, and the pager's offset read in the same task: a glide has not moved yet.
  const offsetJustAfterNext = (page: Page) =>
    page.evaluate(() => {
      const next = Array.from(document.querySelectorAll("button")).find((b) => b.textContent?.trim() === "Next")!;
      next.click();
      const el = document.querySelector('[data-part="pager"]') as HTMLElement;
      return { at: el.scrollLeft, target: el.clientWidth };
    });

  it("with reduced motion, Next shows the next page at once", async () => {
    const page = await openTour("reduce");
    const { at, target } = await offsetJustAfterNext(page);
    expect(at).toBe(target);
    expect(await inView(page)).toBe(1);
  });

  it("a wider or narrower window keeps the page in view, the last pages too", async () => {
    const page = await openTour("reduce");
    for (let n = 2; n <= 7; n++) {
      await page.getByRole("button", { name: "Next", exact: true }).click();
      await expect.poll(() => inView(page)).toBe(n - 1);
    }
    const seen: string[] = [];
    for (const width of [1280, 380, 480]) {
      await page.setViewportSize({ width, height: 860 });
      await expect.poll(() => inView(page)).toBe(6);
      seen.push(`${width}: ${await page.getByRole("img", { name: /^Page \d of 8$/ }).getAttribute("aria-label")}`);
    }
    expect(seen).toEqual(["1280: Page 7 of 8", "380: Page 7 of 8", "480: Page 7 of 8"]);
  });

  it("a glide that pauses on its way, in an engine without scroll-end events, announces only the page it goes to", async () => {
    // The app's web engine has no "scrollend": the tour takes a pause in scrolling for a rest.
    browser = await launch({ reducedMotion: "no-preference" });
    const page = browser.page;
    await page.addInitScript(() => {
      for (let o: object | null = window; o; o = Object.getPrototypeOf(o)) if (Object.hasOwn(o, "onscrollend")) delete (o as { onscrollend?: unknown }).onscrollend;
    });
    await h.reset();
    await h.seed({ phone: PHONE, password: "abcdefgh1", sessionToken: TOKEN });
    await h.open(page, "/tour", { sessionToken: TOKEN });
    await settle(page, "tour");
    await page.getByText("1 OF 8").waitFor();
    // Everything the live region says, as it says it.
    await page.evaluate(() => {
      const said: string[] = [];
      (window as unknown as { said: string[] }).said = said;
      const region = document.querySelector('[data-route="tour"] [role="status"]')!;
      new MutationObserver(() => said.push(region.textContent ?? "")).observe(region, { childList: true, characterData: true, subtree: true });
    });
    // Next, then the glide, once begun, is held back at its start for longer than a rest, then goes on.
    await page.evaluate(async () => {
      const el = document.querySelector('[data-part="pager"]') as HTMLElement;
      Array.from(document.querySelectorAll("button")).find((b) => b.textContent?.trim() === "Next")!.click();
      while (el.scrollLeft === 0) await new Promise((r) => requestAnimationFrame(r));
      el.scrollTo({ left: 0, behavior: "instant" });
      await new Promise((r) => setTimeout(r, 400));
      el.scrollTo({ left: el.clientWidth, behavior: "instant" });
    });
    await expect.poll(() => inView(page)).toBe(1);
    await page.getByRole("img", { name: "Page 2 of 8" }).waitFor();
    // Long enough for any rest still to come.
    await page.waitForFunction(() => new Promise((r) => setTimeout(() => r(true), 400)));
    const said = await page.evaluate(() => (window as unknown as { said: string[] }).said.filter(Boolean));
    expect(said.map((t) => TOUR_PAGES.findIndex((p) => t.includes(p.title)) + 1)).toEqual([2]);
    expect(await headingsInTree(page)).toEqual([TOUR_PAGES[1].title]);
  });

  it("otherwise the pager glides to the next page", async () => {
    const page = await openTour("no-preference");
    const { at, target } = await offsetJustAfterNext(page);
    expect(at).toBeLessThan(target);
    await expect.poll(() => inView(page)).toBe(1);
  });
});
