// Every focus stop of every screen, reached with Tab, lies clear of the header and of the bars above
// and below the scrolling content, with room for its ring inside whatever clips it. The app's web
// engine leaves a control where it is when Tab reaches it partly in view (under the header after Tab
// wraps round, or under the bottom bar), where Chromium would centre it: each stop is therefore also
// put half under the top and half under the bottom edge of what scrolls it and focused there without
// the engine's own scrolling, and must end up clear all the same.
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { launch, type Browser } from "./harness";
import { useHarness } from "./setup";
import { openScreen, SCREENS } from "./every-screen";
import { onRoute } from "./journey/steps";

const h = useHarness();
let browser: Browser;
beforeAll(async () => {
  browser = await launch({ reducedMotion: "reduce" });
});
afterAll(async () => {
  await browser?.close();
});

/** Why the focused element is not clear (empty when it is), as the app leaves it two frames after focus. */
function clearOfBars(): Promise<string[]> {
  return new Promise((resolve) =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        const el = document.activeElement as HTMLElement | null;
        if (!el || el === document.body) return resolve([]);
        const style = getComputedStyle(el);
        // How far the focus ring reaches beyond the element's box: its outline and any outer shadow.
        let ring = style.outlineStyle === "none" ? 0 : parseFloat(style.outlineWidth) + parseFloat(style.outlineOffset);
        for (const m of style.boxShadow.matchAll(/(?:^|,)\s*(?:rgba?\([^)]*\)\s+)?(-?[\d.]+)px\s+(-?[\d.]+)px\s+([\d.]+)px\s+(-?[\d.]+)px(?!.*inset)/g))
          ring = Math.max(ring, Number(m[4]) + Math.max(Math.abs(Number(m[1])), Math.abs(Number(m[2]))));
        ring = Math.max(0, ring);
        const r = el.getBoundingClientRect();
        const box = { left: r.left - ring, top: r.top - ring, right: r.right + ring, bottom: r.bottom + ring };
        const problems: string[] = [];
        const outside = (name: string, c: { left: number; top: number; right: number; bottom: number }, x: boolean, y: boolean) => {
          if ((x && (box.left < c.left - 0.5 || box.right > c.right + 0.5)) || (y && (box.top < c.top - 0.5 || box.bottom > c.bottom + 0.5)))
            problems.push(`ring outside ${name}`);
        };
        outside("the window", { left: 0, top: 0, right: innerWidth, bottom: innerHeight }, true, true);
        for (let n = el.parentElement; n && n !== document.body; n = n.parentElement) {
          const s = getComputedStyle(n);
          const clipsX = s.overflowX !== "visible";
          const clipsY = s.overflowY !== "visible";
          if (!clipsX && !clipsY) continue;
          const c = n.getBoundingClientRect();
          const inner = { left: c.left + n.clientLeft, top: c.top + n.clientTop, right: c.left + n.clientLeft + n.clientWidth, bottom: c.top + n.clientTop + n.clientHeight };
          outside(`${n.tagName.toLowerCase()}${n.dataset.part ? `[${n.dataset.part}]` : ""}`, inner, clipsX, clipsY);
        }
        const header = el.closest("section")?.querySelector("[data-stack-header]")?.getBoundingClientRect();
        if (header && box.top < header.bottom - 0.5 && box.bottom > header.top) problems.push("under the header");
        // Nothing lies over the control: its middle and its corners are the control's own.
        const points = [
          [(r.left + r.right) / 2, (r.top + r.bottom) / 2],
          [r.left + 2, r.top + 2],
          [r.right - 2, r.top + 2],
          [r.left + 2, r.bottom - 2],
          [r.right - 2, r.bottom - 2],
        ];
        for (const [x, y] of points) {
          const hit = document.elementFromPoint(x, y);
          if (hit && !el.contains(hit) && !hit.contains(el)) {
            problems.push(`covered by ${hit.tagName.toLowerCase()}${hit.closest("[data-stack-header]") ? " (the header)" : ""}`);
            break;
          }
        }
        resolve([...new Set(problems)]);
      }),
    ),
  );
}

/**
 * Puts the focused element half under the top (or bottom) edge of each box that scrolls it, then
 * focuses it again without the engine's own scrolling, as the app's engine leaves a control Tab
 * reaches partly in view. False when nothing scrolls it.
 */
function refocusHalfHidden(edge: "top" | "bottom"): boolean {
  const el = document.activeElement as HTMLElement | null;
  if (!el || el === document.body) return false;
  let moved = false;
  for (let n = el.parentElement; n; n = n.parentElement) {
    const s = getComputedStyle(n);
    if (!/(auto|scroll)/.test(s.overflowY) || n.scrollHeight <= n.clientHeight) continue;
    const c = n.getBoundingClientRect();
    const r = el.getBoundingClientRect();
    const half = r.height / 2;
    n.scrollTop += edge === "top" ? r.top - (c.top + n.clientTop) + half : r.bottom - (c.top + n.clientTop + n.clientHeight) - half;
    moved = true;
  }
  el.blur();
  el.focus({ preventScroll: true });
  return moved;
}

const describeFocus = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return null;
    if (!el.dataset.walk) el.dataset.walk = String(document.querySelectorAll("[data-walk]").length);
    const name = (el.getAttribute("aria-label") ?? el.textContent ?? "").replace(/\s+/g, " ").trim().slice(0, 40);
    return { key: el.dataset.walk, name: `${el.tagName.toLowerCase()} “${name}”` };
  });

test("Tab on every screen stops only on controls clear of the header and the bars, with room for their ring", async () => {
  const page = browser.page;
  const problems: string[] = [];
  const walked: Record<string, number> = {};
  for (const screen of SCREENS) {
    await openScreen(h, page, screen);
    const visited = new Set<string>();
    for (let presses = 0; presses < 80; presses++) {
      await page.keyboard.press("Tab");
      const focused = await describeFocus(page);
      if (!focused) continue;
      if (visited.has(focused.key)) break;
      visited.add(focused.key);
      for (const why of await page.evaluate(clearOfBars)) problems.push(`${screen.name}: ${focused.name}: ${why}`);
      for (const edge of ["top", "bottom"] as const) {
        if (!(await page.evaluate(refocusHalfHidden, edge))) break;
        for (const why of await page.evaluate(clearOfBars)) problems.push(`${screen.name}: ${focused.name}, reached at the ${edge} edge: ${why}`);
      }
    }
    walked[screen.name] = visited.size;
  }
  // Every screen has at least one stop: the walk reached them.
  expect(Object.entries(walked).filter(([, n]) => n === 0)).toEqual([]);
  expect(problems).toEqual([]);
});

test("after an empty create-account form, Tab wrapping round to First name shows the field with its label", async () => {
  const page = browser.page;
  await openScreen(h, page, SCREENS.find((s) => s.name === "create account, sent empty")!);
  // Where the app's engine leaves it when Tab wraps round from the foot of the form: half under the header.
  await page.getByLabel("First name", { exact: true }).focus();
  expect(await page.evaluate(refocusHalfHidden, "top" as const)).toBe(true);
  expect(await page.evaluate(clearOfBars)).toEqual([]);
  const header = (await page.locator("[data-stack-header]").boundingBox())!;
  const label = (await onRoute(page, "manage-account").getByText("First name", { exact: true }).boundingBox())!;
  expect(label.y).toBeGreaterThanOrEqual(header.y + header.height);
});
