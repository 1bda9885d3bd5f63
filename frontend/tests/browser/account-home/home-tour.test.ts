import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launch } from "../harness";
import { apiCalls, expectNoSeriousViolations, holdRequests, leafTexts, settle, shot, useBrowserPerFile } from "./helpers";

let page: Page;
const h = useBrowserPerFile((opened) => (page = opened));
const PHONE = "07700900888";
const TOKEN = "seeded-session-token-home-888";

const button = (p: Page, name: string) => p.getByRole("button", { name, exact: true });
const card = (p: Page) => p.locator('[data-part="pip-tile"]');

async function seedAndOpenHome(p: Page, claim: Record<string, unknown>, storage: Record<string, string> = {}) {
  await h.seed({ phone: PHONE, password: "abcdefgh1", firstName: "Tamsin", claim, sessionToken: TOKEN });
  await h.open(p, "/", { storage: { brix_session_token: TOKEN, ...storage } });
  await settle(p, "index");
}

/** What the home screen shows: the header line, the card's text and the card's stage. */
async function homeView(p: Page) {
  await card(p).and(p.locator(':not([data-stage="loading"])')).waitFor();
  return {
    line: await p.locator('[data-part="header-line"]').innerText(),
    card: await leafTexts(p, '[data-part="pip-tile"]'),
    stage: await card(p).getAttribute("data-stage"),
  };
}

describe("home card by claim stage", () => {
  it.each<[string, Record<string, unknown>, string, string[], string]>([
    ["not_registered", { stage: "not_registered" }, "First, register your claim with the DWP.", ["PIP application", "Register with the DWP first", "Register my claim"], "/pip"],
    ["not_started", { stage: "not_started" }, "Let’s get your PIP claim started.", ["PIP application", "Not started yet", "Start PIP claim"], "/pip"],
    ["in_progress", { stage: "in_progress", completed: 5, total: 12 }, "Your PIP application is 42% done.", ["PIP application", "Personal Independence Payment", "5 of 12 topics covered", "42%", "Continue my claim"], "/pip"],
    ["ready", { stage: "ready" }, "Your answers are ready for the form.", ["PIP application", "Your answers are ready", "Fill in my form"], "/pip"],
  ])("%s", async (_name, claim, line, texts, goesTo) => {
    await seedAndOpenHome(page, claim);
    expect(await homeView(page)).toMatchObject({ line, card: texts });
    await card(page).click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe(goesTo);
  });

  it("signed out: the card opens the account screen", async () => {
    // A start with a token the back end no longer knows.
    await h.open(page, "/", { sessionToken: "unknown-session-token-0000" });
    await settle(page, "index");
    expect(await homeView(page)).toMatchObject({
      line: "Sign in to pick up your claim.",
      card: ["PIP application", "Sign in to see your claim", "Sign in"],
    });
    await card(page).click();
    await settle(page, "manage-account");
  });

  it("failed: shows the message and fetches again on Try again", async () => {
    await h.seed({ phone: PHONE, password: "abcdefgh1", claim: { stage: "not_started" }, sessionToken: TOKEN });
    await h.fault({ method: "GET", path: "/api/mobile/pip-status", kind: "status", status: 503, body: { error: "Claims are resting" } });
    await h.open(page, "/", { sessionToken: TOKEN });
    await settle(page, "index");
    expect(await homeView(page)).toMatchObject({
      line: "We couldn’t reach Quillory just now.",
      card: ["PIP application", "We couldn’t check your claim", "Claims are resting", "Try again"],
    });
    await h.clearRequests();
    await card(page).click();
    await expect.poll(async () => (await homeView(page)).stage).toBe("not_started");
    expect(await apiCalls(h)).toEqual(["GET /api/mobile/pip-status"]);
  });

  it("loading: the card is disabled while the status is on its way", async () => {
    await h.seed({ phone: PHONE, password: "abcdefgh1", claim: { stage: "ready" }, sessionToken: TOKEN });
    const release = await holdRequests(page, `${h.info.api}/api/mobile/pip-status`);
    try {
      await h.open(page, "/", { sessionToken: TOKEN });
      await settle(page, "index");
      const loading = page.locator('[data-part="pip-tile"][data-stage="loading"]');
      await loading.waitFor();
      expect(await loading.getAttribute("aria-disabled")).toBe("true");
      expect(await loading.innerText()).toContain("Please wait…");
      await loading.click({ force: true });
      expect(await page.evaluate(() => location.pathname)).toBe("/");
    } finally {
      await release();
    }
    await page.locator('[data-part="pip-tile"][data-stage="ready"]').waitFor();
  });
});

describe("home card with odd replies", () => {
  it.each<[string, unknown, string, string[]]>([
    ["counts missing", { stage: "in_progress" }, "Your PIP application is 0% done.", ["PIP application", "Personal Independence Payment", "0 of 0 topics covered", "0%", "Continue my claim"]],
    ["completed above total", { stage: "in_progress", completed: 15, total: 12 }, "Your PIP application is 100% done.", ["PIP application", "Personal Independence Payment", "15 of 12 topics covered", "100%", "Continue my claim"]],
    ["an unknown stage", { stage: "submitted" }, "We couldn’t reach Quillory just now.", ["PIP application", "We couldn’t check your claim", "We couldn't check your claim", "Try again"]],
  ])("%s", async (_name, reply, line, texts) => {
    await h.seed({ phone: PHONE, password: "abcdefgh1", sessionToken: TOKEN });
    await page.route(`${h.info.api}/api/mobile/pip-status`, (route) =>
      route.fulfill({
        status: 200,
        contentType: "application/json",
        headers: { "Access-Control-Allow-Origin": h.info.app },
        body: JSON.stringify(reply),
      }),
    );
    try {
      await h.open(page, "/", { sessionToken: TOKEN });
      await settle(page, "index");
      expect(await homeView(page)).toMatchObject({ line, card: texts });
      const fill = page.locator('[data-part="track-fill"]');
      if (await fill.count()) {
        const [inner, outer] = await fill.evaluate((el) => [el.getBoundingClientRect().width, el.parentElement!.getBoundingClientRect().width]);
        expect(inner).toBeLessThanOrEqual(outer);
      }
    } finally {
      await page.unroute(`${h.info.api}/api/mobile/pip-status`);
    }
  });
});

describe("home card with a reply that holds no stage", () => {
  it.each<[string, { kind: string; status: number; body?: unknown }]>([
    ["204", { kind: "empty", status: 204 }],
    ["an empty 200", { kind: "empty", status: 200 }],
    ["an object without a stage", { kind: "status", status: 200, body: { completed: 3, total: 12 } }],
  ])("%s shows the failed card with the status, and Try again recovers", async (_name, fault) => {
    await h.seed({ phone: PHONE, password: "abcdefgh1", claim: { stage: "not_started" }, sessionToken: TOKEN });
    await h.fault({ method: "GET", path: "/api/mobile/pip-status", ...fault });
    await h.open(page, "/", { sessionToken: TOKEN });
    await settle(page, "index");
    expect(await homeView(page)).toMatchObject({
      line: "We couldn’t reach Quillory just now.",
      card: ["PIP application", "We couldn’t check your claim", `BRIX returned ${fault.status}`, "Try again"],
      stage: "failed",
    });
    await card(page).click();
    await expect.poll(async () => (await homeView(page)).stage).toBe("not_started");
  });
});

describe("home card failure for assistive technology", () => {
  it("announces the failure from a live region outside the card's button, there before the text", async () => {
    await h.seed({ phone: PHONE, password: "abcdefgh1", claim: { stage: "not_started" }, sessionToken: TOKEN });
    await h.fault({ method: "GET", path: "/api/mobile/pip-status", kind: "status", status: 503, body: { error: "Claims are resting" } });
    const release = await holdRequests(page, `${h.info.api}/api/mobile/pip-status`);
    const alert = page.locator('[data-route="index"] [role="alert"]');
    try {
      await h.open(page, "/", { sessionToken: TOKEN });
      await settle(page, "index");
      await card(page).and(page.locator('[data-stage="loading"]')).waitFor();
      // While the status is on its way the live region is already there, empty; it is marked so that
      // it can be recognised once the failure arrives.
      expect(await alert.count()).toBe(1);
      expect(await alert.evaluate((el) => ((el as HTMLElement).dataset.seenBefore = "yes") && el.textContent)).toBe("");
    } finally {
      await release();
    }
    await card(page).and(page.locator('[data-stage="failed"]')).waitFor();
    expect(await alert.evaluate((el) => [(el as HTMLElement).dataset.seenBefore, el.textContent])).toEqual(["yes", "Claims are resting"]);
    expect(await page.locator('button [role="alert"], [role="button"] [role="alert"]').count()).toBe(0);
    // The card's button still carries the message in its name.
    await page.getByRole("button", { name: /Claims are resting/ }).waitFor();
    await expectNoSeriousViolations(page, "home (failed)");
  });
});

describe("home tiles", () => {
  it("the Account tile opens the account screen; My claims takes no press", async () => {
    await seedAndOpenHome(page, { stage: "not_registered" });
    const soon = page.getByRole("group", { name: "My claims, coming soon" });
    await soon.click();
    expect(await page.evaluate(() => location.pathname)).toBe("/");
    await page.getByRole("button", { name: /^Account Details, password, sign out$/ }).click();
    await settle(page, "manage-account");
  });
});

describe("the tour", () => {
  it("walks page by page, follows a swipe and a resize, and finishes home", async () => {
    await h.seed({ phone: PHONE, password: "abcdefgh1", sessionToken: TOKEN });
    await h.open(page, "/tour", { sessionToken: TOKEN });
    await settle(page, "tour");
    const dots = page.getByRole("img", { name: /^Page \d of 8$/ });
    expect(await dots.getAttribute("aria-label")).toBe("Page 1 of 8");
    await page.getByText("1 OF 8").waitFor();
    await button(page, "Next").click();
    await expect.poll(() => dots.getAttribute("aria-label")).toBe("Page 2 of 8");

    // A swipe to the third page, then Next shows the fourth.
    await page.locator('[data-part="pager"]').evaluate((el) => el.scrollTo({ left: el.clientWidth * 2 }));
    await expect.poll(() => dots.getAttribute("aria-label")).toBe("Page 3 of 8");
    await button(page, "Next").click();
    await expect.poll(() => dots.getAttribute("aria-label")).toBe("Page 4 of 8");
    const inView = () =>
      page.locator('[data-part="pager"]').evaluate((el) => Math.round(el.scrollLeft / el.clientWidth));
    await expect.poll(inView).toBe(3);

    // A resize keeps the current page in view.
    await page.setViewportSize({ width: 400, height: 860 });
    await expect.poll(inView).toBe(3);
    await page.setViewportSize({ width: 480, height: 860 });

    for (let n = 5; n <= 8; n++) {
      await button(page, "Next").click();
      await expect.poll(() => dots.getAttribute("aria-label")).toBe(`Page ${n} of 8`);
    }
    await button(page, "Let’s go").click();
    await settle(page, "index");
    expect(await page.evaluate(() => localStorage.getItem("tour_seen"))).toBe("yes");
  });

  it("Skip on the first page marks the tour seen and goes home", async () => {
    await seedAndOpenHome(page, { stage: "not_registered" });
    await h.open(page, "/tour", { storage: { brix_session_token: TOKEN, tour_seen: "no" } });
    await settle(page, "tour");
    await button(page, "Skip").click();
    await settle(page, "index");
    expect(await page.evaluate(() => localStorage.getItem("tour_seen"))).toBe("yes");
  });
});

describe("home and tour: look and accessibility", () => {
  for (const scheme of ["light", "dark"] as const) {
    it(`home stages and every tour page in ${scheme}`, async () => {
      const b = await launch({ colorScheme: scheme, reducedMotion: "reduce" });
      try {
        const p = b.page;
        for (const claim of [{ stage: "not_registered" }, { stage: "in_progress", completed: 4, total: 10 }, { stage: "ready" }]) {
          await seedAndOpenHome(p, claim);
          await card(p).and(p.locator(':not([data-stage="loading"])')).waitFor();
          await shot(p, `home-${claim.stage}`, scheme);
          await expectNoSeriousViolations(p, `home (${claim.stage})`);
        }
        await h.open(p, "/tour", { sessionToken: TOKEN });
        await settle(p, "tour");
        for (let n = 1; n <= 8; n++) {
          const dots = p.getByRole("img", { name: `Page ${n} of 8` });
          await dots.waitFor();
          await p.waitForFunction(
            (i) => {
              const el = document.querySelector('[data-part="pager"]') as HTMLElement;
              return Math.abs(el.scrollLeft - i * el.clientWidth) < 1;
            },
            n - 1,
          );
          await shot(p, `tour-${n}`, scheme);
          if (n === 1) await expectNoSeriousViolations(p, "tour");
          if (n < 8) await button(p, "Next").click();
        }
      } finally {
        await b.close();
      }
    });
  }
});
