// Focus rings measured in pixels: a control's surroundings are captured unfocused and focused, and the
// pixels that changed are the ring.
import type { Locator, Page } from "playwright-core";
import { expect } from "vitest";

type Rgb = [number, number, number];

const luminance = ([r, g, b]: Rgb) =>
  [r, g, b].map((v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4)).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);

export function contrast(a: Rgb, b: Rgb): number {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

/** What the ring looks like, as the weakest of the control's four sides. */
export interface RingLook {
  /** The widest band of pixels outside the control whose colour differs at least 3:1 from what was there before. */
  shown: number;
  /** The ring's contrast, next to the control's edge, with the control's edge unfocused. */
  againstControl: number;
  /** The ring's contrast, at its outer edge, with what was behind it. */
  againstGround: number;
}

const REACH = 10;

type Clip = { x: number; y: number; width: number; height: number };

/** The pixels of a clip of the page, as rows of colours; decoded in `blank`, a blank page of the same browser. */
async function capture(page: Page, blank: Page, clip: Clip): Promise<Rgb[][]> {
  const png = (await page.screenshot({ clip, animations: "disabled", caret: "hide" })).toString("base64");
  const data = await blank.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const ctx = canvas.getContext("2d")!;
    ctx.drawImage(image, 0, 0);
    return { width: image.width, pixels: Array.from(ctx.getImageData(0, 0, image.width, image.height).data) };
  }, png);
  const rows: Rgb[][] = [];
  for (let i = 0; i < data.pixels.length; i += 4) {
    const n = i / 4;
    const y = Math.floor(n / data.width);
    (rows[y] ??= []).push([data.pixels[i], data.pixels[i + 1], data.pixels[i + 2]]);
  }
  return rows;
}

/** Resolves once the page has drawn two frames since the call: what was asked of it before is on screen. */
function drawn(page: Page): Promise<void> {
  return page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
}

const same = (a: Rgb[][], b: Rgb[][]) => JSON.stringify(a) === JSON.stringify(b);

/** Captures of a clip that may be taken before a control's focused look shows, however busy the machine. */
const MAX_CAPTURES = 40;

/**
 * The clip once it has been drawn and two captures in a row agree, so that nothing moving is taken
 * for the ring. Given `unlike`, the capture of the clip before a change, the captures go on until they
 * differ from it too (at most `MAX_CAPTURES`): a busy machine may draw the change some frames late,
 * and a control that draws no ring at all still ends the wait.
 */
async function still(page: Page, blank: Page, clip: Clip, unlike?: Rgb[][]): Promise<Rgb[][]> {
  await drawn(page);
  let last = await capture(page, blank, clip);
  for (let n = 1; n < MAX_CAPTURES; n++) {
    const next = await capture(page, blank, clip);
    if (same(next, last) && !(unlike && same(next, unlike))) return next;
    last = next;
    if (unlike && same(next, unlike)) await drawn(page);
  }
  return last;
}

/**
 * Focuses a control as the keyboard would and measures its ring in the pixels around it, compared
 * with the same pixels unfocused. The control is first brought to the middle of what scrolls it.
 */
export async function ringLook(control: Locator): Promise<RingLook> {
  const page = control.page();
  await control.waitFor();
  await control.evaluate((el) => {
    el.scrollIntoView({ block: "center", inline: "center" });
    (document.activeElement as HTMLElement | null)?.blur();
  });
  // The control's place, once it holds still from one drawn frame to the next (a list above it may
  // still be growing, a sheet still coming into place).
  let box = (await control.boundingBox())!;
  for (let n = 0; n < MAX_CAPTURES; n++) {
    await drawn(page);
    const again = (await control.boundingBox())!;
    if (JSON.stringify(again) === JSON.stringify(box)) break;
    box = again;
  }
  const left = Math.round(box.x);
  const top = Math.round(box.y);
  const right = Math.round(box.x + box.width);
  const bottom = Math.round(box.y + box.height);
  const clip = { x: left - REACH, y: top - REACH, width: right - left + 2 * REACH, height: bottom - top + 2 * REACH };
  // One blank page decodes every capture of this control.
  const blank = await page.context().newPage();
  let before: Rgb[][];
  let after: Rgb[][];
  try {
    before = await still(page, blank, clip);
    await control.evaluate((el) => (el as HTMLElement).focus({ focusVisible: true } as FocusOptions));
    after = await still(page, blank, clip, before);
  } finally {
    await blank.close();
  }

  // Each side's line of pixels, from the first inside the control's edge outwards (clip coordinates).
  const midX = Math.round((right - left) / 2) + REACH;
  const midY = Math.round((bottom - top) / 2) + REACH;
  const w = right - left;
  const h = bottom - top;
  const sides: [number, number][][] = [
    Array.from({ length: REACH + 2 }, (_, k) => [REACH + 1 - k, midY] as [number, number]),
    Array.from({ length: REACH + 2 }, (_, k) => [REACH + w - 2 + k, midY] as [number, number]),
    Array.from({ length: REACH + 2 }, (_, k) => [midX, REACH + 1 - k] as [number, number]),
    Array.from({ length: REACH + 2 }, (_, k) => [midX, REACH + h - 2 + k] as [number, number]),
  ];
  const at = (shot: Rgb[][], [x, y]: [number, number]) => shot[y]?.[x] ?? ([0, 0, 0] as Rgb);
  const looks = sides.map((line) => {
    // line[0] and line[1] lie inside the control; the ring lies from line[2] outwards.
    const edge = at(before, line[1]);
    const outside = line.slice(2);
    const changed = outside.map((p) => at(after, p).some((v, i) => Math.abs(v - at(before, p)[i]) > 16));
    const strong = outside.map((p) => contrast(at(after, p), at(before, p)) >= 3);
    let shown = 0;
    for (let k = 0, run = 0; k < outside.length; k++) shown = Math.max(shown, (run = strong[k] ? run + 1 : 0));
    const outer = changed.lastIndexOf(true);
    const againstControl = Math.max(...outside.slice(0, 2).map((p) => contrast(at(after, p), edge)));
    const againstGround = outer < 0 ? 1 : Math.max(...outside.slice(Math.max(0, outer - 1), outer + 1).map((p) => contrast(at(after, p), at(before, p))));
    return { shown, againstControl, againstGround };
  });
  const least = (k: keyof RingLook) => Math.min(...looks.map((l) => l[k]));
  return { shown: least("shown"), againstControl: least("againstControl"), againstGround: least("againstGround") };
}

const atLeast = (n: number) => expect.toSatisfy((v: number) => v >= n);

/** A ring that shows at least 2 pixels wide on every side, at 3:1 against what was there. */
export const SHOWN = { shown: atLeast(2), againstControl: expect.any(Number), againstGround: expect.any(Number) };

/** A ring that also stands out 3:1 against the control and against what is behind it. */
export const STANDS_OUT = { shown: atLeast(2), againstControl: atLeast(3), againstGround: atLeast(3) };
