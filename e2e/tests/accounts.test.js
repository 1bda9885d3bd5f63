// Two accounts on one computer through the real app, each filling the claim-service sandbox in the
// window `form`: the form window's session (its cookies, HttpOnly ones included, and site data)
// belongs to one account. A fills a claim with a letter up to the declaration and signs out; B signs
// in and runs: B's form is a new claim holding only B's answers and B's letter; A signs in again and
// carries on A's own claim, which holds only A's answers and A's letter. Then an account deleted and
// made again with the same phone finds none of its old records on this computer, and its run is on a
// new claim.
//
// Ports 4000 and 4100 are fixed (the form window's pages may post page messages only from port 4100):
// run this inside a network namespace of your own, as the other full-app tests.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import { ROADS } from '../../devstack/claim-service/test-support/claimant.mjs';
import { evidenceFile, sha256 } from '../../devstack/claim-service/test-support/evidence-files.mjs';
import { startSandbox } from '../../devstack/claim-service/test-support/index.mjs';
import { REPO, START_LIMIT_MS, STOP_LIMIT_MS, button, byText, controlBrix, press, signIn, startApp, startBrix, stopAll, switchToWindow, visible, waitFor, within } from '../lib/app.js';
import { compareRecordedClaim } from '../lib/claim-compare.js';
import { driveRun, LISTEN_SCRIPT } from '../lib/claim-run.js';

const require = createRequire(import.meta.url);
const { answersFixture } = require(join(REPO, 'devstack', 'brix', 'dist', 'fixtures.js'));

const ACCESS_KEY = `e2e-${randomBytes(12).toString('hex')}`;
const ROAD = ROADS.helper;
const RUN_LIMIT_MS = 300000;

// A: the demo claimant the stand-in seeds. B: a second claimant with answers of their own.
const A = {
  phone: '07700 900417',
  key: '07700900417',
  password: 'quillory-demo-claimant',
  answers: withLetter(answersFixture('complete'), 'A letter.pdf'),
  letter: evidenceFile('A letter.pdf', 'the letter of the first claimant'),
};
// Answers that name the claimant's one letter to upload.
function withLetter(answers, name) {
  answers.supporting_evidence = { upload_now: true, files: [name] };
  return answers;
}
const bAnswers = withLetter(answersFixture('complete'), 'B letter.pdf');
Object.assign(bAnswers.claimant, { other_names: 'Tobias', surname: 'Ashdown', ni_number: 'QQ654321A', phone: '07700 900418' });
const B = {
  phone: '07700 900418',
  key: '07700900418',
  password: 'quillory-second-claimant',
  answers: bAnswers,
  letter: evidenceFile('B letter.pdf', 'the letter of the second claimant'),
};

let sandbox;
let brix;
let app;
// When B's first claim was made (the first test), for the account made again to differ from.
let firstClaimOfB = null;

const control = (method, path, body) => controlBrix(brix, method, path, body);

// B's account on the stand-in, with B's answers (or others) ready and the same sandbox as its form.
const makeAccountB = (answers = B.answers) =>
  control('POST', '/__standin/accounts', {
    phone: B.key,
    password: B.password,
    firstName: 'Tobias',
    lastName: 'Ashdown',
    pipForm: { origin: sandbox.origin, accessKey: ACCESS_KEY },
    claim: { stage: 'ready', answers },
  });

before(async () => {
  try {
    sandbox = await startSandbox({ port: 4100, accessKey: ACCESS_KEY });
  } catch (e) {
    throw new Error(`the sandbox needs 127.0.0.1:4100 (run inside "unshare -n"): ${e.message}`);
  }
  brix = await startBrix({ port: 4000, args: ['--form-origin', sandbox.origin, '--form-access-key', ACCESS_KEY] });
  await control('PATCH', `/__standin/accounts/${A.key}/claim`, { stage: 'ready', answers: A.answers });
  await makeAccountB();
  app = await startApp();
}, { timeout: START_LIMIT_MS });

after(() => stopAll(app, brix, sandbox), { timeout: STOP_LIMIT_MS + 10000 });

// The claimant's letter, stored as the app's evidence store keeps it for the signed-in account.
const STORE_LETTER_SCRIPT = `
  const [db, name, base64, done] = arguments;
  const req = indexedDB.open(db, 1);
  req.onupgradeneeded = () => req.result.createObjectStore('files', { keyPath: 'name' });
  req.onerror = () => done(String(req.error));
  req.onsuccess = () => {
    const tx = req.result.transaction('files', 'readwrite');
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    tx.objectStore('files').put({ name, type: 'application/pdf', bytes });
    tx.oncomplete = () => { req.result.close(); done(true); };
    tx.onerror = () => done(String(tx.error));
  };`;

// What the app keeps on this computer under an account's key: local-storage keys and databases.
const RECORDS_SCRIPT = `
  const [key, done] = arguments;
  const stored = Object.keys(localStorage).filter((k) => k.endsWith(':' + key)).sort();
  indexedDB.databases().then((dbs) => done({ stored, databases: dbs.map((d) => d.name).filter((n) => n.endsWith(':' + key)) }), (e) => done(String(e)));`;

async function signInAs(driver, who) {
  await switchToWindow(driver, 'main');
  await driver.get('quillory://localhost/manage-account');
  // Whoever an earlier step left signed in signs out first.
  const field = By.css('input[aria-label="Mobile number"]');
  const shown = await waitFor(async () => {
    for (const el of [...(await driver.findElements(field)), ...(await driver.findElements(button('Sign out')))]) if (await el.isDisplayed()) return el;
    return null;
  }, 30000, 'the sign-in form or the signed-in account');
  if ((await shown.getTagName()) !== 'input') await signOut(driver);
  await signIn(driver, who.phone, who.password);
  await waitFor(async () => new URL(await driver.getCurrentUrl()).pathname !== '/manage-account', 20000, 'the screen after signing in');
  if (new URL(await driver.getCurrentUrl()).pathname === '/tour') await press(driver, button('Skip'), 'the tour’s skip button');
  await waitFor(async () => new URL(await driver.getCurrentUrl()).pathname === '/', 20000, 'the home screen');
}

// What the window `main` shows, for a failure's message.
const shownText = (driver) => driver.executeScript("return document.body.innerText.replace(/\\s+/g, ' ')").catch((e) => `(unreadable: ${e.message})`);

async function signOut(driver) {
  await switchToWindow(driver, 'main');
  await driver.get('quillory://localhost/manage-account');
  await press(driver, button('Sign out'), 'the sign-out link');
  try {
    await visible(driver, byText('*', 'You are signed out.'), 'the signed-out notice');
  } catch (e) {
    throw new Error(`${e.message}; it shows: ${await shownText(driver)}`);
  }
}

async function storeLetter(driver, who) {
  const { letter } = who;
  assert.equal(await driver.executeAsyncScript(STORE_LETTER_SCRIPT, `quillory-evidence:${who.key}`, letter.name, letter.bytes.toString('base64')), true);
}

/** Opens the form screen afresh and starts (or carries on) a run; gives once the run is heard. */
async function startRun(driver) {
  await switchToWindow(driver, 'main');
  await driver.get('quillory://localhost/pip-form');
  await press(driver, button('Begin your review'), 'the review cover');
  await visible(driver, byText('*', 'The form is open in its own window.'), 'the form view');
  assert.equal(await driver.executeAsyncScript(LISTEN_SCRIPT), true);
  await press(driver, button('Start filling my form'), 'the start button');
}

/** A run to the declaration; then the sandbox's record of the claim the run filled, and its checks. */
async function runToDeclaration(driver, who) {
  await startRun(driver);
  await driveRun(driver, { choices: ROAD.choices });
  await visible(driver, button('Go to the declaration'), 'the declaration button', 30000);
  const recorded = await sandbox.claim();
  const { differences } = await compareRecordedClaim(recorded, who.answers);
  assert.deepEqual(differences, [], `${who.phone}'s claim on the form differs from their answers:\n${differences.join('\n')}`);
  return recorded;
}

const letterOf = (who) => [who.letter.name, sha256(who.letter.bytes)];

const holds = (recorded, text) => JSON.stringify(recorded.answers).includes(text);

test('two accounts on one computer each fill their own claim, and the first carries on its own', { timeout: 3 * RUN_LIMIT_MS + 60000 }, async () => {
  await within(
    (async () => {
      const { driver } = app;

      // A fills a claim with A's letter up to the declaration, and signs out.
      await signInAs(driver, A);
      await storeLetter(driver, A);
      const claimA = await runToDeclaration(driver, A);
      assert.deepEqual(claimA.uploads.map((u) => [u.name, u.sha256]), [letterOf(A)], "the uploads on A's claim");
      await signOut(driver);

      // B signs in and runs: a new claim, with B's answers and letter and nothing of A's.
      await signInAs(driver, B);
      await storeLetter(driver, B);
      const claimB = await runToDeclaration(driver, B);
      assert.deepEqual(claimB.uploads.map((u) => [u.name, u.sha256]), [letterOf(B)], "the uploads on B's claim: B's letter only");
      assert.notEqual(claimB.created, claimA.created, "B's run is on a claim of its own");
      assert.ok(!holds(claimB, A.answers.claimant.ni_number) && !holds(claimB, A.answers.claimant.other_names), "B's claim holds nothing of A's answers");
      assert.ok(holds(claimB, B.answers.claimant.ni_number), "B's claim holds B's answers");
      firstClaimOfB = claimB.created;
      await signOut(driver);

      // A carries on A's own claim: the same claim, still only A's answers and A's letter, once.
      await signInAs(driver, A);
      const carriedOn = await runToDeclaration(driver, A);
      assert.equal(carriedOn.created, claimA.created, "A's run carries on A's claim");
      assert.deepEqual(carriedOn.uploads.map((u) => [u.name, u.sha256]), [letterOf(A)], "the uploads on A's claim: A's letter only, once");
      assert.ok(!holds(carriedOn, B.answers.claimant.ni_number) && !holds(carriedOn, B.answers.claimant.other_names), "A's claim holds nothing of B's answers");
    })(),
    3 * RUN_LIMIT_MS,
    'two accounts filling their claims',
  );
});

test('an account deleted and made again with the same phone starts clean, on a new claim', { timeout: RUN_LIMIT_MS + 60000 }, async () => {
  await within(
    (async () => {
      const { driver } = app;
      const records = () => driver.executeAsyncScript(RECORDS_SCRIPT, B.key);

      // B, with a letter, a "no evidence" choice taken back, a signed declaration, register ticks and
      // a claim on the form from the test before (kept on this computer too), deletes the account.
      await signInAs(driver, B);
      await driver.executeScript(
        `localStorage.setItem("pip_no_evidence:${B.key}", "false");
         localStorage.setItem("pip_declaration:${B.key}", JSON.stringify({ name: "Tobias Ashdown", signedAt: "2026-01-02T03:04:05.000Z" }));
         localStorage.setItem("dwp_prep_ticks:${B.key}", '{"gp":true}');`,
      );
      assert.deepEqual(await records(), {
        stored: [`dwp_prep_ticks:${B.key}`, `pip_declaration:${B.key}`, `pip_form_record:${B.key}`, `pip_no_evidence:${B.key}`],
        databases: [`quillory-evidence:${B.key}`],
      });
      const before = await sandbox.claim();
      await driver.get('quillory://localhost/manage-account');
      await press(driver, button('Delete my account'), 'the delete button');
      const confirms = await driver.findElements(button('Delete my account'));
      await confirms.at(-1).click();
      await visible(driver, byText('*', 'Your account has been deleted.'), 'the deleted notice');
      assert.deepEqual(await records(), { stored: [], databases: [] });

      // Made again with the same phone: nothing of the old account shows, and the run is on a new claim.
      // The claimant says this time that there is no evidence to add.
      const answers = structuredClone(B.answers);
      answers.supporting_evidence = { upload_now: false, files: [] };
      await makeAccountB(answers);
      await signInAs(driver, B);
      assert.deepEqual(await records(), { stored: [], databases: [] });
      await driver.get('quillory://localhost/pip-form');
      await driver.executeScript(`localStorage.setItem("pip_no_evidence:${B.key}", "true")`);
      await startRun(driver);
      await switchToWindow(driver, 'form');
      await waitFor(async () => new URL(await driver.getCurrentUrl()).pathname.startsWith('/eligibility/'), 30000, 'the run on the form');
      const fresh = await waitFor(async () => {
        const claim = await sandbox.claim();
        return claim.created !== before.created && claim.created !== firstClaimOfB && claim.posts.some((p) => p.outcome === 'accepted') ? claim : null;
      }, 60000, 'the run answering a page of a new claim');
      await switchToWindow(driver, 'main');
      await press(driver, button('Stop filling my form'), 'the stop button');
      const recorded = await sandbox.claim();
      assert.equal(recorded.created, fresh.created);
      assert.deepEqual(recorded.uploads, [], 'no old letter on the new claim');
      assert.equal(recorded.submitted, null);
      const { differences } = await compareRecordedClaim(recorded, answers);
      assert.deepEqual(differences, [], `the new claim differs from the answers:\n${differences.join('\n')}`);
      assert.equal(await driver.executeScript(`return localStorage.getItem("pip_declaration:${B.key}")`), null, 'no old declaration');
    })(),
    RUN_LIMIT_MS,
    'an account deleted and made again',
  );
});
