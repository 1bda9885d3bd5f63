// A claimant starts filling through the real shell: the form screen in the window `main` opens the
// sandbox in the window `form`, the run moves the progress in `main`, and the claimant stops it.
// The form window's pages may post page messages only from port 4100, so the sandbox must have
// 127.0.0.1:4100 and the stand-in back end 4000: run this inside a network namespace of your own,
//   unshare -n bash -c 'ip link set lo up && xvfb-run -a npm test'
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startSandbox } from '../../devstack/claim-service/test-support/index.mjs';
import {
  START_LIMIT_MS,
  STOP_LIMIT_MS,
  TEST_LIMIT_MS,
  button,
  byText,
  controlBrix,
  press,
  signInAndStartRun,
  startApp,
  startBrix,
  stopAll,
  switchToWindow,
  visible,
  waitFor,
} from '../lib/app.js';

// A demo claimant that the stand-in seeds at start (devstack/brix/README.md).
const PHONE = '07700 900417';
const PHONE_KEY = '07700900417';
const PASSWORD = 'quillory-demo-claimant';

let brix;
let sandbox;
let app;

const control = (method, path, body) => controlBrix(brix, method, path, body);

before(async () => {
  try {
    sandbox = await startSandbox({ port: 4100 });
  } catch (e) {
    throw new Error(`the sandbox needs 127.0.0.1:4100 (run inside "unshare -n"): ${e.message}`);
  }
  brix = await startBrix({ port: 4000 });
  // The demo claimant's answers are ready and the account fills in this sandbox.
  await control('PATCH', `/__standin/accounts/${PHONE_KEY}`, { pipForm: { origin: sandbox.origin, accessKey: sandbox.accessKey } });
  await control('PATCH', `/__standin/accounts/${PHONE_KEY}/claim`, { stage: 'ready', answers: 'complete' });
  app = await startApp();
}, { timeout: START_LIMIT_MS });
// Each is ended whatever happened to the others.
after(() => stopAll(app, brix, sandbox), { timeout: STOP_LIMIT_MS + 10000 });

const stripText = (driver) => driver.executeScript('return document.querySelector("[data-testid=progress-strip]")?.textContent ?? ""');

test('sign in, open the form screen, start a run in the form window, see it move, stop it', { timeout: TEST_LIMIT_MS }, async () => {
  const { driver } = app;
  await signInAndStartRun(driver, { phone: PHONE, key: PHONE_KEY, password: PASSWORD });

  // The run drives the sandbox in the window `form`: it passes the gate and leaves the start page.
  await switchToWindow(driver, 'form');
  await waitFor(
    async () => {
      const url = new URL(await driver.getCurrentUrl());
      return url.origin === sandbox.origin && url.pathname.startsWith('/eligibility/') && url.pathname !== '/eligibility/check-if-eligible';
    },
    30000,
    'the run moving past the start page',
  );

  // In `main` the run shows: the stop button, and a status line the engine wrote.
  await switchToWindow(driver, 'main');
  await visible(driver, button('Stop filling my form'), 'the stop button', 20000);
  await waitFor(async () => /^\[(PIP|PAUSE)\] /.test(await driver.executeScript('return document.querySelector("[data-testid=run-status]")?.textContent ?? ""')), 20000, 'an engine status line');
  assert.match(await stripText(driver), /Marlo is typing your answers|The form needs you/);

  await press(driver, button('Stop filling my form'), 'the stop button');
  await visible(driver, byText('*', 'Stopped'), 'the stopped status');
  await visible(driver, button('Start filling my form'), 'the start button again');
  assert.match(await stripText(driver), /^Read each section as Marlo fills it in$/);

  // The sandbox saw the gate passed once with the right key, and pages of the claim posted.
  const claim = await sandbox.claim();
  assert.deepEqual(claim.gate, { accepted: 1, refused: 0 });
  assert.ok(claim.posts.some((p) => p.outcome === 'accepted'), 'the run answered a page');
});

test('a start while the form window is still on the sandbox gate: the run takes the window on to the form', { timeout: TEST_LIMIT_MS }, async () => {
  const { driver } = app;
  await switchToWindow(driver, 'main');
  // The gate's first answer fails, before any run can hear of it: the window stays on the gate page,
  // at the very address a start sends it to.
  await sandbox.faults({ serviceError: { path: '/sandbox-access', method: 'POST', count: 1 } });
  const accepted = (await sandbox.claim()).gate.accepted;
  await driver.get('quillory://localhost/pip-form');
  await press(driver, button('Begin your review'), 'the review cover');
  await waitFor(
    async () => (await sandbox.faults({})).serviceErrors.every((f) => f.path !== '/sandbox-access' || f.remaining === 0),
    30000,
    'the gate refusing its first request',
  );
  await switchToWindow(driver, 'form');
  assert.equal(new URL(await driver.getCurrentUrl()).pathname, '/sandbox-access');

  await switchToWindow(driver, 'main');
  await press(driver, button('Start filling my form'), 'the start button');
  await switchToWindow(driver, 'form');
  await waitFor(async () => new URL(await driver.getCurrentUrl()).pathname.startsWith('/eligibility/'), 60000, 'the run passing the gate');
  assert.equal((await sandbox.claim()).gate.accepted, accepted + 1);
  await switchToWindow(driver, 'main');
  await press(driver, button('Stop filling my form'), 'the stop button');
});
