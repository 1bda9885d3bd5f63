import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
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

const curtainGone = { state: "detached" as const, timeout: 8000 };

describe("start-up and the signed-in guard", () => {
  test("without a stored token only the account screen shows, whatever the start path", async () => {
    for (const start of ["/", "/pip", "/pip-form", "/tour"]) {
      const page = browser.page;
      const errors = collectErrors(page);
      await harness.open(page, start, { storage: {} });
      await page.evaluate(() => localStorage.clear());
      await page.reload();
      await page.locator('[data-route="manage-account"]').waitFor();
      await page.getByRole("heading", { name: "Account", exact: true }).waitFor();
      await expect(page.getByRole("button", { name: "Go back" }).count()).resolves.toBe(0);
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
    await page.locator('[data-route="index"]').waitFor();
    await expect(page.locator("header").count()).resolves.toBe(0);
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
    if (title) await screen.getByRole("heading", { name: title }).waitFor();
    else await expect(screen.locator("header").count()).resolves.toBe(0);
    expect(new URL(page.url()).pathname).toBe(path);
    expect(errors).toEqual([]);
    page.removeAllListeners("console");
    page.removeAllListeners("pageerror");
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
    const page = browser.page;
    await harness.open(page, "/", { sessionToken: token });
    const curtain = page.getByTestId("opening-curtain");
    await curtain.waitFor();
    expect(await curtain.getAttribute("aria-hidden")).toBe("true");
    await expect(curtain.getByText("Quillory").count()).resolves.toBe(1);
    // The sheet moves up (never fades) in normal motion.
    await page.waitForFunction(() => {
      const el = document.querySelector<HTMLElement>('[data-testid="opening-curtain"]');
      return !!el && /translateY\(-\d/.test(el.style.transform);
    });
    expect(await curtain.evaluate((el) => (el as HTMLElement).style.opacity)).toBe("");
    await curtain.waitFor(curtainGone);
    await page.waitForTimeout(300);
    await expect(page.getByTestId("opening-curtain").count()).resolves.toBe(0);
  });

  test("with reduced motion the curtain shows complete at once, then fades in place", async () => {
    const reduced = await launch({ reducedMotion: "reduce" });
    try {
      const page = reduced.page;
      await harness.open(page, "/", { sessionToken: token });
      const curtain = page.getByTestId("opening-curtain");
      await curtain.waitFor();
      const look = await curtain.evaluate((el) => {
        const [mark, name, line] = Array.from(el.children) as HTMLElement[];
        return { mark: [mark.style.opacity, mark.style.transform], name: [name.style.opacity, name.style.transform], line: line.style.transform };
      });
      expect(look.mark[0]).toBe("1");
      expect(look.mark[1]).toMatch(/^(none|scale\(1\) rotate\(0deg\))$/);
      expect(look.name[0]).toBe("1");
      expect(look.name[1]).toMatch(/^(none|translateY\(0px\))$/);
      expect(look.line).toMatch(/^(none|scaleX\(1\))$/);
      await page.waitForFunction(() => {
        const el = document.querySelector<HTMLElement>('[data-testid="opening-curtain"]');
        return !!el && Number(el.style.opacity) < 1 && Number(el.style.opacity) > 0;
      });
      expect(await curtain.evaluate((el) => (el as HTMLElement).style.transform)).toBe("");
      await curtain.waitFor(curtainGone);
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
        header: getComputedStyle(document.querySelector("header")!).backgroundColor,
        title: getComputedStyle(document.querySelector("header h1")!).color,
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
