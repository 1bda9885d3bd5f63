// What a keyboard user expects: Enter sends the account forms, the Yes/No choice is one radio group,
// removing a file keeps focus in the list, and buttons with the same words say what each changes.
import { afterEach, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { settle } from "../account-home/helpers";
import { launch, type Browser } from "../harness";
import { useHarness } from "../setup";
import { apiCalls, onRoute, PHONE } from "./steps";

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

test("Enter in a field of the sign-in and create-account forms sends the form, and only once it is ready", async () => {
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

  // Sign in: Enter with the password still empty sends nothing; with it filled, it signs in.
  await account.getByRole("button", { name: "Change details" }).click();
  await account.getByRole("button", { name: "Already have an account? Sign in" }).click();
  await h.clearRequests();
  await field("Mobile number").fill(PHONE);
  await field("Mobile number").press("Enter");
  await field("Password").fill(PASSWORD);
  expect(await apiCalls(h)).toEqual([]);
  await field("Password").press("Enter");
  await settle(page, "index");
  expect(await apiCalls(h)).toContain("POST /api/mobile/account/sign-in");
});
