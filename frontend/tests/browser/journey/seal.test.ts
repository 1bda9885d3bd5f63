// The submitted screen's seal: the date under the Q stays inside the gold ring for every date the
// app can write, measured line box by line box against the ring's inner circle.
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { settle, useBrowserPerFile } from "../account-home/helpers";
import { screenshot } from "../harness";
import { onRoute, seedAndOpen } from "./steps";

let page: Page;
const h = useBrowserPerFile((opened) => (page = opened));

/**
 * Puts each text in the seal's date line and gives those whose line boxes reach past the ring's
 * inner circle, with how far (in pixels, at the seal's full size).
 */
function overflowing(texts: string[]): { text: string; by: number }[] {
  const seal = document.querySelector<HTMLElement>('[data-testid="seal"]')!;
  const line = seal.querySelector<HTMLElement>('[data-part="seal-date"]')!;
  const out: { text: string; by: number }[] = [];
  for (const text of texts) {
    line.textContent = text;
    const box = seal.getBoundingClientRect();
    // The seal may still be scaling in: measure in its own units.
    const scale = box.width / seal.offsetWidth;
    const border = parseFloat(getComputedStyle(seal).borderTopWidth);
    const radius = seal.offsetWidth / 2 - border;
    const cx = box.left + box.width / 2;
    const cy = box.top + box.height / 2;
    const range = document.createRange();
    range.selectNodeContents(line);
    let worst = 0;
    for (const r of Array.from(range.getClientRects())) {
      for (const [x, y] of [[r.left, r.top], [r.right, r.top], [r.left, r.bottom], [r.right, r.bottom]]) {
        worst = Math.max(worst, Math.hypot(x - cx, y - cy) / scale - radius);
      }
    }
    if (worst > 0) out.push({ text, by: Math.round(worst * 10) / 10 });
  }
  return out;
}

describe("the submitted screen's seal", () => {
  test("every date in the app's long form fits inside the gold ring", async () => {
    await seedAndOpen(h, page, "/pip-submitted", { claim: { stage: "ready" } });
    await settle(page, "pip-submitted");
    await onRoute(page, "pip-submitted").getByTestId("seal").waitFor();
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    // The date the screen drew is today's, in the app's own form.
    const drawn = await page.locator('[data-part="seal-date"]').textContent();
    expect(drawn).toBe(new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "long", year: "numeric" }).format(new Date()));
    // Every day of ten years: each month name with one- and two-digit days and every digit.
    const texts = await page.evaluate(() => {
      const format = new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "long", year: "numeric" });
      const all = new Set<string>();
      for (let d = new Date(2026, 0, 1); d.getFullYear() < 2036; d.setDate(d.getDate() + 1)) all.add(format.format(d));
      return [...all];
    });
    expect(texts).toContain("28 September 2026");
    expect(await page.evaluate(overflowing, texts)).toEqual([]);
    await page.evaluate(overflowing, ["28 September 2026"]);
    await page.waitForFunction(() => document.querySelector<HTMLElement>('[data-testid="seal"]')!.style.transform === "scale(1)");
    await screenshot(page, "seal-long-date");
  });
});
