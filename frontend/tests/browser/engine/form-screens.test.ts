// The form, declaration and submitted screens in an ordinary browser, light and dark: what they show,
// accessibility scans and screenshots. (Whole runs through the form window are in whole-run.test.ts.)
import { afterEach, describe, expect, test } from "vitest";
import { expectNoSeriousViolations } from "../account-home/helpers";
import { collectErrors, launch, screenshot, type Browser } from "../harness";
import { useHarness } from "../setup";

const harness = useHarness();
const PHONE = "07700900556";
const TOKEN = "form-screens-session-token-01";
let browser: Browser | null = null;
afterEach(async () => {
  await browser?.close();
  browser = null;
});

describe.each(["light", "dark"] as const)("%s", (scheme) => {
  test("intro cover, working layout, declaration and submitted screen", async () => {
    await harness.reset();
    await harness.seed({
      phone: PHONE,
      password: "form-screens-password",
      sessionToken: TOKEN,
      firstName: "Rowena",
      lastName: "Fairweather",
      leadRef: "QB-3001",
      pipForm: { origin: "http://127.0.0.1:9", accessKey: "k" },
      claim: { stage: "ready", answers: "complete", dwpRegisteredAt: "2025-03-04T10:00:00Z", lastCallAt: "2025-03-05T10:00:00Z" },
    });
    browser = await launch({ colorScheme: scheme, reducedMotion: "reduce" });
    const page = browser.page;
    const errors = collectErrors(page);
    await harness.open(page, "/pip-form", { sessionToken: TOKEN, storage: { tour_seen: "true" } });

    await page.getByText("Rowena Fairweather").waitFor();
    await page.getByText("5 March 2025, with Marlo").waitFor();
    await expectNoSeriousViolations(page, "the form screen's cover");
    await screenshot(page, `form-cover-${scheme}`);

    await page.getByRole("button", { name: "Begin your review" }).click();
    await page.getByText("Your form opens in the Quillory desktop app or on your phone.").waitFor();
    expect(await page.getByTestId("progress-strip").textContent()).toBe("Read each section as Marlo fills it in");
    await page.getByRole("button", { name: "Start filling my form" }).waitFor();
    await expectNoSeriousViolations(page, "the form screen");
    await screenshot(page, `form-working-${scheme}`);

    await harness.open(page, "/pip-declaration");
    const sign = page.getByRole("button", { name: "Sign and go to submit" });
    await sign.waitFor();
    expect(await sign.getAttribute("aria-disabled")).toBe("true");
    await expectNoSeriousViolations(page, "the declaration");
    await screenshot(page, `declaration-${scheme}`);

    await harness.open(page, "/pip-submitted");
    await page.getByRole("heading", { name: "Your claim is with the DWP" }).waitFor();
    await page.getByText("Backdated to 4 March 2025").waitFor();
    await expectNoSeriousViolations(page, "the submitted screen");
    await screenshot(page, `submitted-${scheme}`);
    expect(errors).toEqual([]);
  });
});
