// Keyboard focus shows on every kind of control, in the light and the dark scheme: each control,
// focused as from the keyboard, draws a ring whose colour stands out from the ground behind it.
import { afterEach, describe, expect, test } from "vitest";
import type { Locator, Page } from "playwright-core";
import { settle } from "../account-home/helpers";
import { launch, type Browser } from "../harness";
import { useHarness } from "../setup";
import { ringLook, SHOWN, STANDS_OUT, type RingLook } from "./rings";
import { onRoute, PHONE, seedAndOpen, TOKEN } from "./steps";

const h = useHarness();
let browser: Browser | null = null;
afterEach(async () => {
  await browser?.close();
  browser = null;
});

interface Ring {
  focusVisible: boolean;
  /** The best contrast of a ring colour (outline, or a shadow spread of 2px or more) against the ground. */
  contrast: number;
}

/** Focuses an element as the keyboard would and measures its focus ring against what lies behind it. */
function ringOf(el: Element): Ring {
  (el as HTMLElement).focus({ focusVisible: true } as FocusOptions);
  const rgb = (text: string): number[] | null => {
    const m = /rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)/.exec(text);
    if (!m || (m[4] !== undefined && Number(m[4]) === 0)) return null;
    return [Number(m[1]), Number(m[2]), Number(m[3])];
  };
  const luminance = ([r, g, b]: number[]) =>
    [r, g, b].map((v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4)).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
  const contrast = (a: number[], b: number[]) => {
    const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  let ground: number[] = [255, 255, 255];
  for (let node = el.parentElement; node; node = node.parentElement) {
    const colour = rgb(getComputedStyle(node).backgroundColor);
    if (colour) {
      ground = colour;
      break;
    }
  }
  const style = getComputedStyle(el);
  const rings: number[][] = [];
  const outline = rgb(style.outlineColor);
  if (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2 && outline) rings.push(outline);
  for (const m of style.boxShadow.matchAll(/(rgba?\([^)]*\))\s+0px\s+0px\s+[\d.]+px\s+([\d.]+)px/g)) {
    const colour = rgb(m[1]);
    if (colour && Number(m[2]) >= 2) rings.push(colour);
  }
  return { focusVisible: el.matches(":focus-visible"), contrast: Math.max(0, ...rings.map((c) => contrast(c, ground))) };
}

async function rings(controls: [string, Locator][]): Promise<Record<string, Ring>> {
  const out: Record<string, Ring> = {};
  for (const [what, control] of controls) {
    await control.waitFor();
    out[what] = await control.evaluate(ringOf);
  }
  return out;
}

const visible = (names: string[]) => Object.fromEntries(names.map((n) => [n, { focusVisible: true, contrast: expect.toSatisfy((c: number) => c >= 3) }]));

describe.each(["light", "dark"] as const)("%s", (scheme) => {
  test("every kind of control shows where the keyboard is", async () => {
    await h.reset();
    await h.seed({ phone: PHONE, password: "abcdefgh1", firstName: "Tamsin", lastName: "Penhallow", sessionToken: TOKEN, claim: { stage: "not_started" } });
    browser = await launch({ colorScheme: scheme, reducedMotion: "reduce" });
    const page: Page = browser.page;

    // The account screens: a framed text field, a link and a text button on light ground.
    await h.open(page, "/manage-account", { storage: {} });
    await settle(page, "manage-account");
    const account = onRoute(page, "manage-account");
    const seen: Record<string, Ring> = await rings([
      ["account text field", account.getByLabel("Mobile number", { exact: true })],
      ["link", account.getByRole("link", { name: "website" })],
      ["account button", account.getByRole("button", { name: "Create an account instead" })],
    ]);

    // The call step, on navy: a text field, a text area, choices, a tick box and buttons.
    await h.open(page, "/call-marlo", { storage: { brix_session_token: TOKEN, tour_seen: "yes" } });
    await settle(page, "call-marlo");
    const call = onRoute(page, "call-marlo");
    await call.getByRole("radio", { name: "Yes" }).click();
    Object.assign(
      seen,
      await rings([
        ["call text field", call.getByLabel("National Insurance number", { exact: true })],
        ["text area", call.getByLabel("Tell us about your access needs or adjustments")],
        ["choice", call.getByRole("radio", { name: "No" })],
        ["tick box", call.getByRole("checkbox", { name: "I have no evidence to add" })],
        ["outline button", call.getByRole("button", { name: "Save to my claim" }).first()],
        ["close", call.getByRole("button", { name: "Close" })],
      ]),
    );

    // The declaration: the signature line and the statements' tick rows on white.
    await h.open(page, "/pip-declaration", { storage: { brix_session_token: TOKEN, tour_seen: "yes" } });
    await settle(page, "pip-declaration");
    const declaration = onRoute(page, "pip-declaration");
    Object.assign(
      seen,
      await rings([
        ["signature", declaration.getByLabel("Type your full name to sign").first()],
        ["statement", declaration.getByRole("checkbox").first()],
      ]),
    );

    expect(seen).toEqual(visible(Object.keys(seen)));
  });
});

interface Place {
  route: string;
  account: Record<string, unknown>;
  /** Brings the screen to the state where the controls show. */
  ready?: (screen: Locator) => Promise<void>;
  controls: [string, (screen: Locator) => Locator, typeof SHOWN | typeof STANDS_OUT][];
}

const button = (name: string) => (screen: Locator) => screen.getByRole("button", { name, exact: true });

// Dimmed buttons, a result in the GP search's list, and gold buttons on navy, where the ring showed
// faded, clipped or lost against the control and its ground.
const PLACES: Place[] = [
  {
    route: "call-marlo",
    account: { claim: { stage: "not_started" } },
    ready: async (screen) => {
      await screen.getByLabel("Surgery name or postcode").fill("LS6");
      await screen.getByRole("button", { name: "Hyde Park Medical Practice, LS6 1PL" }).waitFor();
    },
    controls: [
      ["dimmed call button", button("Ask Marlo to call me"), SHOWN],
      ["GP search result", button("Hyde Park Medical Practice, LS6 1PL"), SHOWN],
    ],
  },
  { route: "pip-declaration", account: { claim: { stage: "ready" } }, controls: [["dimmed sign button", button("Sign and go to submit"), SHOWN]] },
  { route: "register-dwp", account: { claim: { stage: "not_registered" } }, controls: [["register button", button("I’ve registered my claim"), STANDS_OUT]] },
  {
    route: "register-dwp",
    account: { claim: { stage: "not_registered" } },
    ready: (screen) => screen.getByRole("button", { name: "I’ve registered my claim" }).click(),
    controls: [["after registering", button("Get ready for my call"), STANDS_OUT]],
  },
  {
    route: "pip-form",
    account: { claim: { stage: "ready" } },
    ready: (screen) => screen.getByText("Tamsin Penhallow").waitFor(),
    controls: [["begin the review", button("Begin your review"), STANDS_OUT]] },
  { route: "pip-submitted", account: { claim: { stage: "ready" } }, controls: [["back to home", button("Back to home"), STANDS_OUT]] },
  { route: "tour", account: {}, controls: [["tour's next", button("Next"), STANDS_OUT]] },
];

describe.each(["light", "dark"] as const)("%s, in pixels", (scheme) => {
  test("dimmed, listed and gold-on-navy buttons show a ring that stands out from what surrounds it", async () => {
    browser = await launch({ colorScheme: scheme, reducedMotion: "reduce" });
    const page = browser.page;
    const seen: Record<string, RingLook> = {};
    const wanted: Record<string, unknown> = {};
    for (const place of PLACES) {
      await h.reset();
      await seedAndOpen(h, page, `/${place.route}`, place.account);
      await settle(page, place.route);
      const screen = onRoute(page, place.route);
      await place.ready?.(screen);
      for (const [what, control, expected] of place.controls) {
        seen[what] = await ringLook(control(screen));
        wanted[what] = expected;
      }
    }
    expect(seen).toEqual(wanted);
  });
});

/**
 * Scrolls what holds a control so that it lies out of view on the side Tab comes from, then brings it
 * into view as the app's web engine does when Tab reaches it (just into view, at the nearest edge;
 * Chromium's own Tab would centre it), and gives how far its edges then lie inside what clips it: the
 * window and every box around it that clips.
 */
async function roomAfterTab(control: Locator, back: boolean): Promise<number> {
  return control.evaluate((el, back) => {
    for (let n = el.parentElement; n; n = n.parentElement) {
      if (getComputedStyle(n).overflowY !== "visible") n.scrollTop = back ? n.scrollHeight : 0;
    }
    el.scrollIntoView({ block: "nearest", inline: "nearest" });
    const r = el.getBoundingClientRect();
    let room = Math.min(r.left, r.top, innerWidth - r.right, innerHeight - r.bottom);
    for (let n = el.parentElement; n; n = n.parentElement) {
      if (getComputedStyle(n).overflow === "visible") continue;
      const c = n.getBoundingClientRect();
      room = Math.min(room, r.left - c.left, r.top - c.top, c.right - r.right, c.bottom - r.bottom);
    }
    return Math.round(room);
  }, back);
}

// Controls that Tab brings into view, and one at the window's edge, each with room for its 4-pixel ring.
const TAB_STOPS: [string, string, Record<string, unknown>, (page: Page) => Locator, boolean][] = [
  ["help line", "manage-account", {}, (p) => onRoute(p, "manage-account").getByRole("button", { name: /^Call free/ }), false],
  ["register button", "register-dwp", { claim: { stage: "not_registered" } }, (p) => onRoute(p, "register-dwp").getByRole("button", { name: "I’ve registered my claim" }), false],
  ["yes or no", "call-marlo", { claim: { stage: "not_started" } }, (p) => onRoute(p, "call-marlo").getByRole("radio", { name: "Yes" }), false],
  ["call button", "call-marlo", { claim: { stage: "not_started" } }, (p) => onRoute(p, "call-marlo").getByRole("button", { name: "Ask Marlo to call me" }), false],
  ["tour's skip", "tour", {}, (p) => onRoute(p, "tour").getByRole("button", { name: "Skip" }), true],
];

test("a control Tab brings into view, and one at the window’s edge, keep room for the ring inside what clips them", async () => {
  browser = await launch({ reducedMotion: "reduce", viewport: { width: 480, height: 640 } });
  const page = browser.page;
  const room: Record<string, number> = {};
  for (const [what, route, account, control, back] of TAB_STOPS) {
    await h.reset();
    await seedAndOpen(h, page, `/${route}`, account);
    await settle(page, route);
    room[what] = await roomAfterTab(control(page), back);
  }
  expect(Object.entries(room).filter(([, n]) => n < 4)).toEqual([]);
});

/** The focused element as its tag and text, or "body". */
const focusedOne = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return !el || el === document.body ? "body" : `${el.tagName.toLowerCase()} ${(el.textContent ?? "").trim()}`;
  });

test("after every change of screen, focus is on the new screen's heading", async () => {
  await h.reset();
  browser = await launch({ reducedMotion: "reduce" });
  const page = browser.page;
  await seedAndOpen(h, page, "/", { claim: { stage: "not_registered" } });
  await settle(page, "index");
  // Each press (Enter on a focused control) with the heading that then has focus: a push, a back and a replace.
  const presses: [(p: Page) => Locator, string][] = [
    [(p) => onRoute(p, "index").getByRole("button", { name: /^PIP application/ }), "h1 PIP application"],
    [(p) => onRoute(p, "pip").getByRole("button", { name: "Register with the DWP", exact: true }), "h1 Register your claim with the DWP"],
    [(p) => onRoute(p, "register-dwp").getByRole("button", { name: "Close" }), "h1 PIP application"],
    [(p) => onRoute(p, "pip").getByRole("button", { name: "Register with the DWP", exact: true }), "h1 Register your claim with the DWP"],
    [(p) => onRoute(p, "register-dwp").getByRole("button", { name: "I’ve registered my claim" }), "h1 Register your claim with the DWP"],
    [(p) => p.locator('[data-part="registered-moment"]').getByRole("button", { name: "Get ready for my call" }), "h1 Your call with Marlo"],
    [(p) => onRoute(p, "call-marlo").getByRole("button", { name: "Close" }), "h1 PIP application"],
  ];
  const seen: string[] = [];
  for (const [control, expected] of presses) {
    await control(page).focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => focusedOne(page)).toBe(expected);
    seen.push(await focusedOne(page));
  }
  expect(seen).toEqual(presses.map(([, expected]) => expected));
});
