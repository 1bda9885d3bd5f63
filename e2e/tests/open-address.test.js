// Addresses the app opens for the claimant (the help line's number, the maker's web site) reach
// the desktop's handler for their scheme: here a recording stand-in named by QUILLORY_ADDRESS_OPENER
// (test builds only), which fails while a "refuse" file lies beside it.
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import {
  START_LIMIT_MS,
  STOP_LIMIT_MS,
  TEST_LIMIT_MS,
  press,
  startApp,
  switchToWindow,
  visible,
  waitFor,
} from '../lib/app.js';

const HELP_PHONE = '0800 048 7714';

let dir;
let app;
before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'quillory-opener-'));
  const opener = join(dir, 'opener.sh');
  writeFileSync(
    opener,
    `#!/bin/sh\nif [ -e '${dir}/refuse' ]; then exit 3; fi\nprintf '%s\\n' "$1" >> '${dir}/opened.txt'\n`,
  );
  chmodSync(opener, 0o755);
  app = await startApp({ env: { QUILLORY_ADDRESS_OPENER: opener } });
}, { timeout: START_LIMIT_MS });
after(async () => {
  await app?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
}, { timeout: STOP_LIMIT_MS });

const opened = () => {
  try {
    return readFileSync(join(dir, 'opened.txt'), 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

const dialLine = By.xpath(`//*[@role="alert" and normalize-space()="Please dial ${HELP_PHONE} on your phone."]`);

test('the help line and the web site go to the desktop handler; the dial line shows only on a refusal', { timeout: TEST_LIMIT_MS }, async () => {
  const { driver } = app;
  await switchToWindow(driver, 'main');
  // Signed out, the account screen closes with the help block.
  const callFree = By.xpath(`//*[(@role="button" or self::button) and normalize-space()="Call free ${HELP_PHONE}"]`);
  await press(driver, callFree, 'the call button');
  await waitFor(() => opened().length === 1, 10000, 'the number to reach the handler');
  assert.deepEqual(opened(), ['tel:08000487714']);
  assert.equal((await driver.findElements(dialLine)).length, 0);

  await press(driver, By.xpath('//a[normalize-space()="website"]'), 'the web site link');
  await waitFor(() => opened().length === 2, 10000, 'the web page to reach the handler');
  assert.equal(opened()[1], 'https://www.quillorybenefits.co.uk/');
  assert.match(await driver.getCurrentUrl(), /^quillory:\/\/localhost\//); // the app stays where it was

  // The desktop cannot place the call: now, and only now, the claimant is asked to dial.
  writeFileSync(join(dir, 'refuse'), '');
  await press(driver, callFree, 'the call button');
  await visible(driver, dialLine, 'the dial line');
  assert.equal(opened().length, 2);
});
