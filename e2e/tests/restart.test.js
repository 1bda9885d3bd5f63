// The form window's session outlives the app, and one copy runs per data folder, through the real
// app: an account's window `form` passes the sandbox's gate (its claim cookie is HttpOnly); after an
// ordinary quit and start, and after the app's whole process group is killed as a power cut ends it,
// a start on the same data folder opens the account's window on the same claim, with no second pass
// of the gate (which is where the sandbox begins a claim). A second copy started while one runs ends
// at once with status 0 and brings the running copy's window to the front; no claim is begun.
//
// Port 4100 is fixed (the sandbox's own): run this inside a network namespace of your own, as the
// other full-app tests.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { startSandbox } from '../../devstack/claim-service/test-support/index.mjs';
import { START_LIMIT_MS, STOP_LIMIT_MS, TEST_LIMIT_MS, invoke, runAppToEnd, startApp, stopAll, switchToWindow, waitFor, within } from '../lib/app.js';

const ACCOUNT = '07700900417';
const FIRST_PAGE = '/eligibility/check-if-eligible';

let sandbox;
let app;
let dataHome;

before(async () => {
  try {
    sandbox = await startSandbox({ port: 4100 });
  } catch (e) {
    throw new Error(`the sandbox needs 127.0.0.1:4100 (run inside "unshare -n"): ${e.message}`);
  }
  app = await startApp();
  dataHome = app.dataHome;
}, { timeout: START_LIMIT_MS });

after(async () => {
  try {
    await stopAll(app, sandbox);
  } finally {
    rmSync(dataHome, { recursive: true, force: true });
  }
}, { timeout: STOP_LIMIT_MS + 10000 });

const sessionsFolder = () => join(dataHome, 'com.quillorybenefits.app', 'form-sessions');

// The account's kept session, once it holds the sandbox's claim cookie.
function keptClaimCookie() {
  for (const name of readdirSync(sessionsFolder())) {
    const kept = JSON.parse(readFileSync(join(sessionsFolder(), name), 'utf8'));
    const cookie = kept.cookies.find((c) => c.name === 'sandbox_claim');
    if (cookie) return { name, cookie };
  }
  return null;
}

/** Opens the account's window `form` at `path` of the sandbox and switches to it once it shows that page. */
async function openForm(driver, path) {
  await switchToWindow(driver, 'main');
  assert.deepEqual(await invoke(driver, 'open_form', { url: sandbox.origin + path, initScript: '', account: ACCOUNT }), { ok: null });
  await switchToWindow(driver, 'form');
  await waitFor(async () => new URL(await driver.getCurrentUrl()).pathname === path && (await driver.executeScript('return document.readyState')) === 'complete', 30000, `the form window at ${path}`);
}

const heading = (driver) => driver.findElement(By.css('h1')).getText();

/** Ends the app as `how` says, then starts it again on the same data folder. */
async function restart(how) {
  await (how === 'kill' ? app.kill() : app.quit());
  // An app that quits removes its socket; a killed one leaves it behind, which must not stop the start.
  assert.equal(existsSync(join(dataHome, 'com.quillorybenefits.app', 'running.socket')), how === 'kill', `the socket after a ${how}`);
  app = await startApp({ dataHome });
}

/** The account's window in the app started again shows the claim's pages: the gate's cookie came back. */
async function carriesOnTheClaim(before) {
  const { driver } = app;
  await openForm(driver, FIRST_PAGE);
  assert.notEqual(await heading(driver), 'You need a sandbox access key', 'the form window opened without its session');
  const after = await sandbox.claim();
  assert.equal(after.created, before.created, 'the same claim carries on');
  assert.equal(after.gate.accepted, 1, 'the gate was passed once: no second claim was begun');
}

test('the form window carries on the same claim after an ordinary quit, and after a kill, and a start', { timeout: 3 * TEST_LIMIT_MS }, async () => {
  await within(
    (async () => {
      // The account's window passes the gate as the app's gate script does, then shows the claim's first page.
      await openForm(app.driver, '/sandbox-access');
      const passed = await app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         fetch('/sandbox-access', { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
           body: 'key=' + encodeURIComponent(arguments[0]) }).then((r) => done(r.status), (e) => done(String(e)));`,
        sandbox.accessKey,
      );
      assert.equal(passed, 204);
      await openForm(app.driver, FIRST_PAGE);
      assert.notEqual(await heading(app.driver), 'You need a sandbox access key');
      const claim = await sandbox.claim();
      assert.equal(claim.gate.accepted, 1);

      // Kept on this computer, readable by the user alone, under a name that is not the account's key.
      const kept = await waitFor(keptClaimCookie, 30000, 'the kept session holding the claim cookie');
      assert.equal(kept.cookie.httpOnly, true);
      assert.ok(!kept.name.includes(ACCOUNT));
      assert.equal(statSync(sessionsFolder()).mode & 0o777, 0o700);
      assert.equal(statSync(join(sessionsFolder(), kept.name)).mode & 0o777, 0o600);

      await restart('quit');
      await carriesOnTheClaim(claim);
      await restart('kill');
      await carriesOnTheClaim(claim);
    })(),
    3 * TEST_LIMIT_MS - 10000,
    'the claim carried on across a quit and a kill',
  );
});

test('a second copy on the same data folder ends and brings the running copy to the front', { timeout: TEST_LIMIT_MS }, async () => {
  await within(
    (async () => {
      const { driver } = app;
      const before = await sandbox.claim();
      await openForm(driver, FIRST_PAGE);
      const main = await switchToWindow(driver, 'main');
      const hasFocus = () => driver.executeScript('return document.hasFocus()');
      // The form window is in front.
      await switchToWindow(driver, 'form');
      await driver.executeScript('window.focus()');
      await driver.switchTo().window(main);
      await waitFor(async () => !(await hasFocus()), 10000, 'the window main behind the form window');

      const second = await runAppToEnd({ dataHome });
      assert.deepEqual({ code: second.code, stdout: second.stdout }, { code: 0, stdout: '' }, second.stderr);
      await waitFor(hasFocus, 10000, 'the window main in front');
      const log = readFileSync(join(dataHome, 'com.quillorybenefits.app', 'logs', 'Quillory.log'), 'utf8');
      assert.match(log, /the app was started again: its window is brought to the front/);
      const afterwards = await sandbox.claim();
      assert.equal(afterwards.created, before.created);
      assert.equal(afterwards.gate.accepted, before.gate.accepted, 'no claim was begun');
    })(),
    TEST_LIMIT_MS - 10000,
    'a second copy',
  );
});
