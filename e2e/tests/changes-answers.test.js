// A claimant's answers corrected after the run has put them on the claim-service sandbox, through the
// real app: each road ends with the sandbox's record compared with what the claimant has then, equal,
// or in a pause that names every difference, and never with the declaration offered while they differ.
// - Personal details (surname, mobile, National Insurance number) corrected after the first part of
//   the form was sent; stop, carry on.
// - The form filled; after a sign-out and in, a condition's description and start and a
//   professional's phone corrected; carry on. Then the same again after a reload of the app's page.
//
// Ports 4000 and 4100 are fixed: run this inside a network namespace of your own, as the other
// full-app tests.
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { REPO, START_LIMIT_MS, STOP_LIMIT_MS, startApp, stopAll, within } from '../lib/app.js';
import { assertRoadEnd, goOn, makeClaimant, runUntil, setAnswers, signInAs, signOut, startBackEnds, stopRun, toFormScreen, toMain } from '../lib/form-changes.js';

const require = createRequire(import.meta.url);
const { answersFixture } = require(join(REPO, 'devstack', 'brix', 'dist', 'fixtures.js'));

// A whole run and its changes; a run that stops moving fails sooner.
const ROAD_LIMIT_MS = 420000;

let ends;
let app;

before(async () => {
  ends = await startBackEnds();
  app = await startApp();
}, { timeout: START_LIMIT_MS });

after(() => stopAll(app, ends?.brix, ends?.sandbox), { timeout: STOP_LIMIT_MS + 10000 });

/** Signs in a new claimant who has said there is no evidence to add, and starts their run. */
async function startClaim(driver, phone) {
  const who = await makeClaimant(ends, { phone, answers: answersFixture('complete') });
  await signInAs(driver, who);
  await driver.executeScript(`localStorage.setItem(${JSON.stringify(`pip_no_evidence:${who.key}`)}, "true")`);
  await toFormScreen(driver);
  await goOn(driver);
  return who;
}

test('personal details corrected after the first part was sent: the form is put right or each one is named', { timeout: ROAD_LIMIT_MS + 60000 }, async () => {
  await within(
    (async () => {
      const { driver } = app;
      const who = await startClaim(driver, '07700 900621');
      // The first part is sent once the run is on the health-information pages.
      await runUntil(app, async (v) => Boolean(v.url) && new URL(v.url).pathname.startsWith('/health-information/'));
      await stopRun(driver);
      const answers = structuredClone(who.answers);
      Object.assign(answers.claimant, { surname: 'Fairweather-Hale', phone: '07700 900562', ni_number: 'QQ654321A' });
      await setAnswers(ends, who, answers);
      await goOn(driver);
      const end = await runUntil(app);
      await assertRoadEnd(driver, ends.sandbox, end, who.answers, []);
    })(),
    ROAD_LIMIT_MS,
    'personal details corrected after the first part',
  );
});

test('a condition and a professional corrected after a sign-out and in, and again after a reload of the app’s page: the form is put right or each one is named', { timeout: ROAD_LIMIT_MS + 60000 }, async () => {
  await within(
    (async () => {
      const { driver } = app;
      const who = await startClaim(driver, '07700 900622');
      await assertRoadEnd(driver, ends.sandbox, await runUntil(app), who.answers, []);

      // Signed out and in again; then the call's answers are corrected.
      await signOut(driver);
      await signInAs(driver, who);
      let answers = structuredClone(who.answers);
      const [first] = answers.conditions_medication_treatment.conditions;
      Object.assign(first, { about: 'Corrected after signing in again: my knees are worse than my hands now.', approximate_start_date: '2015' });
      answers.health_professionals.further[0].phone = '01632 960277';
      await setAnswers(ends, who, answers);
      await toFormScreen(driver);
      await goOn(driver);
      await assertRoadEnd(driver, ends.sandbox, await runUntil(app), who.answers, []);

      // The app's page loaded again; then the answers are corrected once more.
      await toMain(driver);
      await driver.navigate().refresh();
      answers = structuredClone(who.answers);
      Object.assign(answers.conditions_medication_treatment.conditions[1], { description: 'Corrected after a reload: the pain keeps me awake.', start_date: '2018' });
      answers.health_professionals.further[1].phone = '01632 960288';
      await setAnswers(ends, who, answers);
      await toFormScreen(driver);
      await goOn(driver);
      await assertRoadEnd(driver, ends.sandbox, await runUntil(app), who.answers, []);
    })(),
    ROAD_LIMIT_MS,
    'corrections after a sign-out and in, and after a reload',
  );
});
