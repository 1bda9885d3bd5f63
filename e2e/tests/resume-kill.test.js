// The app's processes killed as a power cut ends them while the form has the run's request and its
// answer is on its way (an upload; a text page's answer), then started again on the same data folder:
// the form screen says the claim was begun and carries it on where it stands, and the run ends at the
// declaration with one claim on the sandbox, equal to what the claimant has, each file on it once.
//
// The sandbox and the stand-in run behind fault proxies on the ports the app knows (4100 and 4000): run
// this inside a network namespace of your own (scripts/own-net.sh).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { evidenceFile } from '../../devstack/claim-service/test-support/evidence-files.mjs';
import { button, switchToWindow, visible, within } from '../lib/app.js';
import { driveRun } from '../lib/claim-run.js';
import { claimantAnswers, expectOneClaimAsTheClaimantHasIt, wrongWords } from '../lib/fault-run.js';
import { claimantWithEvidence, servicesForFile, stopApps, startAgainOnTheClaim, startFilling } from '../lib/resume-run.js';

const RUN_LIMIT_MS = 600000;

const UPLOAD = /^\/health-information\/upload\/[^/]+\/file$/;
// A page of a section of the form's second part that the run answers with text or choices.
const SECTION_PAGE = (path) => /^\/health-information\/(?!upload\/|submit-application\/|task-list)[a-z-]+\/.+/.test(path);

const ROADS = [
  {
    name: 'an upload',
    files: [evidenceFile('GP letter.pdf', 'the GP letter'), evidenceFile('carer note.pdf', 'a note from the carer'), evidenceFile('prescription.pdf', 'repeat prescription')],
    held: { method: 'POST', path: UPLOAD, fault: 'hold', when: 'after' },
  },
  {
    name: 'a text page’s answer',
    files: [evidenceFile('clinic letter.pdf', 'the clinic letter')],
    held: { method: 'POST', path: SECTION_PAGE, fault: 'hold', when: 'after' },
  },
];

const running = new Set();
const servicesOf = servicesForFile(running);

for (const road of ROADS) {
  test(`killed while the form answers ${road.name}, then started again: the one claim carries on and ends equal`, { timeout: RUN_LIMIT_MS + 60000 }, async () => {
    const { form, sandbox } = servicesOf();
    await sandbox.reset();
    form.disarm();
    const first = await claimantWithEvidence(road.files);
    running.add(first);
    let again;
    try {
      await within(
        (async () => {
          const fired = form.fired.length;
          await startFilling(first.driver);
          form.arm(road.held);
          // The run's request reached the form; its answer never comes: the app is killed meanwhile.
          // The claimant answers the pages that are theirs on the way.
          const driving = driveRun(first.driver, { choices: {}, stallMs: 120000 });
          await Promise.race([form.waitFired(fired + 1, 300000), driving]);
          assert.equal(form.fired.length, fired + 1, 'the request held');
          driving.catch(() => undefined);
          await first.kill();
          running.delete(first);

          again = await startAgainOnTheClaim(first.dataHome);
          running.add(again);
          const { driver } = again;
          await switchToWindow(driver, 'main');
          await driver.executeScript(`[...document.querySelectorAll('button, [role="button"]')].find((b) => b.textContent.trim() === 'Carry on filling my form').click();`);
          await driveRun(driver, { choices: {}, stallMs: 120000 });
          await visible(driver, button('Go to the declaration'), 'the declaration offered', 30000);
          assert.deepEqual(await wrongWords(driver), [], 'words that are not what happened');
          await expectOneClaimAsTheClaimantHasIt(sandbox, { answers: claimantAnswers(road.files), files: road.files, choices: {} });
        })(),
        RUN_LIMIT_MS,
        `a kill during ${road.name}`,
      );
    } finally {
      await stopApps(running, first, again);
    }
  });
}
