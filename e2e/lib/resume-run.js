// What the full-app tests of a claim carried on across an end of the app share: a claimant who has
// begun filling their form, the app ended under them (killed as a power cut ends it, or quit), and a
// start on the same data folder that must carry on the one claim the sandbox holds.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { after, before } from 'node:test';

import { START_LIMIT_MS, STOP_LIMIT_MS, button, press, startApp, stopAll, switchToWindow, visible, waitFor } from './app.js';
import { LISTEN_SCRIPT } from './claim-run.js';
import { evidenceShown, pickEvidence, signInToHome, startServices, STATUS_LOG_SCRIPT } from './fault-run.js';

/**
 * The sandbox and the stand-in behind their fault proxies for a test file, started before its tests and
 * stopped after them with every app the file's tests left in `running`. Gives a getter of the services.
 */
export function servicesForFile(running) {
  let services;
  before(async () => {
    services = await startServices({ accessKey: `e2e-${randomBytes(12).toString('hex')}` });
  }, { timeout: START_LIMIT_MS });
  after(() => stopAll(...running, services), { timeout: STOP_LIMIT_MS + 20000 });
  return () => services;
}

/** Stops the apps a test started, the later first (they share a data folder, which the last stop removes). */
export async function stopApps(running, ...apps) {
  for (const app of apps.reverse()) {
    if (!app) continue;
    running.delete(app);
    await app.stop();
  }
}

/** The form screen's strip, its share done and status line, and the run button's words, in `main`. */
export const FORM_SCREEN_SCRIPT = `
  const text = (sel) => (document.querySelector(sel)?.textContent || '').replace(/\\s+/g, ' ').trim();
  const buttons = [...document.querySelectorAll('button, [role="button"]')].map((b) => b.textContent.trim());
  return {
    strip: text('[data-testid="progress-strip"]'),
    percent: Number(document.querySelector('[role="progressbar"]')?.getAttribute('aria-valuenow') ?? -1),
    status: text('[data-testid="run-status"]'),
    buttons,
  };`;

export const formScreen = (driver) => driver.executeScript(FORM_SCREEN_SCRIPT);

/** A new app on a data folder of its own: the claimant signs in and keeps `files` as their evidence. */
export async function claimantWithEvidence(files) {
  const app = await startApp();
  try {
    const { driver } = app;
    await switchToWindow(driver, 'main');
    await signInToHome(driver);
    await driver.get('quillory://localhost/call-marlo');
    for (const file of files) {
      await pickEvidence(driver, [file]);
      await waitFor(async () => (await evidenceShown(driver)).files.some((f) => f.includes(file.name)), 30000, `${file.name} kept`);
    }
    return app;
  } catch (e) {
    await app.stop();
    throw e;
  }
}

/** In `main`: opens the form screen for the first time and starts filling; the run is heard from then on. */
export async function startFilling(driver) {
  await driver.get('quillory://localhost/pip-form');
  await press(driver, button('Begin your review'), 'the review cover');
  assert.equal(await driver.executeAsyncScript(LISTEN_SCRIPT), true);
  assert.equal(await driver.executeScript(STATUS_LOG_SCRIPT), true);
  await press(driver, button('Start filling my form'), 'the start button');
}

/**
 * The app started again on `dataHome`: still signed in, its form screen says the claim was begun and
 * offers to carry it on, with the progress it had (`atLeast` per cent), never "Start filling my form".
 * Gives the new app, with the run heard from now on.
 */
export async function startAgainOnTheClaim(dataHome, { atLeast = 0 } = {}) {
  const app = await startApp({ dataHome });
  const { driver } = app;
  await switchToWindow(driver, 'main');
  await driver.get('quillory://localhost/pip-form');
  await visible(driver, button('Carry on filling my form'), 'the carry-on button of the claim begun', 30000);
  const screen = await formScreen(driver);
  assert.ok(!screen.buttons.includes('Start filling my form'), JSON.stringify(screen));
  assert.ok(!screen.buttons.includes('Begin your review'), JSON.stringify(screen));
  assert.match(screen.status, /^You began filling in your form on \d{1,2} [A-Z][a-z]+ \d{4}\. Marlo carries on with that claim where it stopped$/);
  assert.ok(screen.percent >= atLeast, `the share done after the start: ${JSON.stringify(screen)}`);
  assert.equal(await driver.executeAsyncScript(LISTEN_SCRIPT), true);
  assert.equal(await driver.executeScript(STATUS_LOG_SCRIPT), true);
  return app;
}
