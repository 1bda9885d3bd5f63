// Two accounts on one computer: the evidence files, the "no evidence" choice and the signed declaration
// belong to the account that made them. Another account signed in on the same browser data sees none
// of them; the first, signed out and in again, keeps them. Records left from before they were kept per
// account are handed to neither.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { settle, useBrowserPerFile } from "../account-home/helpers";
import { keyOf } from "../../signed-in";
import { changeStoredEvidence } from "../evidence-store";
import { onRoute, pdf } from "./steps";

let page: Page;
const h = useBrowserPerFile((opened) => {
  page = opened;
});

const PASSWORD = "abcdefgh1";
const FIRST = { phone: "07700900811", firstName: "Tamsin", lastName: "Penhallow" };
const SECOND = { phone: "07700900822", firstName: "Jory", lastName: "Trewin" };

const evidenceItem = () => onRoute(page, "call-marlo").locator('[data-item="evidence"]');
const stored = (base: string, phone: string) => page.evaluate((key) => localStorage.getItem(key), keyOf(base, phone));
const listedFiles = () =>
  evidenceItem()
    .locator('[data-part="file"]')
    .evaluateAll((rows) => rows.map((r) => r.querySelector("span:not([data-symbol])")?.textContent ?? ""));

async function openCallStep(): Promise<void> {
  await page.goto(h.url("/call-marlo"));
  await settle(page, "call-marlo");
}

/**
 * Adds a file through the document picker and gives the list the step then shows: an addition reads
 * the whole store back, so the list is everything stored for the signed-in account.
 */
async function addFile(name: string): Promise<string[]> {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), evidenceItem().getByRole("button", { name: /^Add (a|another) file$/ }).click()]);
  await chooser.setFiles([pdf(name, 400)]);
  await evidenceItem().getByText(name).waitFor();
  return listedFiles();
}

/** Signs out on the account screen and in again as the given account, as a claimant would. */
async function switchTo(account: { phone: string }): Promise<void> {
  await page.goto(h.url("/manage-account"));
  await settle(page, "manage-account");
  await page.getByRole("button", { name: "Sign out" }).click();
  await page.getByRole("heading", { name: "Welcome back." }).waitFor();
  await page.getByLabel("Mobile number", { exact: true }).fill(account.phone);
  await page.getByLabel("Password", { exact: true }).fill(PASSWORD);
  await page.getByRole("button", { name: "Sign in" }).click();
  await settle(page, "index");
}

/** Stores a file in the evidence database used before records were kept per account. */
const storeUnownedFile = () => changeStoredEvidence(page, "quillory-evidence", { add: [{ name: "unowned.pdf", type: "application/pdf", bytes: new Uint8Array([37, 80, 68, 70]) }] });

describe("records kept per account", () => {
  it("another account sees no evidence, no choice and no declaration of the first; the first keeps them across sign-out", async () => {
    await h.seed({ ...SECOND, password: PASSWORD, claim: { stage: "not_started" } });
    await h.seed({ ...FIRST, password: PASSWORD, sessionToken: "account-records-first", claim: { stage: "not_started" } });
    // Records from before they were kept per account belong to nobody.
    await h.open(page, "/", {
      storage: {
        brix_session_token: "account-records-first",
        tour_seen: "yes",
        pip_no_evidence: "true",
        pip_declaration: '{"name":"Somebody Earlier","signedAt":"2025-03-01T10:00:00.000Z"}',
      },
    });
    await settle(page, "index");
    await storeUnownedFile();

    // The first account adds a file and signs the declaration.
    await openCallStep();
    expect(await addFile("first's letter.pdf")).toEqual(["first's letter.pdf"]);
    await page.goto(h.url("/pip-declaration"));
    await settle(page, "pip-declaration");
    for (const box of await onRoute(page, "pip-declaration").getByRole("checkbox").all()) await box.click();
    await page.getByLabel("Type your full name to sign").fill("Tamsin Penhallow");
    await page.getByRole("button", { name: "Sign and go to submit" }).click();
    await expect.poll(() => stored("pip_declaration", FIRST.phone)).toContain('"name":"Tamsin Penhallow"');

    // The second account, on the same browser data, has none of it: its store holds only its own file.
    await switchTo(SECOND);
    await openCallStep();
    expect(await addFile("second's letter.pdf")).toEqual(["second's letter.pdf"]);
    expect(await stored("pip_declaration", SECOND.phone)).toBeNull();
    // It removes its file and says it has no evidence; that choice is its own.
    await evidenceItem().getByRole("button", { name: "Remove second's letter.pdf" }).click();
    const none = evidenceItem().getByRole("checkbox", { name: "I have no evidence to add" });
    await none.click();
    await expect.poll(() => none.getAttribute("aria-checked")).toBe("true");
    expect([await stored("pip_no_evidence", SECOND.phone), await stored("pip_no_evidence", FIRST.phone)]).toEqual(["true", "false"]);

    // The first, signed in again, keeps its file and its declaration, and has not said "no evidence".
    await switchTo(FIRST);
    await openCallStep();
    await evidenceItem().getByText("first's letter.pdf").waitFor();
    expect(await listedFiles()).toEqual(["first's letter.pdf"]);
    expect(await stored("pip_declaration", FIRST.phone)).toContain('"name":"Tamsin Penhallow"');
  }, 180_000);
});
