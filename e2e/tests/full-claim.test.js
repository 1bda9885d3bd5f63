// A whole claim through the real executable: a demo claimant signs in, registers with the DWP (the
// claim line handed to the desktop's address handler) and prepares and asks for the call in the
// window `main`, adding several evidence files; the call's answers arrive (every loop stretched); the
// form screen starts a run that fills the claim-service sandbox in the window `form`; wherever the run
// pauses for the claimant, the test answers the page there as a person would, on a road other than
// the shortest (someone helping with the claim), and once a page script fails there; the declaration
// is signed in `main`, the claimant submits the form in `form`, and `main` shows the submitted screen.
// Then the run must have paused on that road's claimant pages only, the sandbox's record must equal
// the answer object field by field and hold each evidence file once with its bytes, the stand-in back
// end must hold one "filled" and one "submitted" report, and the app's log must hold no answer value
// (the failed script's included) and no access key.
//
// The form window's pages may post page messages only from port 4100, and the front end of the test
// build calls the back end on port 4000, so both ports are fixed: run this inside a network namespace
// of your own, for example
//   unshare -n bash -c 'ip link set lo up && xvfb-run -a npm test'
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { chmodSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { choicesNotRecorded, CLAIMANT_PAGES, ROADS } from '../../devstack/claim-service/test-support/claimant.mjs';
import { CLOSE_NAMED_EVIDENCE, sha256 } from '../../devstack/claim-service/test-support/evidence-files.mjs';
import { startSandbox } from '../../devstack/claim-service/test-support/index.mjs';
import { REPO, START_LIMIT_MS, STOP_LIMIT_MS, invoke, startApp, startBrix, stopAll, switchToWindow, waitFor, within } from '../lib/app.js';
import { compareRecordedClaim } from '../lib/claim-compare.js';
import { answerInForm, driveRun, FILE_DIALOG_SCRIPT, LISTEN_SCRIPT } from '../lib/claim-run.js';
import { engineScripts } from '../lib/engine-scripts.js';

// The demo claimant the stand-in seeds (devstack/brix/README.md).
const PHONE = '07700 900417';
const PHONE_KEY = '07700900417';
const PASSWORD = 'quillory-demo-claimant';
const FULL_NAME = 'Rowena Fairweather';

const SANDBOX_PORT = 4100;
const BRIX_PORT = 4000;
// The whole claim, the run included; a run that stops moving fails sooner (below).
const CLAIM_LIMIT_MS = 480000;
const STALL_MS = 60000;

const require = createRequire(import.meta.url);
const { answersFixture, LOOPS_EVIDENCE_NAMES } = require(join(REPO, 'devstack', 'brix', 'dist', 'fixtures.js'));

// The claimant's answers as the call leaves them: the stand-in's answers with every loop stretched
// (four professionals, four conditions, one named only by its condition_name, a text over the form's
// cut), given whole.
const ANSWERS = answersFixture('loops');
// The claimant's road through the pages only they answer: someone helps them with the claim.
const ROAD = ROADS.helper;
// The evidence files the claimant adds, named as the answers name them: alike but for letter case or
// spacing, and one whose name begins with another's. Each has bytes of its own.
const EVIDENCE = CLOSE_NAMED_EVIDENCE;
assert.deepEqual(EVIDENCE.map((f) => f.name), LOOPS_EVIDENCE_NAMES);
// One key for the sandbox's gate and the stand-in's form target, new for each run of the test.
const ACCESS_KEY = `e2e-${randomBytes(12).toString('hex')}`;

let sandbox;
let brix;
let app;
// The desktop's address handler, played by a script that records each address it is given.
let openerDir;
const opened = () => {
  try {
    return readFileSync(join(openerDir, 'opened.txt'), 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

before(async () => {
  try {
    sandbox = await startSandbox({ port: SANDBOX_PORT, accessKey: ACCESS_KEY });
  } catch (e) {
    throw new Error(`the sandbox needs 127.0.0.1:${SANDBOX_PORT} (run inside "unshare -n"): ${e.message}`);
  }
  brix = await startBrix({ port: BRIX_PORT, args: ['--form-origin', sandbox.origin, '--form-access-key', ACCESS_KEY] });
  openerDir = mkdtempSync(join(tmpdir(), 'quillory-opener-'));
  const opener = join(openerDir, 'opener.sh');
  writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openerDir}/opened.txt'\n`);
  chmodSync(opener, 0o755);
  app = await startApp({ env: { QUILLORY_ADDRESS_OPENER: opener } });
}, { timeout: START_LIMIT_MS });

after(async () => {
  try {
    await stopAll(app, brix, sandbox);
  } finally {
    if (openerDir) rmSync(openerDir, { recursive: true, force: true });
  }
}, { timeout: STOP_LIMIT_MS + 10000 });

// ------------------------------------------------------------------------------------------------
// Finding things as a person does: by what they say, in the screen that is showing.

const route = (name) => `section[data-route="${name}"]:not([aria-hidden="true"])`;

// In the page: the first shown element of a kind whose accessible name (or, for "text", whose own
// text) is `name` (or matches it, when it is a pattern written "/…/"), inside the first element
// matching `scope`.
const FIND_SCRIPT = `
  const [scope, kind, name] = arguments;
  const root = scope ? document.querySelector(scope) : document;
  if (!root) return null;
  const norm = (s) => (s || '').replace(/\\s+/g, ' ').trim();
  const pattern = name.length > 2 && name.startsWith('/') && name.endsWith('/') ? new RegExp(name.slice(1, -1)) : null;
  const is = (text) => (pattern ? pattern.test(text) : text === name);
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  const nameOf = (el) => {
    const aria = el.getAttribute('aria-label');
    if (aria) return norm(aria);
    const by = el.getAttribute('aria-labelledby');
    if (by) return norm(by.split(/\\s+/).map((id) => document.getElementById(id)?.textContent).join(' '));
    if (el.id) {
      const label = document.querySelector('label[for="' + CSS.escape(el.id) + '"]');
      if (label) return norm(label.textContent);
    }
    const wrap = el.closest('label');
    return norm(wrap ? wrap.textContent : el.textContent);
  };
  const kinds = {
    button: 'button, [role="button"], a[href]',
    field: 'input:not([type="checkbox"]):not([type="radio"]), textarea, select',
    checkbox: 'input[type="checkbox"], [role="checkbox"]',
    radio: 'input[type="radio"], [role="radio"]',
  };
  if (kind === 'text') {
    const all = [...(root === document ? [] : [root]), ...root.querySelectorAll('*')].filter((el) => is(norm(el.textContent)) && shown(el));
    return all.find((el) => ![...el.children].some((c) => is(norm(c.textContent)))) || null;
  }
  return [...root.querySelectorAll(kinds[kind])].find((el) => shown(el) && is(nameOf(el))) || null;`;

// What a screen says, for a failure's message.
const shownText = (driver, scope) =>
  driver.executeScript("const el = arguments[0] ? document.querySelector(arguments[0]) : document.body; return el ? el.innerText.replace(/\\s+/g, ' ') : '(nothing there)'", scope);

async function find(driver, scope, kind, name, timeoutMs = 30000) {
  try {
    return await waitFor(() => driver.executeScript(FIND_SCRIPT, scope, kind, name), timeoutMs, `${kind} "${name}" in ${scope || 'the page'}`);
  } catch (e) {
    throw new Error(`${e.message}; it shows: ${await shownText(driver, scope).catch(() => '(unreadable)')}`);
  }
}

// Clicks the element found, first scrolled into view within its screen's scrolling region, as a claimant
// scrolls to it: the web engine's own click leaves a control below the region's fold where it is, and
// refuses it.
async function clickFound(driver, scope, kind, name) {
  const el = await driver.executeScript(FIND_SCRIPT, scope, kind, name);
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'nearest' })", el);
  await el.click();
}

// Clicks once nothing lies over the element any more (the opening curtain, a screen sliding in).
async function press(driver, scope, kind, name) {
  await waitFor(
    async () => {
      await clickFound(driver, scope, kind, name);
      return true;
    },
    20000,
    `pressing ${kind} "${name}" in ${scope || 'the page'}`,
  );
}

// Ticks a box (or chooses a radio button) and waits until it shows so; presses again only when a
// press was lost.
async function tick(driver, scope, name, kind = 'checkbox') {
  const ticked = async () => {
    const box = await driver.executeScript(FIND_SCRIPT, scope, kind, name);
    return box && driver.executeScript("return arguments[0].getAttribute('aria-checked') === 'true' || arguments[0].checked === true", box);
  };
  await find(driver, scope, kind, name);
  await waitFor(
    async () => {
      if (await ticked()) return true;
      await clickFound(driver, scope, kind, name);
      return waitFor(ticked, 3000, `"${name}" ticked`);
    },
    20000,
    `ticking "${name}"`,
  );
}

// Types into an emptied field; again from the start when the screen redraws the field meanwhile.
async function type(driver, scope, label, text) {
  await find(driver, scope, 'field', label);
  await waitFor(
    async () => {
      const field = await driver.executeScript(FIND_SCRIPT, scope, 'field', label);
      await field.clear();
      await field.sendKeys(text);
      return true;
    },
    20000,
    `typing into "${label}"`,
  );
}

const pathOf = async (driver) => new URL(await driver.getCurrentUrl()).pathname;

async function reports() {
  const res = await fetch(`${brix.control}/__standin/reports?phone=${PHONE_KEY}`);
  const body = await res.json();
  return body.reports[PHONE_KEY] ?? { filled: [], submitted: [] };
}

// An action of the engine's own kind that finds nothing on the page, sent as the run sends its
// actions (for the last look's page, on what it saw): the page script fails and posts its error, which
// names the claimant's answers as the engine's failing actions do (a selector with the National
// Insurance number, a condition's name and an evidence file's name in the text of what is missing).
function failingScript(handle) {
  const ni = ANSWERS.claimant.ni_number;
  const condition = ANSWERS.conditions_medication_treatment.conditions[1].condition_name;
  return engineScripts().doScript(
    [
      {
        do: 'choose',
        selector: `main input[type="radio"][value="${ni}"]`,
        missing: `About "${condition}" with "${EVIDENCE[0].name}": the page has no "${ni}" option`,
      },
    ],
    handle,
    sandbox.origin,
  );
}

/** Sends the failing script to the form page the run paused on, and waits until `main` hears it fail. */
async function failAScript(driver) {
  await switchToWindow(driver, 'main');
  const handle = await driver.executeScript('return window.__claimTest.handle');
  assert.deepEqual(await invoke(driver, 'inject_form', { script: failingScript(handle), document: handle.document }), { ok: null });
  await waitFor(async () => (await driver.executeScript('return window.__claimTest.failures || 0')) === 1, 15000, 'the page script to fail');
}

// ------------------------------------------------------------------------------------------------
// Values that must never reach the app's log: the access key, the password, and each distinctive
// answer (every text of eight characters or more that is not a bare choice key like "paper_and_other").

function distinctiveAnswers(value, out = new Set()) {
  if (typeof value === 'string') {
    if (value.length >= 8 && !/^[a-z_]+$/.test(value)) out.add(value);
  } else if (Array.isArray(value)) value.forEach((v) => distinctiveAnswers(v, out));
  else if (value && typeof value === 'object') Object.values(value).forEach((v) => distinctiveAnswers(v, out));
  return out;
}

function logFiles(dir) {
  const found = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) found.push(...logFiles(path));
    else if (path.includes('/logs/')) found.push(path);
  }
  return found;
}

// ------------------------------------------------------------------------------------------------

test('a demo claimant goes from sign-in to a submitted claim through the real app', { timeout: CLAIM_LIMIT_MS + 60000 }, async () => {
  await within(
    (async () => {
      const { driver } = app;
      await switchToWindow(driver, 'main');

      // Sign in, skip the tour, and open the claim from the home card.
      await type(driver, '', 'Mobile number', PHONE);
      await type(driver, '', 'Password', PASSWORD);
      await press(driver, '', 'button', 'Sign in');
      await press(driver, '', 'button', 'Skip');
      await waitFor(async () => (await pathOf(driver)) === '/', 20000, 'the home screen');
      await waitFor(async () => (await driver.findElements(By.css('[data-part="pip-tile"][data-stage="not_registered"]'))).length > 0, 20000, 'the claim card');
      await driver.findElement(By.css('[data-part="pip-tile"]')).click();

      // Register with the DWP: one preparation tick, the claim line, the confirmation.
      await press(driver, route('pip'), 'button', 'Register with the DWP');
      // The box's name begins with its tick mark once ticked.
      await tick(driver, route('register-dwp'), '/Your GP/');
      await press(driver, route('register-dwp'), 'button', 'Call the DWP');
      await waitFor(() => opened().length > 0, 15000, 'the claim line handed to the desktop');
      assert.deepEqual(opened(), ['tel:08009172222']);
      await press(driver, route('register-dwp'), 'button', 'I’ve registered my claim');
      await find(driver, `${route('register-dwp')} [data-part="registered-moment"]`, 'text', 'REGISTERED');
      await press(driver, route('register-dwp'), 'button', 'Get ready for my call');

      // The call step's four items, then the call.
      const item = (name) => `${route('call-marlo')} [data-item="${name}"]`;
      const ready = (n) => find(driver, `${route('call-marlo')} [data-part="section-count"]`, 'text', `${n} of 4`);
      await type(driver, item('ni-number'), 'National Insurance number', 'qq 123456 c');
      await press(driver, item('ni-number'), 'button', 'Save to my claim: National Insurance number');
      await find(driver, item('ni-number'), 'text', 'QQ 12 34 56 C · saved to your claim, so we can track it after you submit.');
      await ready(1);

      await type(driver, item('gp'), 'Surgery name or postcode', 'ls6');
      await press(driver, item('gp'), 'button', 'Hyde Park Medical Practice, LS6 1PL');
      await type(driver, item('gp'), 'Your GP’s name', 'Dr Amara Okafor');
      await type(driver, item('gp'), 'When did you last speak to them?', 'About a month ago');
      await press(driver, item('gp'), 'button', 'Save to my claim: GP details');
      await find(driver, item('gp'), 'text', 'Last spoke to them: About a month ago');
      await ready(2);

      await tick(driver, item('adjustments'), 'Yes', 'radio');
      await type(driver, item('adjustments'), 'Tell us about your access needs or adjustments', 'A ground-floor room, please.');
      await press(driver, item('adjustments'), 'button', 'Save to my claim: Adjustments at an assessment');
      await find(driver, item('adjustments'), 'text', 'A ground-floor room, please.');
      await ready(3);

      // The evidence: the desktop's file dialog, played in the page, hands over every file at once.
      await driver.executeScript(FILE_DIALOG_SCRIPT, EVIDENCE.map((f) => ({ name: f.name, type: f.type, base64: f.bytes.toString('base64') })));
      await press(driver, item('evidence'), 'button', '/Add a file$/');
      const listed = async () => driver.executeScript(`return [...document.querySelectorAll(arguments[0])].map((el) => el.textContent)`, `${item('evidence')} [data-part="file"]`);
      await waitFor(async () => (await listed()).length === EVIDENCE.length, 20000, 'the evidence files listed');
      for (const f of EVIDENCE) assert.ok((await listed()).some((text) => text.includes(f.name)), `"${f.name}" listed`);
      await ready(4);
      await press(driver, route('call-marlo'), 'button', 'Ask Marlo to call me');
      await find(driver, `${route('call-marlo')} [data-part="ringing-moment"]`, 'text', 'Marlo is ringing you now');
      const standin = await reports();
      assert.deepEqual([standin.registered.length, standin.dials.length], [1, 1], 'one registration and one call placed');

      // The call ends with the claimant's answers; the hub then leads to the form.
      const finished = await fetch(`${brix.control}/__standin/call/${PHONE_KEY}/finish`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ answers: ANSWERS }),
      });
      assert.equal(finished.status, 200, await finished.text());
      await press(driver, route('call-marlo'), 'button', 'Back to my list');
      await press(driver, route('pip'), 'button', 'Check and submit my form');
      await press(driver, route('pip-form'), 'button', 'Begin your review');

      // The run: the sandbox in the window `form`, filled by the engine, the claimant where it pauses.
      assert.equal(await driver.executeAsyncScript(LISTEN_SCRIPT), true);
      await press(driver, route('pip-form'), 'button', 'Start filling my form');
      // Once, on the first page the run leaves to the claimant, a page script fails there first.
      const { answered, pauses } = await driveRun(driver, { choices: ROAD.choices, stallMs: STALL_MS, onFirstPause: failAScript });
      await find(driver, route('pip-form'), 'button', 'Go to the declaration', 30000);
      await waitFor(async () => (await reports()).filled.length === 1, 15000, 'the "filled" report');
      assert.equal((await reports()).submitted.length, 0);
      // The run paused on the claimant's pages of this road, and on no other page.
      assert.deepEqual([...pauses].sort(), [...CLAIMANT_PAGES.filter((p) => !ROAD.skips.includes(p)), ...ROAD.pauses].sort(), `the claimant:\n${answered.join('\n')}`);

      // The declaration, signed in `main` while the form window waits on the form's declaration page.
      await press(driver, route('pip-form'), 'button', 'Go to the declaration');
      await find(driver, route('pip-declaration'), 'button', 'Sign and go to submit');
      const boxes = await driver.findElements(By.css(`${route('pip-declaration')} [role="checkbox"], ${route('pip-declaration')} input[type="checkbox"]`));
      assert.ok(boxes.length > 0);
      for (const box of boxes) {
        await waitFor(async () => (await box.click(), true), 20000, 'ticking a declaration box');
      }
      await type(driver, route('pip-declaration'), 'Type your full name to sign', FULL_NAME);
      await press(driver, route('pip-declaration'), 'button', 'Sign and go to submit');
      await find(driver, '', 'text', `Signed by ${FULL_NAME}. Press Submit application on the form to send it to the DWP.`);

      // The claimant presses the form's own submit button; `main` shows the submitted screen.
      const submitted = await answerInForm(driver, 'submit', ROAD.choices);
      await switchToWindow(driver, 'main');
      await waitFor(async () => (await pathOf(driver)) === '/pip-submitted', 60000, `the submitted screen (the claimant ${submitted.join(', ')})`);
      await find(driver, route('pip-submitted'), 'text', 'Your claim is with the DWP');
      await waitFor(async () => (await reports()).submitted.length === 1, 15000, 'the "submitted" report');
      const final = await reports();
      assert.deepEqual([final.filled.length, final.submitted.length], [1, 1], 'one "filled" and one "submitted" report');

      // The sandbox holds the claim as the answers give it, field by field.
      const recorded = await sandbox.claim();
      assert.notEqual(recorded.submitted, null, 'the sandbox has the submitted claim');
      const { checked, differences } = await compareRecordedClaim(recorded, ANSWERS);
      assert.deepEqual(differences, [], `the recorded claim differs from the answers:\n${differences.join('\n')}`);
      assert.ok(checked > 90, `only ${checked} fields compared`);
      // The claimant's own choices on this road, and the engine's page that only this road leads to.
      assert.deepEqual(choicesNotRecorded(recorded.answers, ROAD.choices), [], "the claimant's choices recorded");
      for (const path of ROAD.reaches) assert.ok(recorded.posts.some((p) => p.path === path && p.outcome === 'accepted'), `${path} answered`);
      // Every evidence file once, with its own bytes.
      const byName = (a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0);
      assert.deepEqual(
        recorded.uploads.map((u) => [u.name, u.sha256]).sort(byName),
        EVIDENCE.map((f) => [f.name, sha256(f.bytes)]).sort(byName),
        'the uploads the sandbox holds',
      );

      // The app's log, once the app has ended and written all it will, holds no secret.
      await app.end();
      // The log file keeps only its latest part (it begins afresh at its size cap), so the same
      // records as the app printed them on its standard output, kept whole, are read too.
      const files = logFiles(app.dataHome);
      assert.ok(files.length > 0, "the app's log file");
      const fileText = files.map((f) => readFileSync(f, 'utf8')).join('\n');
      const printed = readFileSync(join(app.dataHome, 'output.log'), 'utf8')
        .split('\n')
        .filter((line) => /^\[\d{4}-\d{2}-\d{2}\]\[[\d:]{8}\]\[/.test(line))
        .join('\n');
      assert.match(printed, /open_form /, "the app's printed records cover the run");
      // The answers' distinctive texts, and those the failed page script named: every condition's
      // name, every evidence file's name, the National Insurance number.
      const conditionNames = ANSWERS.conditions_medication_treatment.conditions.map((c) => c.name || c.condition_name);
      const secrets = [...new Set([ACCESS_KEY, PASSWORD, ...distinctiveAnswers(ANSWERS), ...conditionNames, ...EVIDENCE.map((f) => f.name)])];
      for (const [what, text] of [['log file', fileText], ['printed records', printed]]) {
        const leaked = secrets.filter((s) => text.includes(s));
        const lines = leaked.map((s) => text.split('\n').find((l) => l.includes(s)));
        assert.deepEqual(leaked, [], `values the app’s ${what} must not hold:\n${lines.join('\n')}`);
      }
    })(),
    CLAIM_LIMIT_MS,
    'the whole claim',
  );
});
