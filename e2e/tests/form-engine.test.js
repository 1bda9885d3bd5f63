// The real executable with the claim-service sandbox in the window `form`: the gate script passes the
// sandbox's gate, and a look of the page after it comes back to the window `main` as a page message.
// The form window's pages may post page messages only from port 4100 (or 80), so the sandbox must have
// 127.0.0.1:4100: run this inside a network namespace of your own, for example
//   unshare -n bash -c 'ip link set lo up && xvfb-run -a npm test'
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startSandbox } from '../../devstack/claim-service/test-support/index.mjs';
import { START_LIMIT_MS, STOP_LIMIT_MS, TEST_LIMIT_MS, invoke, startApp, stopAll, switchToWindow, waitFor } from '../lib/app.js';
import { engineScripts } from '../lib/engine-scripts.js';

const PORT = 4100;
let app;
let sandbox;
let scripts;

before(async () => {
  scripts = engineScripts();
  try {
    sandbox = await startSandbox({ port: PORT });
  } catch (e) {
    throw new Error(`the sandbox needs 127.0.0.1:${PORT} (run inside "unshare -n"): ${e.message}`);
  }
  app = await startApp();
}, { timeout: START_LIMIT_MS });

// Each is ended whatever happened to the other.
after(() => stopAll(app, sandbox), { timeout: STOP_LIMIT_MS + 10000 });

// What the window `main` has heard from the shell since it started listening.
const heard = (driver) => driver.executeScript('return window.__heard || []');

test('the form window passes the sandbox gate and its look reaches the window main', { timeout: TEST_LIMIT_MS }, async () => {
  const { driver } = app;
  const origin = sandbox.origin;
  assert.equal(origin, `http://127.0.0.1:${PORT}`);
  await switchToWindow(driver, 'main');
  await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.__heard = [];
    Promise.all([
      window.__QUILLORY__.listen('form-load', (e) => window.__heard.push({ load: e.payload })),
      window.__QUILLORY__.listen('form-message', (e) => window.__heard.push({ message: e.payload })),
    ]).then(() => done(true), (e) => done(String(e)));`);

  const start = `${origin}/sandbox-access#/eligibility/check-if-eligible`;
  assert.deepEqual(await invoke(driver, 'open_form', { url: start, initScript: scripts.FORM_PAGE_INIT_SCRIPT, account: '07700900417' }), { ok: null });
  const loaded = (path) => async () => (await heard(driver)).some((h) => h.load?.finished && new URL(h.load.url).pathname === path);
  await waitFor(loaded('/sandbox-access'), 15000, 'the gate page');

  // As the form view does after a completed load: the gate script, then the tidy script.
  const gate = scripts.accessGate(sandbox.accessKey, origin);
  assert.deepEqual(await invoke(driver, 'inject_form', { script: `${gate}\n${scripts.TIDY_PAGE}` }), { ok: null });
  await waitFor(loaded('/eligibility/check-if-eligible'), 15000, 'the page after the gate');

  // The same after this load (the gate script does nothing off the gate page), then the run's look.
  assert.deepEqual(await invoke(driver, 'inject_form', { script: `${gate}\n${scripts.TIDY_PAGE}` }), { ok: null });
  assert.deepEqual(await invoke(driver, 'inject_form', { script: scripts.LOOK }), { ok: null });
  const message = await waitFor(async () => (await heard(driver)).find((h) => h.message !== undefined)?.message, 15000, 'a look');
  const posted = JSON.parse(message);
  assert.equal(posted.type, 'look');
  // Which look of which document it is: the token the shell's bridge made for the page, and the look's number there.
  const { handle, ...look } = posted.look;
  assert.match(handle.document, /^[0-9a-f]{32}$/);
  assert.equal(handle.look, 1);
  assert.deepEqual(look, {
    url: `${origin}/eligibility/check-if-eligible`,
    title: 'Check if you can claim PIP online – PIP claim (sandbox) – GOV.UK',
    error: null,
    taskRows: [],
    summaryListNames: [],
    bulletListNames: [],
    dropdowns: {},
    tickboxes: [],
    summaryRows: [],
    controls: {},
  });

  // The key went to the sandbox's gate once, and the page after it is tidied.
  const claim = await sandbox.claim();
  assert.deepEqual(claim.gate, { accepted: 1, refused: 0 });
  await switchToWindow(driver, 'form');
  assert.equal(await driver.executeScript("return getComputedStyle(document.querySelector('.govuk-header')).display"), 'none');
  await switchToWindow(driver, 'main');
  assert.deepEqual(await invoke(driver, 'close_form'), { ok: null });
});
