// In Debian's chromium with the design system's JavaScript running: the gate by hand, then one
// task-list section from its row back to Completed, with no console errors on the way.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { HI, KEY, sandbox } from "./helpers";
import type { Sandbox } from "../src/server";

const FLAGS = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];

let sb: Sandbox;
let context: BrowserContext;
let page: Page;
let profile: string;
const errors: string[] = [];

before(async () => {
  sb = await sandbox();
  profile = mkdtempSync(path.join(tmpdir(), "claim-service-chromium-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: FLAGS,
    viewport: { width: 900, height: 900 },
  });
  context.setDefaultTimeout(15_000);
  page = context.pages()[0] ?? (await context.newPage());
  page.on("console", (m) => {
    if (m.type() === "error" || m.type() === "warning") errors.push(`${m.type()}: ${m.text()} (${m.location().url})`);
  });
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("response", (r) => {
    if (r.status() >= 400) errors.push(`${r.status()} ${r.url()}`);
  });
}, { timeout: 60_000 });

after(async () => {
  await context?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
  await sb?.close();
});

test("the gate and one task-list section, with the design system's scripts and no console errors", { timeout: 90_000 }, async () => {
  await page.goto(`${sb.origin}/sandbox-access#${HI}/task-list`);
  await page.waitForFunction(() => document.body.classList.contains("govuk-frontend-supported"));
  // The page script took the next path from the fragment.
  await page.waitForFunction(() => (document.querySelector('input[name="next"]') as HTMLInputElement).value === "/health-information/task-list");
  await page.fill('main input[name="key"]', KEY);
  await Promise.all([page.waitForURL(/\/health-information\/task-list(#.*)?$/), page.click("main #continue-button")]);

  const row = page.locator("main li.govuk-task-list__item", { hasText: "Preparing food" });
  assert.equal((await row.locator(".govuk-task-list__status").innerText()).trim(), "Not started");
  await Promise.all([page.waitForURL(/affected-by-condition$/), row.locator("a").click()]);

  // Without an answer: the error summary, which the design system's script focuses.
  await Promise.all([page.waitForEvent("load"), page.click("main #continue-button")]);
  await page.waitForFunction(() => document.activeElement?.classList.contains("govuk-error-summary") === true);
  assert.match(await page.title(), /^Error: Preparing food/);

  await page.click('main input[type="radio"][value="yes"]');
  await Promise.all([page.waitForURL(/preparing-food\/difficulties$/), page.click("main #continue-button")]);

  // The character count's message is written by the design system's script as the text changes.
  const status = page.locator(".govuk-character-count__status");
  await status.waitFor();
  await page.fill("main textarea", "I can’t stand at the cooker for long.");
  await page.waitForFunction(() => /You have 4,96\d characters remaining/.test(document.querySelector(".govuk-character-count__status")!.textContent ?? ""));
  await Promise.all([page.waitForURL(/preparing-food\/check-your-answers$/), page.click("main #continue-button")]);
  assert.match(await page.locator("main dl").innerText(), /I can’t stand at the cooker for long\./);
  await Promise.all([page.waitForURL(/\/health-information\/task-list(#.*)?$/), page.click("main #continue-button")]);
  assert.equal((await row.locator(".govuk-task-list__status").innerText()).trim(), "Completed");

  // The exclusive "None of these" box unticks the others through the design system's script.
  await page.goto(`${sb.origin}/registration/presence-eea-question`);
  await page.click('main input[value="insurance"]');
  await page.click('main input[value="none"]');
  assert.equal(await page.isChecked('main input[value="insurance"]'), false);
  assert.equal(await page.isChecked('main input[value="none"]'), true);

  assert.deepEqual(errors, []);
});
