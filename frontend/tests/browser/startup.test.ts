import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { collectErrors, launch, screenshot, type Browser } from "./harness";
import { useHarness } from "./setup";

const harness = useHarness();
const CLAIMANT = { phone: "07700 900321", password: "correct horse battery", firstName: "Ada", lastName: "Quill" };

let browser: Browser;
let token: string;

beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  await harness.reset();
  const seeded = await harness.seed({ ...CLAIMANT, sessionToken: "tok-startup-0123456789abcdef" });
  token = seeded.sessionToken ?? "tok-startup-0123456789abcdef";
});

const curtainGone = { state: "detached" as const };
const STACK_HEADER = "[data-stack-header]";

interface CurtainFrame {
  opacity: string;
  transform: string;
  mark: [string, string];
  name: [string, string];
  line: string;
}
interface CurtainRecord {
  added: number;
  hidden: boolean;
  name: string;
  frames: CurtainFrame[];
}

/**
 * Runs in the page before the app: notes every curtain put into the page and the curtain's look after
 * each change of its styles, so a test can check the whole animation afterwards whatever the frame rate.
 */
function recordCurtain() {
  const record: CurtainRecord = { added: 0, hidden: false, name: "", frames: [] };
  (window as unknown as { curtain: CurtainRecord }).curtain = record;
  const isCurtain = (n: Node): n is HTMLElement => n instanceof HTMLElement && n.dataset.testid === "opening-curtain";
  new MutationObserver((changes) => {
    let sheet: HTMLElement | null = null;
    for (const c of changes) {
      for (const n of Array.from(c.addedNodes)) {
        const found = isCurtain(n) ? n : n instanceof Element ? n.querySelector<HTMLElement>('[data-testid="opening-curtain"]') : null;
        if (found) {
          record.added++;
          record.hidden = found.getAttribute("aria-hidden") === "true";
          record.name = found.children[1]?.textContent ?? "";
        }
      }
      if (c.type === "attributes") sheet = (c.target as Element).closest<HTMLElement>('[data-testid="opening-curtain"]') ?? sheet;
    }
    if (!sheet) return;
    const [mark, name, line] = Array.from(sheet.children) as HTMLElement[];
    record.frames.push({
      opacity: sheet.style.opacity,
      transform: sheet.style.transform,
      mark: [mark.style.opacity, mark.style.transform],
      name: [name.style.opacity, name.style.transform],
      line: line.style.transform,
    });
  }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ["style"] });
}

/** Waits until the recorded curtain has been put into the page and taken out again. */
async function curtainCameAndWent(page: Page): Promise<void> {
  await page.waitForFunction(
    () => (window as unknown as { curtain: CurtainRecord }).curtain.added > 0 && !document.querySelector('[data-testid="opening-curtain"]'),
  );
}

function curtainRecord(page: Page): Promise<CurtainRecord> {
  return page.evaluate(() => (window as unknown as { curtain: CurtainRecord }).curtain);
}

describe("start-up and the signed-in guard", () => {
  test("without a stored token only the account screen shows, whatever the start path", async () => {
    for (const start of ["/", "/pip", "/pip-form", "/tour"]) {
      const page = browser.page;
      const errors = collectErrors(page);
      await harness.open(page, start, { storage: {} });
      await page.evaluate(() => localStorage.clear());
      await page.reload();
      await page.locator('[data-route="manage-account"]').waitFor();
      await page.locator(`${STACK_HEADER} h1`).getByText("Account", { exact: true }).waitFor();
      // The header and its back arrow are drawn together, so once the title shows, so would the arrow.
      await expect(page.locator(STACK_HEADER).getByRole("button", { name: "Go back" }).count()).resolves.toBe(0);
      await expect(page.locator("section[data-route]").count()).resolves.toBe(1);
      expect(new URL(page.url()).pathname).toBe("/manage-account");
      await page.getByTestId("opening-curtain").waitFor(curtainGone);
      expect(errors.filter((e) => /hydrat/i.test(e))).toEqual([]);
      page.removeAllListeners("console");
      page.removeAllListeners("pageerror");
    }
  });

  test("with a stored token the home screen opens without a stack header", async () => {
    const page = browser.page;
    const errors = collectErrors(page);
    await harness.open(page, "/", { sessionToken: token });
    // The home screen has drawn (its own header included): the stack's header, drawn with the screen's
    // frame before its content, would be there by now.
    const home = page.locator('section[data-route="index"]');
    await home.locator('[data-part="header-line"]').waitFor();
    await expect(home.locator(STACK_HEADER).count()).resolves.toBe(0);
    await page.getByTestId("opening-curtain").waitFor(curtainGone);
    await screenshot(page, "home-signed-in");
    expect(errors).toEqual([]);
    page.removeAllListeners("console");
    page.removeAllListeners("pageerror");
  });

  test.each([
    ["/pip", "pip", "PIP application", "Your next step. Tap any row to open it."],
    ["/register-dwp", "register-dwp", null, "What to have beside you"],
    ["/call-marlo", "call-marlo", null, "Before she rings"],
    ["/pip-form", "pip-form", "Your PIP form", "Begin your review"],
    ["/pip-declaration", "pip-declaration", "Declaration", "The answers in this form are true and complete, as far as I know."],
    ["/pip-submitted", "pip-submitted", null, "Your claim is with the DWP"],
    ["/dev", "dev", "Dev", "Developer tools are for developer accounts only"],
  ])("the page for %s starts the app on its route, hydrating cleanly", async (path, route, title, text) => {
    const page = browser.page;
    const errors = collectErrors(page);
    await harness.open(page, path, { sessionToken: token });
    const screen = page.locator(`[data-route="${route}"]`);
    await screen.waitFor();
    await screen.getByText(text).waitFor();
    if (title) await screen.locator(`${STACK_HEADER} h1`).getByText(title, { exact: true }).waitFor();
    else await expect(screen.locator(STACK_HEADER).count()).resolves.toBe(0);
    expect(new URL(page.url()).pathname).toBe(path);
    expect(errors).toEqual([]);
    page.removeAllListeners("console");
    page.removeAllListeners("pageerror");
  });

  test("icons come from the cut icon font and draw as one glyph each", async () => {
    const page = browser.page;
    const fonts: { path: string; size: number }[] = [];
    const onResponse = async (r: import("playwright-core").Response) => {
      if (r.url().endsWith(".woff2")) fonts.push({ path: new URL(r.url()).pathname, size: (await r.body()).length });
    };
    page.on("response", onResponse);
    try {
      await harness.open(page, "/", { sessionToken: token });
      const icons = page.locator('section[data-route="index"] [data-symbol]');
      // The glyph names are written once the font has loaded.
      await page.locator('[data-symbol="person"]').getByText("person").first().waitFor();
      const drawn = await icons.evaluateAll((spans) =>
        spans.map((span) => {
          const range = document.createRange();
          range.selectNodeContents(span);
          return { name: span.textContent, text: range.getBoundingClientRect().width, box: span.getBoundingClientRect().width };
        }),
      );
      expect(drawn.map((d) => d.name).sort()).toEqual(["auto_awesome", "description", "folder", "person", "person"]);
      // Drawn as letters, a name would be several times wider than the icon's square.
      for (const d of drawn) expect(d.text, d.name!).toBeLessThanOrEqual(d.box + 1);
      expect(fonts).toHaveLength(1);
      expect(fonts[0].path).toMatch(/^\/assets\/icons-[\w-]+\.woff2$/);
      expect(fonts[0].size).toBeLessThan(10 * 1024);
    } finally {
      page.off("response", onResponse);
    }
  });

  test("an unknown path shows the router's not-found screen", async () => {
    const page = browser.page;
    await harness.open(page, "/no-such-screen", { sessionToken: token });
    await page.locator('[data-route="+not-found"]').waitFor();
    await page.getByText("Nothing lives at /no-such-screen.").waitFor();
  });

  test("starting at / without a token fetches the account screen's file on demand", async () => {
    const page = browser.page;
    await harness.open(page, "/favicon.ico");
    await page.evaluate(() => localStorage.clear());
    const scripts: string[] = [];
    page.on("request", (r) => {
      if (r.resourceType() === "script") scripts.push(new URL(r.url()).pathname);
    });
    await page.goto(harness.url("/"));
    await page.locator('[data-route="manage-account"]').waitFor();
    page.removeAllListeners("request");
    const names = scripts.map((s) => s.replace(/^\/assets\//, "").replace(/-[\w-]{8}\.js$/, ""));
    expect(names).toEqual(expect.arrayContaining(["_layout", "index", "__common", "entry", "manage-account"]));
    expect(names.indexOf("manage-account")).toBeGreaterThan(names.indexOf("entry"));
    expect(names).not.toContain("pip");
  });
});

describe("opening curtain and colour scheme", () => {
  test("the curtain covers the first screen, lifts away once and never comes back", async () => {
    const own = await launch();
    try {
      const page = own.page;
      await page.addInitScript(recordCurtain);
      await harness.open(page, "/", { sessionToken: token });
      await curtainCameAndWent(page);
      // The home screen goes on to show the claim status (a back-end round trip later); no curtain came back.
      await page.locator('[data-part="pip-tile"]:not([data-stage="loading"])').waitFor();
      await expect(page.getByTestId("opening-curtain").count()).resolves.toBe(0);
      const seen = await curtainRecord(page);
      expect(seen.added).toBe(1);
      expect(seen.hidden).toBe(true);
      expect(seen.name).toBe("Quillory");
      // The sheet moves up (never fades) in normal motion.
      expect(seen.frames.some((f) => /translateY\(-\d/.test(f.transform))).toBe(true);
      expect(seen.frames.filter((f) => f.opacity !== "")).toEqual([]);
    } finally {
      await own.close();
    }
  });

  test("with reduced motion the curtain shows complete at once, then fades in place", async () => {
    const reduced = await launch({ reducedMotion: "reduce" });
    try {
      const page = reduced.page;
      await page.addInitScript(recordCurtain);
      await harness.open(page, "/", { sessionToken: token });
      await curtainCameAndWent(page);
      const seen = await curtainRecord(page);
      expect(seen.added).toBe(1);
      expect(seen.frames.length).toBeGreaterThan(0);
      for (const f of seen.frames) {
        expect(f.mark[0]).toBe("1");
        expect(f.mark[1]).toMatch(/^(none|scale\(1\) rotate\(0deg\))$/);
        expect(f.name[0]).toBe("1");
        expect(f.name[1]).toMatch(/^(none|translateY\(0px\))$/);
        expect(f.line).toMatch(/^(none|scaleX\(1\))$/);
        expect(f.transform).toBe("");
      }
      // It fades: its opacity only falls, and ends at 0.
      const opacities = seen.frames.map((f) => f.opacity).filter((o) => o !== "").map(Number);
      expect(opacities.at(-1)).toBe(0);
      expect(opacities).toEqual([...opacities].sort((x, y) => y - x));
    } finally {
      await reduced.close();
    }
  });

  test("in the dark colour scheme the header stays navy and the content paper", async () => {
    const dark = await launch({ colorScheme: "dark" });
    try {
      const page = dark.page;
      await harness.open(page, "/pip", { sessionToken: token });
      await page.locator('[data-route="pip"]').waitFor();
      await page.getByTestId("opening-curtain").waitFor(curtainGone);
      await expect(page.locator("[data-theme]").getAttribute("data-theme")).resolves.toBe("dark");
      const colours = await page.evaluate(() => ({
        header: getComputedStyle(document.querySelector("[data-stack-header]")!).backgroundColor,
        title: getComputedStyle(document.querySelector("[data-stack-header] h1")!).color,
        content: getComputedStyle(document.querySelector('[data-route="pip"]')!).backgroundColor,
      }));
      expect(colours).toEqual({ header: "rgb(0, 18, 54)", title: "rgb(255, 255, 255)", content: "rgb(238, 240, 247)" });
      await screenshot(page, "pip-dark");
      await page.emulateMedia({ colorScheme: "light" });
      await expect.poll(() => page.locator("[data-theme]").getAttribute("data-theme")).toBe("light");
    } finally {
      await dark.close();
    }
  });
});
