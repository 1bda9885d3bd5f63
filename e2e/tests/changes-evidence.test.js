// A claimant changes their evidence (and answers) while a run fills the claim-service sandbox, through
// the real app: each road ends with the sandbox's record compared with what the claimant has then,
// equal, or in a pause that names every difference, and never with the declaration offered while they
// differ.
// - The form screen left while the run fills, a file removed and another added in the call step, two
//   answers not yet filled corrected; the form screen opened again.
// - A file on the form replaced in the app by another of the same name with other bytes; stop, carry on.
// - The form window closed by hand while the first of two uploads is on its way (held by a proxy in
//   front of the sandbox), which then reaches the service or never does; carry on. The form then holds
//   both files: the one it lacks can still be put on it. A pause may say a file "already went up" only
//   of a file the form received.
//
// Ports 4000 and 4100 are fixed: run this inside a network namespace of your own, as the other
// full-app tests.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { evidenceFile } from '../../devstack/claim-service/test-support/evidence-files.mjs';
import { REPO, START_LIMIT_MS, STOP_LIMIT_MS, startApp, stopAll, waitFor, within } from '../lib/app.js';
import {
  assertRoadEnd,
  changeEvidence,
  closeFormWindowByHand,
  goOn,
  leaveFormScreen,
  makeClaimant,
  runUntil,
  setAnswers,
  startBackEnds,
  stopRun,
  storeEvidence,
  signInAs,
  toFormScreen,
  view,
} from '../lib/form-changes.js';

const require = createRequire(import.meta.url);
const { answersFixture } = require(join(REPO, 'devstack', 'brix', 'dist', 'fixtures.js'));

// A whole run and its changes; a run that stops moving fails sooner.
const ROAD_LIMIT_MS = 420000;

let ends;
let app;

before(async () => {
  ends = await startBackEnds({ proxy: true });
  app = await startApp();
}, { timeout: START_LIMIT_MS });

after(() => stopAll(app, ends?.brix, ends?.proxy, ends?.sandbox), { timeout: STOP_LIMIT_MS + 10000 });

const onStageTwo = (v) => Boolean(v.url) && new URL(v.url).pathname.startsWith('/health-information/');

test('the form screen left while the run fills, files and answers changed meanwhile: the run goes on with them as they are now', { timeout: ROAD_LIMIT_MS + 60000 }, async () => {
  await within(
    (async () => {
      const { driver } = app;
      const [alpha, bravo, charlie] = ['alpha letter.pdf', 'bravo letter.pdf', 'charlie letter.pdf'].map((n) => evidenceFile(n));
      const who = await makeClaimant(ends, { phone: '07700 900611', answers: answersFixture('complete') });
      await signInAs(driver, who);
      await storeEvidence(driver, who, [alpha, bravo]);
      await toFormScreen(driver);
      await goOn(driver);
      // Left while the run fills the daily-living sections, before the answers below and any upload.
      await runUntil(app, async (v) => onStageTwo(v) && v.strip.includes('typing'));
      await leaveFormScreen(driver);
      await changeEvidence(driver, { remove: [bravo.name], add: [charlie] });
      const answers = structuredClone(who.answers);
      answers.additional_information.pip2_free_text = 'Corrected while the form screen was closed: my husband now helps me every day.';
      answers.assessment.adjustments_needed = 'Corrected while the form screen was closed: a room near the entrance, please.';
      await setAnswers(ends, who, answers);

      await toFormScreen(driver);
      await goOn(driver);
      const end = await runUntil(app);
      await assertRoadEnd(driver, ends.sandbox, end, who.answers, [alpha, charlie]);
    })(),
    ROAD_LIMIT_MS,
    'the form screen left while the run fills',
  );
});

test('a file on the form replaced by another of the same name with other bytes, then stop and carry on: the form never stands for the new file unseen', { timeout: ROAD_LIMIT_MS + 60000 }, async () => {
  await within(
    (async () => {
      const { driver } = app;
      const letter = evidenceFile('GP letter.pdf', 'the GP letter as first sent');
      const scan = evidenceFile('scan.pdf');
      const who = await makeClaimant(ends, { phone: '07700 900612', answers: answersFixture('complete') });
      await signInAs(driver, who);
      await storeEvidence(driver, who, [letter, scan]);
      await toFormScreen(driver);
      await goOn(driver);
      const filled = await runUntil(app);
      await assertRoadEnd(driver, ends.sandbox, filled, who.answers, [letter, scan]);

      const corrected = evidenceFile('GP letter.pdf', 'the GP letter, corrected');
      await changeEvidence(driver, { remove: [letter.name], add: [corrected] });
      await toFormScreen(driver);
      if ((await view(driver)).buttons.includes('Stop filling my form')) await stopRun(driver);
      await goOn(driver);
      const end = await runUntil(app);
      await assertRoadEnd(driver, ends.sandbox, end, who.answers, [corrected, scan]);
    })(),
    ROAD_LIMIT_MS,
    'a file replaced by one of the same name',
  );
});

// The upload on its way when the window closes either reaches the service after all or never does.
for (const [fate, phone] of [['reaches the form after all', '07700 900613'], ['never reaches the form', '07700 900614']]) {
  test(`the form window closed by hand while the first of two uploads is on its way, which ${fate}; then carry on: each file is named truly`, { timeout: ROAD_LIMIT_MS + 60000 }, async () => {
    await within(
      (async () => {
        const { driver } = app;
        const files = ['alpha.pdf', 'bravo.pdf'].map((n) => evidenceFile(n));
        const who = await makeClaimant(ends, { phone, answers: answersFixture('complete') });
        await signInAs(driver, who);
        await storeEvidence(driver, who, files);
        const upload = ends.proxy.hold((method, path) => method === 'POST' && /^\/health-information\/upload\/[^/]+\/file/.test(path));
        let held = false;
        upload.held.then(() => (held = true));
        const arrived = fate === 'reaches the form after all' ? 1 : 0;
        try {
          await toFormScreen(driver);
          await goOn(driver);
          await runUntil(app, async () => held);
          closeFormWindowByHand();
          await waitFor(async () => (await view(driver)).status.startsWith('Filling paused because the form window was closed'), 60000, 'the run to see the window closed');
        } finally {
          if (arrived) upload.release();
          else upload.drop();
        }
        await waitFor(async () => (await ends.sandbox.claim()).posts.filter((p) => p.path.includes('/upload/')).length >= arrived, 30000, 'the held upload to end');

        // As the status line asks: leave the screen and come back, then carry on.
        await leaveFormScreen(driver);
        await toFormScreen(driver);
        await goOn(driver);
        const end = await runUntil(app);
        const { gaps } = await assertRoadEnd(driver, ends.sandbox, end, who.answers, files);
        // A file the form does not list can be put on it: the road ends with both there.
        assert.deepEqual(gaps.map((g) => g.line), [], `the form lacks files it could take (${end.status})`);
      })(),
      ROAD_LIMIT_MS,
      'the form window closed during an upload',
    );
  });
}
