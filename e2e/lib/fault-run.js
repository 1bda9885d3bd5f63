// What the full-app tests with faults of the network share: the sandbox and the stand-in back end,
// each behind a fault proxy on the port the app knows them by; a record of every status line the form
// screen showed; and the last word of each test, every claim the sandbox holds against what the
// claimant has.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';

import { choicesNotRecorded } from '../../devstack/claim-service/test-support/claimant.mjs';
import { sha256 } from '../../devstack/claim-service/test-support/evidence-files.mjs';
import { startSandbox } from '../../devstack/claim-service/test-support/index.mjs';
import { REPO, button, press, signIn, startBrix, stopAll, waitFor } from './app.js';
import { compareRecordedClaim } from './claim-compare.js';
import { FILE_DIALOG_SCRIPT, LISTEN_SCRIPT } from './claim-run.js';
import { startFaultProxy } from './fault-proxy.js';

const require = createRequire(import.meta.url);
const { answersFixture } = require(join(REPO, 'devstack', 'brix', 'dist', 'fixtures.js'));

// The demo claimant the stand-in seeds (devstack/brix/README.md), whose answers are ready.
export const PHONE = '07700 900417';
export const PHONE_KEY = '07700900417';
export const PASSWORD = 'quillory-demo-claimant';

/**
 * The sandbox on 4101 behind a proxy on 4100 (the form's origin, the only port besides 80 whose pages
 * may post to the app), and the stand-in on 4001 behind a proxy on 4000 (the back end the app is built
 * for), with the claimant's answers ready. Gives {sandbox, form, brix, backEnd, stop()}: `form` and
 * `backEnd` are the proxies. Whatever fails on the way, what was started is stopped.
 */
export async function startServices({ accessKey }) {
  const started = [];
  const keep = (handle) => (started.push(handle), handle);
  try {
    const sandbox = keep(await startSandbox({ port: 4101, accessKey }));
    const form = keep(await startFaultProxy({ port: 4100, target: sandbox.origin }));
    const brix = keep(await startBrix({ port: 4001, args: ['--form-origin', form.origin, '--form-access-key', accessKey] }));
    const backEnd = keep(await startFaultProxy({ port: 4000, target: brix.api }));
    const res = await fetch(`${brix.control}/__standin/accounts/${PHONE_KEY}/claim`, {
      method: 'PATCH',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ stage: 'ready', answers: 'complete' }),
    });
    assert.equal(res.status, 200, await res.text());
    return { sandbox, form, brix, backEnd, stop: () => stopAll(...started.reverse()) };
  } catch (e) {
    await stopAll(...started.reverse()).catch(() => undefined);
    throw new Error(`the fault tests need 127.0.0.1:4000, 4001, 4100 and 4101 (run inside "unshare -n"): ${e.message}`);
  }
}

/** The reports the stand-in holds for the claimant: {filled, submitted, …}. */
export async function reportsOf(brix) {
  const res = await fetch(`${brix.control}/__standin/reports?phone=${PHONE_KEY}`);
  return (await res.json()).reports[PHONE_KEY] ?? { filled: [], submitted: [] };
}

// In `main`: every status line the form screen shows, in order, kept in the page from now on.
export const STATUS_LOG_SCRIPT = `
  const seen = (window.__statusLines = window.__statusLines || []);
  const note = () => {
    const line = (document.querySelector('[data-testid="run-status"]')?.textContent || '').replace(/\\s+/g, ' ').trim();
    if (line && seen[seen.length - 1] !== line) seen.push(line);
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  note();
  return true;`;

/** Words that only come from taking trouble in the network for a page of the form, or for a success. */
export const WRONG_WORDS = [
  /showing another page/,
  /Nothing on the page matches/,
  /the page has no "/,
  /part-way through adding/,
  /already went up without showing/,
  /Can't reach BRIX/,
  /evidence store request failed/,
  /[Ss]tarting again|from the start/,
];

/** The status lines the form screen showed that say what the fault was not. */
export async function wrongWords(driver) {
  const lines = await driver.executeScript('return window.__statusLines || []');
  return lines.filter((line) => WRONG_WORDS.some((w) => w.test(line)));
}

/** The claimant's answers as the run fills them, with the evidence they added. */
export function claimantAnswers(files = []) {
  const answers = answersFixture('complete');
  answers.supporting_evidence = { upload_now: files.length > 0, files: files.map((f) => f.name) };
  return answers;
}

/**
 * The last word of a test: the sandbox holds one claim, equal field by field to the claimant's answers
 * (and the choices they made on their own pages), with each evidence file once, by SHA-256.
 */
export async function expectOneClaimAsTheClaimantHasIt(sandbox, { answers, files = [], choices = {} }) {
  const claims = await sandbox.claims();
  assert.equal(claims.length, 1, `the sandbox holds ${claims.length} claims for one claimant`);
  const [claim] = claims;
  const { checked, differences } = await compareRecordedClaim(claim, answers);
  assert.deepEqual(differences, [], `the form differs from what the claimant has:\n${differences.join('\n')}`);
  assert.ok(checked > 50, `only ${checked} fields compared`);
  assert.deepEqual(choicesNotRecorded(claim.answers, choices), [], "the claimant's own choices recorded");
  const byName = (a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0);
  assert.deepEqual(
    claim.uploads.map((u) => [u.name, u.sha256]).sort(byName),
    files.map((f) => [f.name, sha256(f.bytes)]).sort(byName),
    'the files on the form',
  );
}

const EVIDENCE_ITEM = '[data-item="evidence"]';

/** On the call step in `main`: picks `files` ({name, type, bytes}) with the evidence item's add button. */
export async function pickEvidence(driver, files) {
  await driver.executeScript(FILE_DIALOG_SCRIPT, files.map((f) => ({ name: f.name, type: f.type, base64: f.bytes.toString('base64') })));
  await waitFor(
    () => driver.executeScript(`const b = [...document.querySelectorAll('${EVIDENCE_ITEM} button, ${EVIDENCE_ITEM} [role="button"]')]
      .find((el) => /^Add (a|another) file$/.test(el.textContent.trim()));
      if (!b) return false; b.click(); return true;`),
    20000,
    'the evidence item’s add button',
  );
}

/** What the call step's evidence item shows: the files listed and its whole text. */
export async function evidenceShown(driver) {
  return driver.executeScript(`const item = document.querySelector('${EVIDENCE_ITEM}');
    return { files: [...item.querySelectorAll('[data-part="file"]')].map((el) => el.textContent), text: item.innerText.replace(/\\s+/g, ' ') };`);
}

/**
 * In `main`, on the sign-in screen: signs the claimant in (`again`: presses the button once more, the
 * details still typed) and goes past the tour to the home screen.
 */
export async function signInToHome(driver, { again = false } = {}) {
  if (again) await press(driver, button('Sign in'), 'the sign-in button again');
  else await signIn(driver, PHONE, PASSWORD);
  await press(driver, button('Skip'), 'the tour’s skip button');
  await waitFor(async () => /^quillory:\/\/localhost\/$/.test(await driver.getCurrentUrl()), 15000, 'the home screen');
}

/** In `main`: opens the form screen, hears the run from then on, arms `faults` on `proxy` and starts filling. */
export async function startRunWithFaults(driver, proxy, faults) {
  await driver.get('quillory://localhost/pip-form');
  await press(driver, button('Begin your review'), 'the review cover');
  assert.equal(await driver.executeAsyncScript(LISTEN_SCRIPT), true);
  assert.equal(await driver.executeScript(STATUS_LOG_SCRIPT), true);
  for (const fault of faults) proxy.arm(fault);
  await press(driver, button('Start filling my form'), 'the start button');
}
