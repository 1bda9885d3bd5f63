// Faults of the network between the real app and the services it talks to, on a claimant's answers:
// the back end down when the claimant signs in and when the run reports the form filled in; and a
// connection reset, a gateway's 502 and 503, before the form saw the answer or after, on pages the run
// answers and on the claimant's own pages. The run tells each fault as what it is, loads a failed page
// of its own again (never sending an answer twice, never going back to the start), keeps what the
// claimant typed, and ends at the declaration with one claim on the sandbox, equal to the claimant's
// answers; the "filled" report arrives once the back end is back.
//
// The sandbox and the stand-in run behind fault proxies on the ports the app knows (4100 and 4000), so
// run this inside a network namespace of your own (scripts/own-net.sh).
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { START_LIMIT_MS, STOP_LIMIT_MS, button, byText, signIn, startApp, stopAll, switchToWindow, visible, waitFor } from '../lib/app.js';
import { answerInForm, driveRun } from '../lib/claim-run.js';
import {
  claimantAnswers,
  expectOneClaimAsTheClaimantHasIt,
  PASSWORD,
  PHONE,
  PHONE_KEY,
  reportsOf,
  signInToHome,
  startRunWithFaults,
  startServices,
  wrongWords,
} from '../lib/fault-run.js';

const RUN_LIMIT_MS = 480000;
const UNREACHABLE =
  'Quillory can’t connect just now. Check this computer is connected to the internet, then try again. If it keeps happening, call us free on 0800 048 7714.';
const CUT = 'the connection was cut off before it answered';

let services;
let app;

before(async () => {
  services = await startServices({ accessKey: `e2e-${randomBytes(12).toString('hex')}` });
  app = await startApp();
}, { timeout: START_LIMIT_MS });
after(() => stopAll(app, services), { timeout: STOP_LIMIT_MS + 10000 });

test('the back end down when the claimant signs in: the screen says so in plain words, with what to do', { timeout: 120000 }, async () => {
  const { driver } = app;
  await switchToWindow(driver, 'main');
  await services.backEnd.down();
  await signIn(driver, PHONE, PASSWORD);
  await visible(driver, byText('*', UNREACHABLE), 'the plain words for a back end out of reach');
  await services.backEnd.up();
  await signInToHome(driver, { again: true });
});

// The faults, each on the next answer of one page: the run's own pages (whose answers it never sends
// again but reads afresh by a GET), and the claimant's own (which keep what they typed).
const FAULTS = [
  { method: 'POST', path: '/eligibility/what-is-your-postcode', fault: 'reset', when: 'before' },
  { method: 'POST', path: '/eligibility/currently-getting-pip-or-dla', fault: 'reset', when: 'after' },
  { method: 'POST', path: '/registration/personal-details-name', fault: 502, when: 'after' },
  { method: 'POST', path: /^\/health-information\/add-condition\/[^/]+\/about-condition$/, fault: 503, when: 'before' },
  { method: 'POST', path: '/registration/personal-details-contact-details', fault: 'reset', when: 'before' },
  { method: 'POST', path: '/registration/personal-details-date-of-birth', fault: 502, when: 'after' },
];

// In the form window: the boxes and questions of the page that hold nothing (the claimant answered
// every one of them before pressing the button).
const EMPTIED_SCRIPT = `
  const main = document.querySelector('main');
  const shown = (el) => el.offsetParent !== null;
  const boxes = [...main.querySelectorAll('input, textarea')].filter(shown)
    .filter((i) => !['radio', 'checkbox', 'hidden', 'submit', 'file', 'button'].includes(i.type) && i.value === '');
  const radios = [...main.querySelectorAll('input[type="radio"]')].filter(shown);
  const unanswered = [...new Set(radios.map((r) => r.name))].filter((n) => !radios.some((r) => r.name === n && r.checked));
  return [...boxes.map((b) => b.name), ...unanswered];`;

test('resets, 502s and 503s on the answers of a run, and the back end down when the form is filled in', { timeout: RUN_LIMIT_MS + 60000 }, async () => {
  const { driver } = app;
  const { form, backEnd, brix, sandbox } = services;
  await switchToWindow(driver, 'main');
  // Signed in by the test before, unless it failed on the way (or did not run).
  const signInShown = () => driver.findElements(By.css('input[aria-label="Password"]')).then((found) => found.length > 0);
  const homeShown = () => driver.findElements(By.css('[data-part="pip-tile"]')).then((found) => found.length > 0);
  await waitFor(async () => (await signInShown()) || (await homeShown()), 30000, 'the sign-in or home screen');
  if (await signInShown()) {
    await backEnd.up();
    await signInToHome(driver);
  }
  await driver.executeScript(`localStorage.setItem("pip_no_evidence:${PHONE_KEY}", "true")`);
  await startRunWithFaults(driver, form, FAULTS);
  // Once the run has the answers, the back end goes down for the rest of the run.
  await waitFor(async () => (await driver.executeScript('return window.__statusLines')).some((l) => l.startsWith('[PIP] ')), 60000, 'the run under way');
  await backEnd.down();

  // The claimant's own page whose answer did not get through is theirs as they left it: they press
  // its button again.
  const again = [];
  const onPausedAgain = async (d, state) => {
    if (!/Nothing on your page was lost|Your page is back as you left it/.test(state.status)) return false;
    again.push(new URL(state.url).pathname);
    await switchToWindow(d, 'form');
    assert.deepEqual(await d.executeScript(EMPTIED_SCRIPT), [], `what the claimant typed on ${state.url}`);
    await switchToWindow(d, 'main');
    await answerInForm(d, `${state.looks} again`, {});
    return true;
  };
  await driveRun(driver, { choices: {}, stallMs: 90000, onPausedAgain });
  await visible(driver, button('Go to the declaration'), 'the declaration offered', 30000);

  const fired = (f) => form.fired.some((x) => x.fault === f.fault && x.when === f.when && (f.path instanceof RegExp ? f.path.test(x.path) : f.path === x.path));
  assert.deepEqual(FAULTS.filter((f) => !fired(f)), [], `faults that never fired: ${JSON.stringify(form.fired)}`);
  assert.deepEqual(again.sort(), ['/registration/personal-details-contact-details', '/registration/personal-details-date-of-birth']);
  const lines = await driver.executeScript('return window.__statusLines');
  assert.deepEqual(await wrongWords(driver), [], 'words that are not what happened');
  for (const said of [
    `The form couldn’t be reached: ${CUT}. Trying again in 5 seconds (try 1 of 3)`,
    `The form couldn’t be reached: ${CUT}. Nothing on your page was lost: press its button again when you’re ready — filling carries on after`,
    'The form’s service had a problem (error 502) and may not have your answers from this page. Your page is back as you left it: press its button again — filling carries on after',
  ]) {
    assert.ok(lines.includes(said), `the run said "${said}":\n${lines.join('\n')}`);
  }
  assert.ok(lines.some((l) => /^\[PIP\] The form's service answered with an error \(503\) on "add-condition\/<id>\/about-condition"/.test(l)), lines.join('\n'));
  // The form was never begun again: its first question was answered once.
  const claim = await sandbox.claim();
  assert.equal(claim.posts.filter((p) => p.path === '/eligibility/what-do-you-want-to-do' && p.outcome === 'accepted').length, 1, 'the first question answered once');

  // The form is filled in while the back end is down: the report waits, and arrives once it is back.
  assert.equal((await reportsOf(brix)).filled.length, 0);
  await backEnd.up();
  await waitFor(async () => (await reportsOf(brix)).filled.length === 1, 90000, 'the "filled" report once the back end is back');

  await expectOneClaimAsTheClaimantHasIt(sandbox, { answers: claimantAnswers(), choices: {} });
  assert.equal((await reportsOf(brix)).filled.length, 1, 'one "filled" report');
});
