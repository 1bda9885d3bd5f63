// What a keyboard user expects: Enter sends the account forms, the Yes/No choice is one radio group,
// removing a file keeps focus in the list, and buttons with the same words say what each changes.
import { afterEach, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { settle } from "../account-home/helpers";
import { launch, type Browser } from "../harness";
import { useHarness } from "../setup";
import { apiCalls, onRoute, pdf, PHONE, seedAndOpen } from "./steps";

const h = useHarness();
let browser: Browser | null = null;
afterEach(async () => {
  await browser?.close();
  browser = null;
});

async function launchPage(): Promise<Page> {
  browser = await launch({ reducedMotion: "reduce" });
  return browser.page;
}

const PASSWORD = "abcdefgh1";

test("Enter in a field of the sign-in and create-account forms sends the form once it is ready, and says what is missing before", async () => {
  await h.reset();
  await h.seed({ phone: PHONE, password: PASSWORD, firstName: "Tamsin", lastName: "Penhallow" });
  const page = await launchPage();
  await h.open(page, "/manage-account", { storage: { tour_seen: "yes" } });
  await settle(page, "manage-account");
  const account = onRoute(page, "manage-account");
  const field = (label: string) => account.getByLabel(label, { exact: true });

  // Create an account: Enter in the last field.
  await account.getByRole("button", { name: "Create an account instead" }).click();
  for (const [label, text] of [
    ["First name", "Morwenna"],
    ["Surname", "Trelawney"],
    ["Mobile number", "07700 900555"],
    ["Password", "larkspur-meadow"],
    ["Confirm password", "larkspur-meadow"],
  ]) {
    await field(label).fill(text);
  }
  await field("Confirm password").press("Enter");
  await account.getByText("We've texted a 6-digit code to 07700 900555.").waitFor();

  // Sign in: Enter with the password still empty sends nothing and says what is missing; with it
  // filled, it signs in.
  await account.getByRole("button", { name: "Change details" }).click();
  await account.getByRole("button", { name: "Already have an account? Sign in" }).click();
  await h.clearRequests();
  await field("Mobile number").fill(PHONE);
  await field("Mobile number").press("Enter");
  await account.locator('[data-part="error-summary"]').getByRole("link", { name: "Enter your password" }).waitFor();
  await field("Password").fill(PASSWORD);
  expect(await apiCalls(h)).toEqual([]);
  await field("Password").press("Enter");
  await settle(page, "index");
  expect(await apiCalls(h)).toContain("POST /api/mobile/account/sign-in");
});

test("the Yes/No choice is one Tab stop whose arrow keys move the choice", async () => {
  await h.reset();
  const page = await launchPage();
  await seedAndOpen(h, page, "/call-marlo", { claim: { stage: "not_started" } });
  await settle(page, "call-marlo");
  const call = onRoute(page, "call-marlo");
  /** The focused control's name and the choice that is checked. */
  const where = () =>
    call.evaluate((screen) => ({
      focused: document.activeElement?.textContent?.trim() || document.activeElement?.getAttribute("aria-label"),
      checked: Array.from(screen.querySelectorAll('[role="radio"][aria-checked="true"]')).map((r) => r.textContent),
    }));
  await call.getByLabel("Surgery name or postcode").focus();
  const seen = [];
  for (const key of ["Tab", "Tab", "Shift+Tab", "ArrowRight", "ArrowRight", "ArrowLeft", "ArrowUp", "Tab", "Shift+Tab"]) {
    await page.keyboard.press(key);
    seen.push({ key, ...(await where()) });
  }
  expect(seen).toEqual([
    { key: "Tab", focused: "Yes", checked: [] },
    { key: "Tab", focused: "Save to my claim", checked: [] },
    { key: "Shift+Tab", focused: "Yes", checked: [] },
    { key: "ArrowRight", focused: "No", checked: ["No"] },
    { key: "ArrowRight", focused: "Yes", checked: ["Yes"] },
    { key: "ArrowLeft", focused: "No", checked: ["No"] },
    { key: "ArrowUp", focused: "Yes", checked: ["Yes"] },
    { key: "Tab", focused: "Tell us about your access needs or adjustments", checked: ["Yes"] },
    { key: "Shift+Tab", focused: "Yes", checked: ["Yes"] },
  ]);
});

test("removing a file with Enter moves focus to the next file, or the add button when none follows", async () => {
  await h.reset();
  const page = await launchPage();
  await seedAndOpen(h, page, "/call-marlo", { claim: { stage: "not_started" } });
  await settle(page, "call-marlo");
  const evidence = onRoute(page, "call-marlo").locator('[data-item="evidence"]');
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), evidence.getByRole("button", { name: "Add a file" }).click()]);
  await chooser.setFiles([pdf("a.pdf", 300), pdf("b.pdf", 300), pdf("c.pdf", 300)]);
  const focused = () =>
    page.evaluate(() => {
      const el = document.activeElement;
      return !el || el === document.body ? "body" : (el.getAttribute("aria-label") ?? el.textContent?.trim());
    });
  const seen: string[] = [];
  for (const name of ["b.pdf", "c.pdf", "a.pdf"]) {
    const remove = evidence.getByRole("button", { name: `Remove ${name}` });
    await remove.focus();
    await page.keyboard.press("Enter");
    await remove.waitFor({ state: "detached" });
    await expect.poll(focused).not.toBe("body");
    seen.push(`${name}: ${await focused()}`);
  }
  expect(seen).toEqual(["b.pdf: Remove c.pdf", "c.pdf: Add another file", "a.pdf: Add a file"]);
});

/** The call step of a claimant whose three items are saved, each in its saved view with "Change it". */
async function openCallWithAllSaved() {
  await h.reset();
  const page = await launchPage();
  const saved = {
    niNumber: "QQ123456C",
    gp: { odsCode: "B86902", gpName: "Dr Amara Okafor", lastSpokeToThem: "About a month ago" },
    adjustments: { needed: false, details: "" },
  };
  await seedAndOpen(h, page, "/call-marlo", { claim: { stage: "not_started", ...saved } });
  await settle(page, "call-marlo");
  const call = onRoute(page, "call-marlo");
  await call.getByText("None needed").waitFor();
  return { page, call };
}

test("each “Change it” button names what it changes, and still reads “Change it”", async () => {
  const { call } = await openCallWithAllSaved();
  const names = ["Change it: National Insurance number", "Change it: GP details", "Change it: Adjustments at an assessment"];
  const seen: [string, number, string[]][] = [];
  for (const name of names) {
    const found = call.getByRole("button", { name, exact: true });
    seen.push([name, await found.count(), await found.allInnerTexts()]);
  }
  expect(seen).toEqual(names.map((name) => [name, 1, ["Change it"]]));
});

/** The focused element as its kind and name. */
const focusedControl = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "body";
    return `${el.getAttribute("role") ?? el.tagName.toLowerCase()} ${el.getAttribute("aria-label") ?? (el.textContent ?? "").trim()}`;
  });

test("each “Change it” takes focus to the field it opens, and saving brings focus back to its place", async () => {
  const { page, call } = await openCallWithAllSaved();
  const press = async (name: string) => {
    await call.getByRole("button", { name, exact: true }).focus();
    await page.keyboard.press("Enter");
  };
  const seen: string[] = [];
  const note = async (what: string) => {
    await expect.poll(() => focusedControl(page)).not.toMatch(/^body$|Save to my claim|Saving/);
    seen.push(`${what}: ${await focusedControl(page)}`);
  };

  await press("Change it: National Insurance number");
  await note("opened");
  await press("Save to my claim: National Insurance number");
  await note("saved");

  await press("Change it: GP details");
  await note("opened");
  await page.keyboard.type("LS6");
  await call.getByRole("button", { name: "Hyde Park Medical Practice, LS6 1PL" }).click();
  await press("Save to my claim: GP details");
  await note("saved");

  await press("Change it: Adjustments at an assessment");
  await note("opened");
  await press("Save to my claim: Adjustments at an assessment");
  await note("saved");

  expect(seen).toEqual([
    "opened: input National Insurance number",
    "saved: button Change it: National Insurance number",
    "opened: input Surgery name or postcode",
    "saved: button Change it: GP details",
    "opened: radio No",
    "saved: button Change it: Adjustments at an assessment",
  ]);
});

test("buttons with the same words say what each is for: the save buttons and the password toggles", async () => {
  await h.reset();
  const page = await launchPage();
  await seedAndOpen(h, page, "/call-marlo", { claim: { stage: "not_started" } });
  await settle(page, "call-marlo");
  const call = onRoute(page, "call-marlo");
  await call.getByLabel("Surgery name or postcode").fill("LS6");
  await call.getByRole("button", { name: "Hyde Park Medical Practice, LS6 1PL" }).click();
  const saves = ["National Insurance number", "GP details", "Adjustments at an assessment"].map((what) => `Save to my claim: ${what}`);
  const named = async (screen: ReturnType<typeof onRoute>, names: string[]) =>
    Promise.all(names.map(async (name) => [name, await screen.getByRole("button", { name, exact: true }).count()]));
  const seen = { saves: await named(call, saves), texts: await call.getByRole("button", { name: "Save to my claim" }).allInnerTexts() };

  await h.open(page, "/manage-account", { storage: {} });
  await settle(page, "manage-account");
  const account = onRoute(page, "manage-account");
  const signIn = await named(account, ["Show password"]);
  await account.getByRole("button", { name: "Create an account instead" }).click();
  const create = await named(account, ["Show password", "Show confirm password"]);
  expect({ ...seen, signIn, create }).toEqual({
    saves: saves.map((name) => [name, 1]),
    texts: ["Save to my claim", "Save to my claim", "Save to my claim"],
    signIn: [["Show password", 1]],
    create: [["Show password", 1], ["Show confirm password", 1]],
  });
});
