// Faults of the computer and the network on the claimant's evidence, through the real app: the app's
// data folder on a small file system that fills up while a file is being kept, and a connection
// reset, a gateway's 502 and 503, before the form saw an upload or after, on the uploads of a run. The
// claimant is told plainly when the computer has no room, and nothing kept before is lost; a file
// counts as gone up only once the form has answered for it, and the run ends at the declaration with
// one claim on the sandbox holding each file once, byte for byte.
//
// The sandbox and the stand-in run behind fault proxies on the ports the app knows (4100 and 4000), and
// the app's data folder is a file system of its own (a mount namespace of the app's): run this inside
// a network namespace of your own (scripts/own-net.sh), as a user who may make mount namespaces.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { after, before, test } from 'node:test';

import { evidenceFile } from '../../devstack/claim-service/test-support/evidence-files.mjs';
import { START_LIMIT_MS, STOP_LIMIT_MS, button, startApp, stopAll, switchToWindow, visible, waitFor } from '../lib/app.js';
import { driveRun } from '../lib/claim-run.js';
import {
  claimantAnswers,
  evidenceShown,
  expectOneClaimAsTheClaimantHasIt,
  PHONE_KEY,
  pickEvidence,
  signInToHome,
  startRunWithFaults,
  startServices,
  wrongWords,
} from '../lib/fault-run.js';

const RUN_LIMIT_MS = 480000;
const MiB = 1024 * 1024;

// The claimant's evidence: two small letters and a scan larger than the room left on a full disk.
const LETTER = evidenceFile('GP letter.pdf', 'the GP letter');
const SCAN = { name: 'hospital scan.pdf', type: 'application/pdf', bytes: Buffer.concat([Buffer.from('%PDF-1.4\n'), randomBytes(3 * MiB)]) };
const NOTE = evidenceFile('carer note.pdf', 'a note from the carer');
const FILES = [LETTER, SCAN, NOTE];

const noSpace = (name) =>
  `There isn’t enough space on this computer to keep ${name}. Free some space (empty the bin, or delete files you no longer need), then add it again. The files already here are kept.`;

let services;
let app;

before(async () => {
  services = await startServices({ accessKey: `e2e-${randomBytes(12).toString('hex')}` });
  app = await startApp({ dataBytes: 64 * MiB });
  await switchToWindow(app.driver, 'main');
  await signInToHome(app.driver);
}, { timeout: START_LIMIT_MS });
after(() => stopAll(app, services), { timeout: STOP_LIMIT_MS + 10000 });

// In `main`: the names of the files kept in an evidence store, or none when it was never made.
const KEPT_SCRIPT = `
  const [db, done] = arguments;
  indexedDB.databases().then((dbs) => {
    if (!dbs.some((d) => d.name === db)) return done([]);
    const req = indexedDB.open(db);
    req.onerror = () => done(String(req.error));
    req.onsuccess = () => {
      const store = req.result;
      if (!store.objectStoreNames.contains('files')) { store.close(); return done([]); }
      const keys = store.transaction('files').objectStore('files').getAllKeys();
      keys.onsuccess = () => { store.close(); done(keys.result.map(String)); };
      keys.onerror = () => done(String(keys.error));
    };
  }, (e) => done(String(e)));`;

/** The evidence files the call step lists, by name. */
const listed = async (driver) => (await evidenceShown(driver)).files.map((text) => FILES.find((f) => text.includes(f.name))?.name);

test('a full disk when a file is kept: the claimant is told there is no room and what to do, and keeps every file kept before', { timeout: 180000 }, async (t) => {
  const { driver } = app;
  t.after(() => app.emptyDisk());
  await driver.get('quillory://localhost/call-marlo');
  await pickEvidence(driver, [LETTER]);
  await waitFor(async () => (await listed(driver)).length === 1, 20000, 'the letter kept');

  // The disk fills up: a scan larger than the room left is not kept, and the claimant hears why.
  app.fillDisk(MiB);
  await pickEvidence(driver, [SCAN]);
  await waitFor(async () => (await evidenceShown(driver)).text.includes(noSpace(SCAN.name)), 30000, 'the words for a full disk');
  assert.doesNotMatch((await evidenceShown(driver)).text, /evidence store request failed/);
  // The letter kept before is still kept, also when the screen reads the store afresh.
  await driver.navigate().refresh();
  await waitFor(async () => JSON.stringify(await listed(driver)) === JSON.stringify([LETTER.name]), 30000, 'the letter still kept');

  // Room made, the scan is kept; then the note.
  app.emptyDisk();
  await pickEvidence(driver, [SCAN]);
  await waitFor(async () => (await listed(driver)).length === 2, 30000, 'the scan kept');
  await pickEvidence(driver, [NOTE]);
  await waitFor(async () => (await listed(driver)).length === 3, 30000, 'the note kept');
  assert.deepEqual((await listed(driver)).sort(), FILES.map((f) => f.name).sort());
});

// The next four uploads of the run meet a fault each, whichever file they carry.
const UPLOAD = /^\/health-information\/upload\/[^/]+\/file$/;
const FAULTS = [
  { method: 'POST', path: UPLOAD, fault: 'reset', when: 'before' },
  { method: 'POST', path: UPLOAD, fault: 502, when: 'after' },
  { method: 'POST', path: UPLOAD, fault: 503, when: 'before' },
  { method: 'POST', path: UPLOAD, fault: 'reset', when: 'after' },
];

test('resets, 502s and 503s on uploads: each file goes up once, and only what the form answered for counts as gone up', { timeout: RUN_LIMIT_MS + 60000 }, async () => {
  const { driver } = app;
  const { form, sandbox } = services;
  await switchToWindow(driver, 'main');
  // The three files, kept by the test before (or here, when it failed on the way).
  await driver.get('quillory://localhost/call-marlo');
  await waitFor(async () => (await evidenceShown(driver)).text.includes('Add '), 20000, 'the evidence item');
  // What is kept is read from the store itself: the item may show its files only a moment after it shows.
  const kept = await driver.executeAsyncScript(KEPT_SCRIPT, `quillory-evidence:${PHONE_KEY}`);
  assert.ok(Array.isArray(kept), String(kept));
  for (const file of FILES) {
    if (kept.includes(file.name)) continue;
    await pickEvidence(driver, [file]);
    await waitFor(async () => (await listed(driver)).includes(file.name), 30000, `${file.name} kept`);
  }
  await waitFor(async () => (await listed(driver)).length === FILES.length, 30000, 'the files listed');
  await startRunWithFaults(driver, form, FAULTS);
  await driveRun(driver, { choices: {}, stallMs: 90000 });
  await visible(driver, button('Go to the declaration'), 'the declaration offered', 30000);

  assert.deepEqual(form.fired.map((f) => `${f.fault} ${f.when}`), FAULTS.map((f) => `${f.fault} ${f.when}`), 'every fault met an upload');
  assert.deepEqual(await wrongWords(driver), [], 'words that are not what happened');
  const lines = await driver.executeScript('return window.__statusLines');
  for (const said of [
    /^The form couldn’t be reached: the connection was cut off before it answered\. Trying again in 5 seconds/,
    /^\[PIP\] The form's service answered with an error \(502\) on "upload\/<id>\/file"/,
    /^\[PIP\] The form's service answered with an error \(503\) on "upload\/<id>\/file"/,
  ]) {
    assert.ok(lines.some((l) => said.test(l)), `the run said ${said}:\n${lines.join('\n')}`);
  }
  await expectOneClaimAsTheClaimantHasIt(sandbox, { answers: claimantAnswers(FILES), files: FILES, choices: {} });
});
