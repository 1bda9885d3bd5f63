// A screenshot of a still screen answers: anyone automating the app, and any test that keeps a
// picture of a failure, takes one of a page that draws nothing new meanwhile (no caret blinking, no
// animation running), in either window.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  START_LIMIT_MS,
  STOP_LIMIT_MS,
  TEST_LIMIT_MS,
  invoke,
  startApp,
  switchToWindow,
  waitFor,
  within,
} from '../lib/app.js';

// Far above the second or so a screenshot takes on a busy machine: a screenshot that waits for a
// drawing the still page never makes fails here instead of hanging the test.
const SCREENSHOT_LIMIT_MS = 30000;

let app;
before(async () => {
  app = await startApp();
}, { timeout: START_LIMIT_MS });
after(async () => {
  await app?.stop();
}, { timeout: STOP_LIMIT_MS });

// The PNG file's signature, then its width and height from the image header.
function pngSize(base64) {
  const png = Buffer.from(base64, 'base64');
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

// Several screenshots in a row of the current window, each within the limit.
async function screenshots(driver, window) {
  for (let i = 1; i <= 3; i++) {
    const shot = await within(driver.takeScreenshot(), SCREENSHOT_LIMIT_MS, `screenshot ${i} of the window ${window}`);
    const { width, height } = pngSize(shot);
    assert.ok(width > 100 && height > 100, `${width}×${height}`);
  }
}

test('screenshots of a still screen answer in both windows', { timeout: TEST_LIMIT_MS }, async () => {
  const { driver } = app;
  await switchToWindow(driver, 'main');
  // Still: the first screen is up, nothing of the page's own moves (the opening curtain has gone),
  // and no field has focus, so no caret blinks.
  await waitFor(
    () =>
      driver.executeScript(`document.activeElement?.blur();
        return document.readyState === 'complete' && document.getAnimations().every((a) => a.effect?.pseudoElement);`),
    30000,
    'a still first screen',
  );
  await screenshots(driver, 'main');

  assert.deepEqual(await invoke(driver, 'open_form', { url: 'data:text/html,<h1>A still page</h1>', initScript: '', account: '07700900001' }), {
    ok: null,
  });
  await switchToWindow(driver, 'form');
  await waitFor(() => driver.executeScript("return document.readyState === 'complete';"), 30000, 'the still page');
  await screenshots(driver, 'form');
});
