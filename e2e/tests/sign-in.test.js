// A claimant signs in through the real shell: the window `main` reaches the stand-in back end from
// its own origin, goes through the tour on a device that has not seen it, and lands on home.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import {
  START_LIMIT_MS,
  STOP_LIMIT_MS,
  TEST_LIMIT_MS,
  byText,
  press,
  signIn,
  startApp,
  startBrix,
  switchToWindow,
  visible,
  waitFor,
} from '../lib/app.js';

// A demo claimant that the stand-in seeds at start (devstack/brix/README.md).
const PHONE = '07700 900417';
const PASSWORD = 'quillory-demo-claimant';

let brix;
let app;
before(async () => {
  // The test build's front end calls the back end on its default origin, port 4000.
  brix = await startBrix({ port: 4000 });
  app = await startApp();
}, { timeout: START_LIMIT_MS });
after(async () => {
  await app?.stop();
  await brix?.stop();
}, { timeout: STOP_LIMIT_MS });

test('sign in with a demo account, skip the tour and reach home', { timeout: TEST_LIMIT_MS }, async () => {
  const { driver } = app;
  await switchToWindow(driver, 'main');

  await signIn(driver, PHONE, PASSWORD);

  await visible(driver, byText('*', 'Skip'), 'the tour', 20000);
  assert.match(await driver.getCurrentUrl(), /^quillory:\/\/localhost\/tour$/);
  await press(driver, byText('*[@role="button" or self::button]', 'Skip'), 'the tour’s skip button');

  await waitFor(async () => /^quillory:\/\/localhost\/$/.test(await driver.getCurrentUrl()), 15000, 'the home screen');
  const greeting = await visible(driver, By.xpath('//*[(self::h1 or @role="heading") and starts-with(normalize-space(), "Good ")]'), 'the greeting');
  assert.match(await greeting.getText(), /^Good (morning|afternoon|evening)$/);
  // The claim card shows the demo claimant's claim as the back end reports it: not yet registered.
  await visible(driver, byText('*', 'Register with the DWP first'), 'the claim card');
  assert.equal(await driver.executeScript('return localStorage.getItem("tour_seen")'), 'yes');

  // The request really crossed origins: the stand-in saw the shell's own origin on the sign-in call.
  const log = await (await fetch(`${brix.control}/__standin/requests`)).json();
  const entries = Array.isArray(log) ? log : log.requests;
  const signInRequest = entries.find((r) => r.method === 'POST' && String(r.path).endsWith('/account/sign-in'));
  assert.ok(signInRequest, 'the sign-in request reached the stand-in');
  const origin = signInRequest.headers.origin ?? signInRequest.headers.Origin;
  assert.equal(origin, 'quillory://localhost');
});
