// The real executable, driven through WebDriver: it opens the window `main` on
// its own pages, and the front end drives the window `form`.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';

import { By } from 'selenium-webdriver';

import {
  START_LIMIT_MS,
  STOP_LIMIT_MS,
  TEST_LIMIT_MS,
  invoke,
  startApp,
  switchToWindow,
  waitFor,
} from '../lib/app.js';

let app;
before(async () => {
  app = await startApp();
}, { timeout: START_LIMIT_MS });
after(async () => {
  await app?.stop();
}, { timeout: STOP_LIMIT_MS });

test('the window main shows the embedded front end', { timeout: TEST_LIMIT_MS }, async () => {
  const { driver } = app;
  await switchToWindow(driver, 'main');
  const origin = await driver.executeScript('return location.origin');
  assert.ok(['quillory://localhost', 'null'].includes(origin), origin);
  assert.match(await driver.getCurrentUrl(), /^quillory:\/\/localhost\//);
  const root = await waitFor(
    async () => {
      const html = await driver.findElement(By.id('root')).getAttribute('innerHTML');
      return html.trim().length > 0 ? html : null;
    },
    15000,
    'a non-empty #root',
  );
  assert.ok(root.length > 0);
});

test('the front end opens, scripts and closes the window form', { timeout: TEST_LIMIT_MS }, async () => {
  const { driver } = app;
  const server = createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>Sandbox</title><p id="page">sandbox page</p>');
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  try {
    const url = `http://127.0.0.1:${server.address().port}/eligibility/check-if-eligible`;
    await switchToWindow(driver, 'main');
    assert.deepEqual(await invoke(driver, 'open_form', { url, initScript: '', account: '07700900417' }), { ok: null });
    await switchToWindow(driver, 'form');
    await waitFor(async () => (await driver.findElement(By.id('page')).getText()) === 'sandbox page', 10000, 'the page');
    assert.equal(await driver.getCurrentUrl(), url);

    await switchToWindow(driver, 'main');
    assert.deepEqual(await invoke(driver, 'inject_form', { script: "document.getElementById('page').textContent = 'scripted'" }), { ok: null });
    await switchToWindow(driver, 'form');
    await waitFor(async () => (await driver.findElement(By.id('page')).getText()) === 'scripted', 5000, 'the script');

    await switchToWindow(driver, 'main');
    assert.deepEqual(await invoke(driver, 'close_form'), { ok: null });
    await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 5000, 'the form window to close');
  } finally {
    server.close();
  }
});
