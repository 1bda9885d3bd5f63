// Every screen at twice the text size, as a claimant with large text sees it: the browser's default
// font size doubled (what the desktop's text scale sets in the app's web view), in light and dark.
// Every text follows it (a heading may stop growing at the window's width, so that its longest word
// fits), nothing scrolls sideways, and no text is cut off, spills out of the box it is drawn on, lies
// beyond the window or under something else.
import { afterEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { launch, type Browser } from "./harness";
import { useHarness } from "./setup";
import { openScreen, SCREENS } from "./every-screen";
import { TOUR_PAGES } from "../../home/tour-pages";

const h = useHarness();
let browser: Browser | null = null;
afterEach(async () => {
  await browser?.close();
  browser = null;
});

/** What is wrong with the screen in front at the text size it has now; empty when it is whole. */
function wholeness(): string[] {
  const problems: string[] = [];
  const section = document.querySelector<HTMLElement>('section[data-route]:not([aria-hidden="true"])')!;
  const name = (el: Element) => {
    const part = (el as HTMLElement).dataset?.part ?? (el as HTMLElement).dataset?.testid;
    const text = (el.textContent ?? "").replace(/\s+/g, " ").trim().slice(0, 32);
    return `${el.tagName.toLowerCase()}${part ? `[${part}]` : ""} “${text}”`;
  };
  const hidden = (el: Element) => {
    for (let n: Element | null = el; n && n !== section; n = n.parentElement) {
      const s = getComputedStyle(n);
      if (s.display === "none" || s.visibility === "hidden" || s.clip === "rect(0px, 0px, 0px, 0px)") return true;
      // Icons, drawings, and the pages of the tour not in view.
      if (n.hasAttribute("data-symbol") || n.hasAttribute("inert") || n.closest("svg")) return true;
    }
    return false;
  };
  // Whether a point is in the window and inside every region that scrolls `el`.
  const inView = (el: Element, x: number, y: number) => {
    if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return false;
    for (let n = el.parentElement; n; n = n.parentElement) {
      const s = getComputedStyle(n);
      if (s.overflowX === "visible" && s.overflowY === "visible") continue;
      const c = n.getBoundingClientRect();
      if (x < c.left || x > c.right || y < c.top || y > c.bottom) return false;
    }
    return true;
  };
  const page = document.scrollingElement!;
  if (page.scrollWidth > page.clientWidth + 1) problems.push(`the window scrolls sideways (${page.scrollWidth} > ${page.clientWidth})`);
  for (const el of Array.from(section.querySelectorAll<HTMLElement>("*"))) {
    const s = getComputedStyle(el);
    const pages = s.scrollSnapType.startsWith("x");
    if (/(auto|scroll)/.test(s.overflowX) && !pages && el.scrollWidth > el.clientWidth + 1) problems.push(`${name(el)} scrolls sideways`);
    if (s.textOverflow === "ellipsis" && el.scrollWidth > el.clientWidth + 1 && !hidden(el)) problems.push(`${name(el)} is cut short`);
    if (s.webkitLineClamp !== "none" && el.scrollHeight > el.clientHeight + 1 && !hidden(el)) problems.push(`${name(el)} is cut off after ${s.webkitLineClamp} lines`);
  }
  const walker = document.createTreeWalker(section, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const owner = node.parentElement!;
    if (!(node.textContent ?? "").trim() || hidden(owner)) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const r of Array.from(range.getClientRects())) {
      if (r.width < 1 || r.height < 1) continue;
      let problem = r.left < -0.5 || r.right > innerWidth + 0.5 ? "lies beyond the window" : "";
      // Boxes beyond a region that scrolls the text, across or down, show it only where the region does.
      let scrolledX = false;
      let scrolledY = false;
      for (let n: HTMLElement | null = owner; n && !problem && n !== section.parentElement; n = n.parentElement) {
        const s = getComputedStyle(n);
        const box = n.getBoundingClientRect();
        const inner = { left: box.left + n.clientLeft, top: box.top + n.clientTop, right: box.left + n.clientLeft + n.clientWidth, bottom: box.top + n.clientTop + n.clientHeight };
        // Cut off by a box that clips it and cannot be scrolled to it (the pager pages sideways, and
        // scrolling regions scroll down).
        const pagesX = s.scrollSnapType.startsWith("x");
        const scrollsY = /(auto|scroll)/.test(s.overflowY);
        const clipsX = !scrolledX && s.overflowX !== "visible" && !pagesX;
        const clipsY = !scrolledY && s.overflowY !== "visible" && !scrollsY;
        if ((clipsX && (r.left < inner.left - 0.5 || r.right > inner.right + 0.5)) || (clipsY && (r.top < inner.top - 0.5 || r.bottom > inner.bottom + 0.5)))
          problem = `is cut off by ${name(n)}`;
        scrolledX ||= pagesX;
        scrolledY ||= scrollsY;
        // Spills out of the box it is drawn on: a block with a background or a border of its own.
        const drawn = s.display !== "inline" && (s.borderTopWidth !== "0px" || s.borderBottomWidth !== "0px" || !/rgba\(0, 0, 0, 0\)|transparent/.test(s.backgroundColor));
        if (!problem && drawn && !scrolledX && !scrolledY && n !== section && (r.left < box.left - 1 || r.right > box.right + 1 || r.top < box.top - 1 || r.bottom > box.bottom + 1))
          problem = `spills out of ${name(n)}`;
      }
      // Nothing is drawn over it, where it is in view: the element at its middle is its own.
      const [x, y] = [(r.left + r.right) / 2, (r.top + r.bottom) / 2];
      if (!problem && inView(owner, x, y)) {
        const hit = document.elementFromPoint(x, y);
        if (hit && !owner.contains(hit) && !hit.contains(owner)) problem = `is covered by ${name(hit)}`;
      }
      if (problem) {
        problems.push(`“${(node.textContent ?? "").replace(/\s+/g, " ").trim().slice(0, 40)}” ${problem}`);
        break;
      }
    }
  }
  return [...new Set(problems)];
}

/** Text on the screen that keeps its size when the root's text size changes: it would not follow the desktop's. */
function fixedText(): string[] {
  const section = document.querySelector<HTMLElement>('section[data-route]:not([aria-hidden="true"])')!;
  const owners = new Set<HTMLElement>();
  const walker = document.createTreeWalker(section, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const owner = node.parentElement!;
    if ((node.textContent ?? "").trim() && !owner.closest("svg, [data-symbol]")) owners.add(owner);
  }
  const sizes = () => new Map(Array.from(owners, (el) => [el, parseFloat(getComputedStyle(el).fontSize)]));
  const root = document.documentElement;
  const before = root.style.fontSize;
  root.style.fontSize = "16px";
  const small = sizes();
  root.style.fontSize = "32px";
  const large = sizes();
  root.style.fontSize = before;
  const stuck: string[] = [];
  for (const [el, size] of small) {
    if (Math.abs(large.get(el)! / size - 2) > 0.05) stuck.push(`“${(el.textContent ?? "").replace(/\s+/g, " ").trim().slice(0, 40)}” stays at ${size}px`);
  }
  return stuck;
}

/**
 * Looks at the screen in front: whole in the window as it is, and every text following the text size
 * in a window wide enough that no heading is held to the window's width.
 */
async function look(page: Page, what: string, problems: string[]) {
  for (const p of await page.evaluate(wholeness)) problems.push(`${what}: ${p}`);
  const window = page.viewportSize()!;
  await page.setViewportSize({ width: 1280, height: window.height });
  try {
    for (const p of await page.evaluate(fixedText)) problems.push(`${what}: ${p}`);
  } finally {
    await page.setViewportSize(window);
  }
}

describe.each(["light", "dark"] as const)("%s", (scheme) => {
  test("every screen is whole at twice the text size, and all its text is twice as large", async () => {
    browser = await launch({ colorScheme: scheme, reducedMotion: "reduce" });
    const page = browser.page;
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Page.setFontSizes", { fontSizes: { standard: 32, fixed: 26 } });
    const problems: string[] = [];
    for (const screen of SCREENS) {
      const shown = await openScreen(h, page, screen);
      expect(await page.evaluate(() => getComputedStyle(document.documentElement).fontSize)).toBe("32px");
      if (screen.route !== "tour") {
        await look(page, screen.name, problems);
        continue;
      }
      for (let n = 1; n <= TOUR_PAGES.length; n++) {
        await shown.getByText(`${n} OF ${TOUR_PAGES.length}`, { exact: true }).waitFor();
        await look(page, `tour page ${n}`, problems);
        if (n < TOUR_PAGES.length) await shown.getByRole("button", { name: "Next", exact: true }).click();
      }
    }
    expect(problems).toEqual([]);
  }, 600_000);
});
