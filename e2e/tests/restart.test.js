// The form window's session outlives the app, and one copy runs per data folder, through the real
// app. An account's window `form` passes the sandbox's gate itself (its claim cookie is HttpOnly); after
// an ordinary quit (its windows closed as their user closes them) a start on the same data folder opens
// that account's window on the same claim, with no second pass of the gate (where the sandbox begins a
// claim). A signed-in claimant's run fills the sandbox; the app's whole process group is killed during
// the run, as a power cut ends it; a start on the same data folder opens the claimant's window on the
// run's claim, again with no second pass of the gate. A second copy started while one runs ends at once
// with status 0 and brings the running copy's window to the front; no claim is begun.
//
// Ports 4000 and 4100 are fixed (the stand-in's and the sandbox's): run this inside a network namespace
// of your own, as the other full-app tests.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { startSandbox } from '../../devstack/claim-service/test-support/index.mjs';
import {
  START_LIMIT_MS,
  STOP_LIMIT_MS,
  TEST_LIMIT_MS,
  button,
  controlBrix,
  invoke,
  runAppToEnd,
  signInAndStartRun,
  startApp,
  startBrix,
  stopAll,
  switchToWindow,
  visible,
  waitFor,
  within,
} from '../lib/app.js';

// An account that only the form window knows (its window is opened directly), and the demo claimant
// that the stand-in seeds, whose run opens theirs.
const ACCOUNT = '07700900999';
const CLAIMANT = { phone: '07700 900417', key: '07700900417', password: 'quillory-demo-claimant' };
const FIRST_PAGE = '/eligibility/check-if-eligible';

let sandbox;
let brix;
let app;
let dataHome;

before(async () => {
  try {
    sandbox = await startSandbox({ port: 4100 });
  } catch (e) {
    throw new Error(`the sandbox needs 127.0.0.1:4100 (run inside "unshare -n"): ${e.message}`);
  }
  brix = await startBrix({ port: 4000 });
  await controlBrix(brix, 'PATCH', `/__standin/accounts/${CLAIMANT.key}`, { pipForm: { origin: sandbox.origin, accessKey: sandbox.accessKey } });
  await controlBrix(brix, 'PATCH', `/__standin/accounts/${CLAIMANT.key}/claim`, { stage: 'ready', answers: 'complete' });
  app = await startApp();
  dataHome = app.dataHome;
}, { timeout: START_LIMIT_MS });

after(async () => {
  try {
    await stopAll(app, brix, sandbox);
  } finally {
    rmSync(dataHome, { recursive: true, force: true });
  }
}, { timeout: STOP_LIMIT_MS + 10000 });

const sessionsFolder = () => join(dataHome, 'com.quillorybenefits.app', 'form-sessions');

// An account's kept session: a file named by the SHA-256 of its key; its sandbox claim cookie, if any.
const sessionFile = (account) => join(sessionsFolder(), `${createHash('sha256').update(account).digest('hex')}.json`);
function keptClaimCookie(account) {
  try {
    return JSON.parse(readFileSync(sessionFile(account), 'utf8')).cookies.find((c) => c.name === 'sandbox_claim') ?? null;
  } catch {
    return null;
  }
}

/** Opens the account's window `form` at `path` of the sandbox and switches to it once it shows that page. */
async function openForm(driver, path, account = ACCOUNT) {
  await switchToWindow(driver, 'main');
  assert.deepEqual(await invoke(driver, 'open_form', { url: sandbox.origin + path, initScript: '', account }), { ok: null });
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
async function carriesOnTheClaim(before, account) {
  const { driver } = app;
  await openForm(driver, FIRST_PAGE, account);
  assert.notEqual(await heading(driver), 'You need a sandbox access key', 'the form window opened without its session');
  const after = await sandbox.claim();
  assert.equal(after.created, before.created, 'the same claim carries on');
  assert.equal(after.gate.accepted, before.gate.accepted, 'the gate was not passed again: no second claim was begun');
}

test('the form window carries on the same claim after an ordinary quit and a start', { timeout: 2 * TEST_LIMIT_MS }, async () => {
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

      // Kept on this computer, readable by the user alone, under a digest of the account's key.
      const kept = await waitFor(() => keptClaimCookie(ACCOUNT), 30000, 'the kept session holding the claim cookie');
      assert.equal(kept.httpOnly, true);
      assert.equal(statSync(sessionsFolder()).mode & 0o777, 0o700);
      assert.equal(statSync(sessionFile(ACCOUNT)).mode & 0o777, 0o600);

      await restart('quit');
      await carriesOnTheClaim(claim, ACCOUNT);
    })(),
    2 * TEST_LIMIT_MS - 10000,
    'the claim carried on across a quit',
  );
});

test('a kill of the app during a run, then a start: the claimant’s window carries on the run’s claim', { timeout: 2 * TEST_LIMIT_MS }, async () => {
  await within(
    (async () => {
      const { driver } = app;
      const earlier = await sandbox.claim();
      await signInAndStartRun(driver, CLAIMANT);

      // The run passes the gate (a claim of its own) and answers a page; the kill comes while it runs.
      const running = await waitFor(async () => {
        const claim = await sandbox.claim();
        return claim.created !== earlier.created && claim.posts.some((p) => p.outcome === 'accepted') ? claim : null;
      }, 60000, 'the run answering a page of its claim');
      await waitFor(() => keptClaimCookie(CLAIMANT.key), 30000, 'the run’s session kept');
      await switchToWindow(driver, 'main');
      await visible(driver, button('Stop filling my form'), 'the stop button of the running run');
      await restart('kill');
      await carriesOnTheClaim(running, CLAIMANT.key);
    })(),
    2 * TEST_LIMIT_MS - 10000,
    'the claim carried on across a kill',
  );
});

test('a second copy on the same data folder ends and brings the running copy to the front', { timeout: TEST_LIMIT_MS }, async () => {
  await within(
    (async () => {
      const { driver } = app;
      await openForm(driver, FIRST_PAGE);
      const before = await sandbox.claim();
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
