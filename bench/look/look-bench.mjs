// By-hand benchmark: the look script on the largest page of the claim-service sandbox, in WebKit (the
// real app's form window, through WebKitWebDriver) and in Chromium; median time of one look.
//
//   make build-test && xvfb-run -a -s "-screen 0 1280x1024x24" node bench/look/look-bench.mjs
//
// Each sample times a batch of looks in the page and divides, so the engines' coarse timers do not
// round the figure away. The page's bridge is replaced by one that only keeps the last message.
import { chromium } from '../../frontend/node_modules/playwright-core/index.mjs';
import { startSandbox } from '../../devstack/claim-service/test-support/index.mjs';
import { invoke, startApp, switchToWindow, waitFor } from '../../e2e/lib/app.js';
import { engineScripts } from '../../e2e/lib/engine-scripts.js';

const SAMPLES = 41;
const BATCH = 20;
const CANDIDATES = [
  '/health-information/task-list',
  '/registration/personal-details-address',
  '/registration/presence-nationality-select',
  '/registration/about-your-health-health-professional-details',
  '/registration/personal-details-communication-format-type',
  '/eligibility/check-if-eligible',
];

// Runs in the page: gives the median milliseconds per look.
const MEASURE = `
  const look = arguments[0], samples = arguments[1], batch = arguments[2];
  window.FormPageBridge = { postMessage: function (m) { window.__last = m; } };
  const times = [];
  for (let s = 0; s < samples; s++) {
    const t0 = performance.now();
    for (let i = 0; i < batch; i++) (0, eval)(look);
    times.push((performance.now() - t0) / batch);
  }
  times.sort((a, b) => a - b);
  if (!JSON.parse(window.__last).look) throw new Error('no look');
  return { median: times[times.length >> 1], elements: document.getElementsByTagName('*').length, bytes: document.documentElement.outerHTML.length };
`;

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

async function inChromium(sandbox, look) {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage();
    await page.goto(`${sandbox.origin}/sandbox-access`);
    await page.evaluate((key) => fetch('/sandbox-access', { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: 'key=' + encodeURIComponent(key) }), sandbox.accessKey);
    let largest = null;
    for (const path of CANDIDATES) {
      await page.goto(sandbox.origin + path);
      const size = await page.evaluate(() => document.getElementsByTagName('*').length);
      if (!largest || size > largest.size) largest = { path, size };
    }
    await page.goto(sandbox.origin + largest.path);
    const result = await page.evaluate(([src, look, s, b]) => new Function(src).call(null, look, s, b), [MEASURE, look, SAMPLES, BATCH]);
    return { path: largest.path, ...result };
  } finally {
    await browser.close();
  }
}

async function inWebKit(sandbox, scripts, path) {
  const app = await startApp();
  try {
    const { driver } = app;
    await switchToWindow(driver, 'main');
    const url = `${sandbox.origin}/sandbox-access`;
    await invoke(driver, 'open_form', { url, initScript: scripts.FORM_PAGE_INIT_SCRIPT });
    await switchToWindow(driver, 'form');
    await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       fetch('/sandbox-access', { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: 'key=' + encodeURIComponent(arguments[0]) }).then(() => done(true), (e) => done(String(e)));`,
      sandbox.accessKey,
    );
    await driver.get(sandbox.origin + path);
    await waitFor(async () => (await driver.executeScript('return document.readyState')) === 'complete', 15000, 'the page');
    return await driver.executeScript(MEASURE, scripts.LOOK, SAMPLES, BATCH);
  } finally {
    await app.stop();
  }
}

const sandbox = await startSandbox();
try {
  const scripts = engineScripts();
  const chrome = await inChromium(sandbox, scripts.LOOK);
  console.log(`largest page: ${chrome.path} (${chrome.elements} elements, ${chrome.bytes} characters)`);
  console.log(`Chromium: median ${chrome.median.toFixed(3)} ms per look`);
  const webkit = [];
  for (let run = 0; run < 3; run++) webkit.push((await inWebKit(sandbox, scripts, chrome.path)).median);
  console.log(`WebKit (app form window): median ${median(webkit).toFixed(3)} ms per look (runs: ${webkit.map((x) => x.toFixed(3)).join(', ')})`);
} finally {
  await sandbox.stop();
}
