// The desktop's text scale doubled, as a desktop sets it: the app starts on a display whose X server
// holds "Xft.dpi: 192" in its resource database, what a session loads from the user's resources at
// login and what a desktop's font settings (a larger font scale, large text) write there. GTK takes
// the font resolution from it (gtk-xft-dpi, the screen's resolution), as every GTK application on
// that desktop does. Both windows then show their text at twice its size, in the window's width: every
// screen of the window `main` stays whole, and the claim form's text in the window `form` is twice
// as large. The sandbox must have 127.0.0.1:4100 and the stand-in 4000: run it in a network
// namespace of your own (e2e/README.md).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { By, Key } from 'selenium-webdriver';

import { startSandbox } from '../../devstack/claim-service/test-support/index.mjs';
import { fixedText, wholeness } from '../../frontend/tests/browser/screen-checks.mjs';
import {
  START_LIMIT_MS,
  STOP_LIMIT_MS,
  TEST_LIMIT_MS,
  button,
  byText,
  controlBrix,
  press,
  startApp,
  startBrix,
  startDisplay,
  stopAll,
  switchToWindow,
  visible,
  waitFor,
} from '../lib/app.js';

const PHONE = '07700900321';
const TOKEN = 'seeded-session-token-text-size-321';

let display;
let sandbox;
let brix;
let app;

before(async () => {
  display = await startDisplay({ resources: 'Xft.dpi:\t192\n' });
  sandbox = await startSandbox({ port: 4100 });
  brix = await startBrix({ port: 4000 });
  await controlBrix(brix, 'POST', '/__standin/accounts', {
    phone: PHONE,
    password: 'abcdefgh1',
    firstName: 'Tamsin',
    lastName: 'Penhallow',
    sessionToken: TOKEN,
    pipForm: { origin: sandbox.origin, accessKey: sandbox.accessKey },
    claim: { stage: 'ready', answers: 'complete' },
  });
  app = await startApp({ env: { DISPLAY: display.display } });
}, { timeout: START_LIMIT_MS });
after(() => stopAll(app, brix, sandbox, display), { timeout: STOP_LIMIT_MS + 10000 });

// Runs one of the shared page checks in the current window; gives what it finds wrong.
const check = (driver, fn) => driver.executeScript(`return (${fn.toString()})();`);
const style = (driver, selector, property) =>
  driver.executeScript('const el = document.querySelector(arguments[0]); return el && getComputedStyle(el)[arguments[1]];', selector, property);

// Waits for the screen `route` to be in front, its opening curtain gone and `ready` (a CSS selector) shown.
async function shown(driver, route, ready) {
  await waitFor(
    () =>
      driver.executeScript(
        `return !document.querySelector('[data-testid="opening-curtain"]')
           && !!document.querySelector('section[data-route="${route}"]:not([aria-hidden="true"]) ${ready}')`,
      ),
    30000,
    `the screen ${route}`,
  );
}

test('at twice the desktop text size both windows show twice as large text, and every screen stays whole', { timeout: TEST_LIMIT_MS }, async () => {
  const { driver } = app;
  await switchToWindow(driver, 'main');
  const problems = [];
  // A screen is whole in the window as it opens; every text on it follows the text size in a window
  // wide enough that no heading is held to the window's width.
  const window = await driver.manage().window().getRect();
  const widthIs = (width) => waitFor(async () => (await driver.executeScript('return innerWidth;')) === width, 10000, `a window ${width} wide`);
  const look = async (what, { widen = true } = {}) => {
    for (const p of await check(driver, wholeness)) problems.push(`${what}: ${p}`);
    if (!widen) {
      for (const p of await check(driver, fixedText)) problems.push(`${what}: ${p}`);
      return;
    }
    await driver.manage().window().setRect({ width: 1280, height: window.height });
    await widthIs(1280);
    for (const p of await check(driver, fixedText)) problems.push(`${what}: ${p}`);
    await driver.manage().window().setRect({ width: window.width, height: window.height });
    await widthIs(480);
  };

  // The sign-in screen: the page's root text size, which every text follows, is twice the default;
  // the page keeps the window's width.
  await shown(driver, 'manage-account', 'h1');
  assert.deepEqual(
    await driver.executeScript('return [getComputedStyle(document.documentElement).fontSize, innerWidth];'),
    ['32px', 480],
  );
  assert.equal(await style(driver, 'section[data-route="manage-account"] [data-part="account-card"] input', 'fontSize'), '36px');
  await look('sign in');

  // An empty create-account form; Tab from its foot wraps round to First name, which comes into view
  // below the header with its label.
  await press(driver, button('Create an account instead'), 'the create-account link');
  await press(driver, button('Create account'), 'the create-account button');
  await visible(driver, byText('*', 'Enter your first name'), 'the empty form’s messages');
  await look('create account, sent empty');
  // Tab from the form's foot wraps round to the top of the form; each stop on the way to First name
  // lies below the header, First name with its label.
  await driver.executeScript("const links = document.querySelectorAll('a[href]'); links[links.length - 1].focus();");
  const stops = [];
  for (let i = 0; i < 8 && stops.at(-1)?.[0] !== 'First name'; i++) {
    await driver.actions().sendKeys(Key.TAB).perform();
    stops.push(
      await driver.executeScript(`
        const el = document.activeElement;
        const header = document.querySelector('[data-stack-header]').getBoundingClientRect();
        const shown = (r) => r.top >= header.bottom && r.bottom <= innerHeight;
        const label = el.closest('[data-field]')?.firstElementChild;
        return [el.getAttribute('aria-label') ?? el.textContent.trim(), shown(el.getBoundingClientRect()) && (!label || shown(label.getBoundingClientRect()))];`),
    );
  }
  assert.equal(stops.at(-1)?.[0], 'First name');
  assert.deepEqual(stops.filter(([, clear]) => !clear), []);

  // Signed in: the tour, page by page.
  await driver.executeScript(`localStorage.setItem('brix_session_token', '${TOKEN}');`);
  await driver.get('quillory://localhost/tour');
  await shown(driver, 'tour', '[data-part="pager"]');
  for (let n = 1; n <= 8; n++) {
    await visible(driver, By.css(`[role="img"][aria-label="Page ${n} of 8"]`), `tour page ${n}`);
    await waitFor(() => driver.executeScript(`const p = document.querySelector('[data-part="pager"]'); return Math.abs(p.scrollLeft - ${n - 1} * p.clientWidth) < 1;`), 10000, `tour page ${n} in view`);
    // The tour's pages hold no heading that the window's width holds back; the pager stays as it is.
    await look(`tour page ${n}`, { widen: false });
    if (n < 8) await press(driver, button('Next'), 'Next');
  }

  // The journey's screens, each opened afresh.
  const screens = [
    ['index', '[data-part="pip-tile"]:not([data-stage="loading"])'],
    ['pip', '[data-step="form"][data-state="current"]'],
    ['register-dwp', 'button'],
    ['call-marlo', '[data-item="evidence"]'],
    ['pip-declaration', 'input'],
    ['pip-submitted', '[data-testid="seal"]'],
  ];
  for (const [route, ready] of screens) {
    await driver.get(`quillory://localhost/${route === 'index' ? '' : route}`);
    await shown(driver, route, ready);
    await look(route);
  }

  // The form screen opens the claim form in the window `form`: its text twice as large, in the window's width.
  await driver.get('quillory://localhost/pip-form');
  await shown(driver, 'pip-form', 'button');
  await look('form, cover');
  await press(driver, button('Begin your review'), 'the review cover');
  await visible(driver, byText('*', 'Start filling my form'), 'the form view');
  await look('form, begun');
  await switchToWindow(driver, 'form');
  await waitFor(
    async () => new URL(await driver.getCurrentUrl()).pathname.startsWith('/eligibility/') && (await driver.findElements(By.css('h1.govuk-heading-l'))).length > 0,
    30000,
    'the claim form’s first page',
  );
  // Its text, in rems as the form sizes it, doubles with the root's; its breakpoints are in ems as well,
  // so at twice the text it lays itself out as for a narrow window, where a large heading is 1.5 rem.
  assert.deepEqual(
    await driver.executeScript(
      "return [getComputedStyle(document.documentElement).fontSize, getComputedStyle(document.querySelector('h1.govuk-heading-l')).fontSize, innerWidth];",
    ),
    ['32px', '48px', 960],
  );
  await switchToWindow(driver, 'main');

  assert.deepEqual(problems, []);
});
