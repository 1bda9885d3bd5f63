// A claim carried on across an ordinary quit, and one whose session on the form ended between two starts,
// through the real app. Quit mid-claim and started again, the app says the claim was begun and carries it
// on where it stands, to the declaration, with one claim on the sandbox equal to what the claimant has.
// With the form's session ended meanwhile (the sandbox shows its note instead of the claim), the run
// pauses, says plainly that a claim was begun and can't be reached from here, sends nothing more and
// begins no second claim; the declaration is not offered.
//
// The sandbox and the stand-in run behind fault proxies on the ports the app knows (4100 and 4000): run
// this inside a network namespace of your own (scripts/own-net.sh).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { evidenceFile } from '../../devstack/claim-service/test-support/evidence-files.mjs';
import { button, switchToWindow, visible, waitFor, within } from '../lib/app.js';
import { driveRun } from '../lib/claim-run.js';
import { compareRecordedClaim } from '../lib/claim-compare.js';
import { claimantAnswers, expectOneClaimAsTheClaimantHasIt, wrongWords } from '../lib/fault-run.js';
import { claimantWithEvidence, servicesForFile, stopApps, formScreen, startAgainOnTheClaim, startFilling } from '../lib/resume-run.js';

const RUN_LIMIT_MS = 600000;
const CARRY_ON = `[...document.querySelectorAll('button, [role="button"]')].find((b) => b.textContent.trim() === 'Carry on filling my form').click();`;

const running = new Set();
const servicesOf = servicesForFile(running);

/** A claimant with `files` who fills their form until `sections` are Completed, then quits the app. */
async function quitPartWay(files, sections) {
  const services = servicesOf();
  await services.sandbox.reset();
  services.form.disarm();
  const first = await claimantWithEvidence(files);
  running.add(first);
  await startFilling(first.driver);
  // The claimant answers the pages that are theirs on the way.
  // The claimant answers the pages that are theirs on the way; what is Completed is read from the sandbox
  // (the driver is the run's meanwhile).
  const driving = driveRun(first.driver, { choices: {}, stallMs: 120000 });
  const completed = async () => {
    const [claim] = await services.sandbox.claims();
    const n = claim ? Object.values(claim.sections).filter((status) => status === 'Completed').length : 0;
    return n >= sections ? n : null;
  };
  const done = await Promise.race([driving, waitFor(completed, 240000, `${sections} sections Completed on the form`)]);
  driving.catch(() => undefined);
  await first.quit();
  running.delete(first);
  return { first, done };
}

test('quit mid-claim and started again: the claim carries on where it stood and ends equal, one claim', { timeout: RUN_LIMIT_MS + 60000 }, async () => {
  const files = [evidenceFile('benefit letter.pdf', 'the benefit letter'), evidenceFile('OT report.pdf', 'the occupational therapist report')];
  let first;
  let again;
  try {
    await within(
      (async () => {
        ({ first } = await quitPartWay(files, 3));
        again = await startAgainOnTheClaim(first.dataHome, { atLeast: 10 });
        running.add(again);
        const { driver } = again;
        await switchToWindow(driver, 'main');
        await driver.executeScript(CARRY_ON);
        await driveRun(driver, { choices: {}, stallMs: 120000 });
        await visible(driver, button('Go to the declaration'), 'the declaration offered', 30000);
        assert.deepEqual(await wrongWords(driver), [], 'words that are not what happened');
        await expectOneClaimAsTheClaimantHasIt(servicesOf().sandbox, { answers: claimantAnswers(files), files, choices: {} });
      })(),
      RUN_LIMIT_MS,
      'a claim carried on across a quit',
    );
  } finally {
    await stopApps(running, first, again);
  }
});

test('the form’s session ended between two starts: the run says the claim begun can’t be reached, sends nothing and begins no second claim', { timeout: RUN_LIMIT_MS + 60000 }, async () => {
  const files = [evidenceFile('hospital discharge.pdf', 'the discharge summary')];
  let first;
  let again;
  try {
    await within(
      (async () => {
        ({ first } = await quitPartWay(files, 1));
        const { sandbox } = servicesOf();
        await sandbox.endSessions();
        const [before] = await sandbox.claims();
        again = await startAgainOnTheClaim(first.dataHome);
        running.add(again);
        const { driver } = again;
        await switchToWindow(driver, 'main');
        await driver.executeScript(CARRY_ON);
        const paused = await waitFor(async () => {
          const screen = await formScreen(driver);
          return /can’t be reached from here/.test(screen.status) ? screen : null;
        }, 60000, 'the pause for a claim the form no longer shows');
        assert.match(
          paused.status,
          /^A claim was already begun for you on the form on \d{1,2} [A-Z][a-z]+ \d{4}, but the form no longer shows it: its session there has ended, and that claim can’t be reached from here\. Nothing more was sent\. Call the DWP on 0800 917 2222 to carry on with it\. Quillory won’t begin a second claim/,
        );
        assert.match(paused.strip, /The form needs you/);
        assert.ok(!paused.buttons.includes('Go to the declaration'), 'the declaration is not offered');
        // One claim, the one begun, with nothing more sent to it; what it lacks is what the pause is about.
        const claims = await sandbox.claims();
        assert.equal(claims.length, 1, `the sandbox holds ${claims.length} claims for one claimant`);
        assert.deepEqual(claims[0].posts, before.posts, 'nothing more was sent to the claim');
        // Part-way filled: pages the claimant's answers fill are not on it yet.
        const { differences, notVisited } = await compareRecordedClaim(claims[0], claimantAnswers(files));
        assert.ok(differences.length + notVisited.length > 0, 'the claim begun is only part-way filled');
      })(),
      RUN_LIMIT_MS,
      'a session ended between two starts',
    );
  } finally {
    await stopApps(running, first, again);
  }
});
