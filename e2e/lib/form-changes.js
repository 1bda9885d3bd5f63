// Helpers for full-app tests of a claimant who changes things while a run fills the claim-service
// sandbox: the back ends (the sandbox, optionally behind a proxy that can hold a request), claimants
// of their own, the app's screens as the claimant moves between them, the run let go on with the
// claimant answering their own pages, the form window closed by hand, and the end of a road: the
// sandbox's record compared with what the claimant has, by the rule the browser roads apply
// (frontend/tests/browser/engine/roads/verdict.ts).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { request as httpRequest, createServer } from 'node:http';

import { By } from 'selenium-webdriver';

import { answerClaimantPage, TYPED_DETAILS } from '../../devstack/claim-service/test-support/claimant.mjs';
import { startSandbox } from '../../devstack/claim-service/test-support/index.mjs';
import { controlBrix, invoke, startBrix, switchToWindow, waitFor } from './app.js';
import { withFrontEndModule } from './claim-compare.js';
import { FILE_DIALOG_SCRIPT, LISTEN_SCRIPT } from './claim-run.js';

export const DECLARATION = '/health-information/submit-application/declaration';
export const FORM_PORT = 4100;
const BRIX_PORT = 4000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ------------------------------------------------------------------------------------------------
// The back ends

/**
 * A proxy on `port` in front of `target`. Every request goes on at once, but for the first one a hold
 * (`hold(picks)`) picks by method and path: that one waits until the hold's `release()`, and then goes
 * on whether or not the browser that sent it is still there, as a request already on its way does;
 * or until its `drop()`, and then never reaches the service. The hold's `held` settles when that
 * request has arrived.
 */
export async function startHoldingProxy({ port, target }) {
  let holding = null;
  const server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      const hold = holding && holding.picks(req.method, req.url) ? holding : null;
      if (hold) {
        holding = null;
        hold.arrived();
        if ((await hold.released) === 'drop') return res.destroy();
      }
      const out = httpRequest(`${target}${req.url}`, { method: req.method, headers: req.headers, agent: false }, (answer) => {
        if (res.destroyed) return answer.resume();
        res.writeHead(answer.statusCode ?? 502, answer.headers);
        answer.pipe(res);
      });
      out.on('error', () => {
        if (!res.headersSent && !res.destroyed) res.writeHead(502).end();
      });
      out.end(Buffer.concat(chunks));
    });
  });
  await new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', ok);
  });
  const releases = new Set();
  return {
    origin: `http://127.0.0.1:${port}`,
    hold(picks) {
      let arrived;
      let release;
      const held = new Promise((r) => (arrived = r));
      const released = new Promise((r) => (release = r));
      releases.add(release);
      holding = { picks, arrived, released };
      return { held, release: () => release('send'), drop: () => release('drop') };
    },
    async stop() {
      for (const release of releases) release();
      server.closeAllConnections();
      await new Promise((r) => server.close(r));
    },
  };
}

/**
 * The sandbox and the stand-in back end aimed at it: the sandbox on the form's port, or, with
 * `proxy`, on a port of its own behind a holding proxy on the form's port. Gives {sandbox, proxy,
 * brix, accessKey, formOrigin}; each part has stop().
 */
export async function startBackEnds({ proxy = false } = {}) {
  const accessKey = `e2e-${randomBytes(12).toString('hex')}`;
  const started = {};
  try {
    started.sandbox = await startSandbox({ port: proxy ? 0 : FORM_PORT, accessKey });
    if (proxy) started.proxy = await startHoldingProxy({ port: FORM_PORT, target: started.sandbox.origin });
    const formOrigin = `http://127.0.0.1:${FORM_PORT}`;
    started.brix = await startBrix({ port: BRIX_PORT, args: ['--form-origin', formOrigin, '--form-access-key', accessKey] });
    return { ...started, accessKey, formOrigin };
  } catch (e) {
    await Promise.allSettled(Object.values(started).map((s) => s.stop()));
    throw new Error(`the back ends need 127.0.0.1:${FORM_PORT} and :${BRIX_PORT} (run inside a network namespace of your own): ${e.message}`);
  }
}

/** A claimant of their own on the stand-in, with answers ready and the sandbox as their form. */
export async function makeClaimant(ends, { phone, answers }) {
  const who = { phone, key: phone.replace(/\s/g, ''), password: `changes-${phone.replace(/\s/g, '')}`, answers };
  await controlBrix(ends.brix, 'POST', '/__standin/accounts', {
    phone: who.key,
    password: who.password,
    firstName: 'Rowena',
    lastName: 'Fairweather',
    pipForm: { origin: ends.formOrigin, accessKey: ends.accessKey },
    claim: { stage: 'ready', answers, dwpRegisteredAt: '2025-03-04T10:00:00Z', lastCallAt: '2025-03-05T10:00:00Z' },
  });
  return who;
}

/** The claimant's answers corrected on the back end, as the call with Marlo would leave them. */
export const setAnswers = (ends, who, answers) => {
  who.answers = answers;
  return controlBrix(ends.brix, 'PATCH', `/__standin/accounts/${who.key}/claim`, { answers });
};

// ------------------------------------------------------------------------------------------------
// The app's screens, as the claimant moves between them

const front = 'section[data-route]:not([aria-hidden="true"])';

// In the page: the screen in front, its buttons by accessible name, and what the form screen shows of
// the run; the last event the test heard (LISTEN_SCRIPT of claim-run.js) tells whether the run has
// decided on the page the window last loaded.
const VIEW_SCRIPT = `
  const screens = [...document.querySelectorAll(arguments[0])];
  const screen = screens[screens.length - 1];
  const text = (sel) => ((screen && screen.querySelector(sel)?.textContent) || '').replace(/\\s+/g, ' ').trim();
  const buttons = [...(screen ? screen.querySelectorAll('button, [role="button"], [role="link"]') : [])]
    .map((b) => (b.getAttribute('aria-label') || b.textContent || '').replace(/\\s+/g, ' ').trim());
  const events = (window.__claimTest && window.__claimTest.events) || [];
  const last = events[events.length - 1];
  const load = [...events].reverse().find((e) => e.load !== undefined);
  return {
    route: screen ? screen.getAttribute('data-route') : '',
    strip: text('[data-testid="progress-strip"]'),
    status: text('[data-testid="run-status"]'),
    signed: Boolean(screen && screen.textContent.includes('Signed by ')),
    buttons,
    looks: events.filter((e) => e.look !== undefined).length,
    settled: Boolean(last && last.look !== undefined && load && load.finished && load.load === last.look),
    url: (last && last.look) || '',
  };`;

// The window `main`'s handle, by driver. Finding it again by asking each window its address would
// wait on the window `form` while a page of it is still loading.
const mainHandles = new WeakMap();

/** Switches to the window `main`. */
export async function toMain(driver) {
  const known = mainHandles.get(driver);
  if (known) {
    if ((await driver.getWindowHandle().catch(() => null)) !== known) await driver.switchTo().window(known);
    return;
  }
  mainHandles.set(driver, await switchToWindow(driver, 'main'));
}

export async function view(driver) {
  await toMain(driver);
  return driver.executeScript(VIEW_SCRIPT, front);
}

async function until(driver, check, what, timeoutMs = 60000) {
  try {
    await waitFor(check, timeoutMs, what);
  } catch (e) {
    const v = await view(driver).catch(() => null);
    throw new Error(`${e.message}; ${v ? `on ${v.route}, status "${v.status}", buttons ${v.buttons.join(' | ')}` : 'main unreadable'}`);
  }
}

/** Presses the button (or link) of that name on the screen in front, once it shows. */
export async function pressOn(driver, name) {
  const locator = By.xpath(`(//section[@data-route][not(@aria-hidden="true")])[last()]//*[(self::button or @role="button" or @role="link") and (normalize-space()=${JSON.stringify(name)} or @aria-label=${JSON.stringify(name)})]`);
  await waitFor(
    async () => {
      for (const el of await driver.findElements(locator)) {
        if (await el.isDisplayed()) {
          await el.click();
          return true;
        }
      }
      return false;
    },
    30000,
    `pressing "${name}"`,
  );
}

const onScreen = (driver, route) => until(driver, async () => (await view(driver)).route === route, `the screen ${route}`);

/** Signs in through the account screen (signing out whoever is signed in), past the tour, to home. */
export async function signInAs(driver, who) {
  await toMain(driver);
  await driver.get('quillory://localhost/manage-account');
  await until(driver, async () => {
    const v = await view(driver);
    return v.route === 'manage-account' && (v.buttons.includes('Sign out') || v.buttons.includes('Sign in'));
  }, 'the account screen');
  if ((await view(driver)).buttons.includes('Sign out')) await signOut(driver);
  // The fields of the screen in front (not those of the screen going out), typed into again until each
  // holds what was typed: the screen may still be coming in.
  for (const [label, text] of [['Mobile number', who.phone], ['Password', who.password]]) {
    const field = By.xpath(`(//section[@data-route][not(@aria-hidden="true")])[last()]//input[@aria-label=${JSON.stringify(label)}]`);
    await waitFor(
      async () => {
        const el = await driver.findElement(field);
        await el.clear();
        await el.sendKeys(text);
        return (await el.getAttribute('value')) === text;
      },
      30000,
      `typing into "${label}"`,
    );
  }
  await pressOn(driver, 'Sign in');
  await until(driver, async () => ['index', 'tour'].includes((await view(driver)).route), 'the screen after signing in');
  if ((await view(driver)).route === 'tour') await pressOn(driver, 'Skip');
  await onScreen(driver, 'index');
}

/** Signs out on the account screen, reached from home by its Account button. */
export async function signOut(driver) {
  const v = await view(driver);
  if (v.route !== 'manage-account') {
    await toHome(driver);
    await pressOn(driver, 'Account');
    await onScreen(driver, 'manage-account');
  }
  await pressOn(driver, 'Sign out');
  await until(driver, async () => (await view(driver)).buttons.includes('Sign in'), 'the signed-out account screen');
}

async function toHome(driver) {
  for (let moves = 0; moves < 6; moves++) {
    const v = await view(driver);
    if (v.route === 'index') return;
    if (v.buttons.includes('Go back')) await pressOn(driver, 'Go back');
    else if (v.buttons.includes('Close')) await pressOn(driver, 'Close');
    else await driver.get('quillory://localhost/');
    await until(driver, async () => (await view(driver)).route !== v.route, `leaving ${v.route}`);
  }
  throw new Error('could not reach the home screen');
}

/** Opens a row of the claim screen's checklist, when it is shut, to show its button or link. */
async function openRow(driver, pattern) {
  const rows = await driver.findElements(By.css(`section[data-route="pip"] button[aria-expanded]`));
  for (const row of rows) {
    if (!pattern.test((await row.getText()).replace(/\s+/g, ' '))) continue;
    if ((await row.getAttribute('aria-expanded')) !== 'true') await row.click();
    return;
  }
}

// The claim screen's ways to the form screen: a claim not begun, a run going on, a claim begun on the form.
const WAYS_TO_THE_FORM = ['Check and submit my form', 'Back to my form', 'Carry on with my form'];

/**
 * The form screen, reached as the claimant reaches it (home, the claim screen, its form row), past the
 * review's cover. Once its form view shows, the test listens to the run again (LISTEN_SCRIPT): after
 * the view's own listeners, so the app has heard each page's report before the test does.
 */
export async function toFormScreen(driver) {
  let v = await view(driver);
  if (v.route !== 'pip-form') {
    if (v.route !== 'pip') {
      await toHome(driver);
      await waitFor(
        async () => {
          for (const tile of await driver.findElements(By.css('section[data-route="index"] [data-part="pip-tile"]:not([aria-busy="true"])'))) await tile.click();
          return (await view(driver)).route === 'pip';
        },
        30000,
        'the claim screen, from the claim card',
      );
    }
    await until(driver, async () => (await driver.findElements(By.css('section[data-route="pip"] button[aria-expanded]'))).length > 0, 'the claim screen’s steps');
    await openRow(driver, /^Check and submit your form/);
    const way = await waitFor(async () => (await view(driver)).buttons.find((b) => WAYS_TO_THE_FORM.includes(b)), 30000, 'the way to the form');
    await pressOn(driver, way);
    await onScreen(driver, 'pip-form');
  }
  await until(driver, async () => {
    v = await view(driver);
    return v.buttons.includes('Begin your review') || v.strip !== '';
  }, 'the form screen');
  if (v.buttons.includes('Begin your review')) {
    await pressOn(driver, 'Begin your review');
    await until(driver, async () => (await view(driver)).strip !== '', 'the form view');
  }
  assert.equal(await driver.executeAsyncScript(LISTEN_SCRIPT), true);
}

/** Back from the form screen to the claim screen (the form window closes with the form view). */
export async function leaveFormScreen(driver) {
  await pressOn(driver, 'Go back');
  await onScreen(driver, 'pip');
}

/**
 * In the call step, reached from the claim screen by "Change my details": removes the files named in
 * `remove`, then adds `add` through the file dialog; back on the claim screen afterwards.
 */
export async function changeEvidence(driver, { remove = [], add = [] }) {
  if ((await view(driver)).route === 'pip-form') await leaveFormScreen(driver);
  await openRow(driver, /Your call with Marlo/);
  await pressOn(driver, 'Change my details');
  await onScreen(driver, 'call-marlo');
  const item = 'section[data-route="call-marlo"] [data-item="evidence"]';
  const listed = () => driver.executeScript(`return [...document.querySelectorAll(arguments[0])].map((el) => el.getAttribute('aria-label'))`, `${item} [data-part="file"] button`);
  for (const name of remove) {
    await until(driver, async () => (await listed()).includes(`Remove ${name}`), `"${name}" listed`);
    await pressOn(driver, `Remove ${name}`);
    await until(driver, async () => !(await listed()).includes(`Remove ${name}`), `"${name}" removed`);
  }
  for (const f of add) {
    await driver.executeScript(FILE_DIALOG_SCRIPT, [{ name: f.name, type: f.type, base64: f.bytes.toString('base64') }]);
    const before = (await listed()).length;
    await pressOn(driver, before > 0 ? 'Add another file' : 'Add a file');
    await until(driver, async () => (await listed()).length === before + 1, `"${f.name}" added`);
  }
  await pressOn(driver, 'Close');
  await onScreen(driver, 'pip');
}

/** Files put straight into the account's evidence store, as the call step keeps them. */
export async function storeEvidence(driver, who, files) {
  const done = await driver.executeAsyncScript(
    `const [db, files, done] = arguments;
     const req = indexedDB.open(db, 1);
     req.onupgradeneeded = () => req.result.createObjectStore('files', { keyPath: 'name' });
     req.onerror = () => done(String(req.error));
     req.onsuccess = () => {
       const tx = req.result.transaction('files', 'readwrite');
       for (const f of files) tx.objectStore('files').put({ name: f.name, type: f.type, bytes: Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0)) });
       tx.oncomplete = () => { req.result.close(); done(true); };
       tx.onerror = () => done(String(tx.error));
     };`,
    `quillory-evidence:${who.key}`,
    files.map((f) => ({ name: f.name, type: f.type, base64: f.bytes.toString('base64') })),
  );
  assert.equal(done, true);
}

// ------------------------------------------------------------------------------------------------
// The run

/** Presses the run button when it offers to start or carry on; gives what it pressed, or null. */
export async function goOn(driver) {
  const v = await view(driver);
  const name = v.buttons.find((b) => b === 'Start filling my form' || b === 'Carry on filling my form');
  if (!name) return null;
  await pressOn(driver, name);
  await until(driver, async () => !(await view(driver)).buttons.includes(name), 'the run to go on');
  return name;
}

/** Stops the run. */
export async function stopRun(driver) {
  await pressOn(driver, 'Stop filling my form');
  await until(driver, async () => (await view(driver)).status === 'Stopped', 'the run to stop');
}

/**
 * The claimant's turn in the window `form`, once the page is as the run left it (a mark sent the way
 * the run's scripts are comes after them); gives what they did, or null when the page went on to
 * another before the mark showed (the run had not finished with it after all).
 */
async function answerAsClaimant(driver, turn) {
  const mark = `document.documentElement.dataset.claimantTurn = ${JSON.stringify(String(turn))};\ntrue;`;
  assert.deepEqual(await invoke(driver, 'inject_form', { script: mark }), { ok: null });
  await switchToWindow(driver, 'form');
  try {
    const marked = async () => (await driver.executeScript('return document.documentElement.dataset.claimantTurn')) === String(turn);
    if (!(await waitFor(marked, 10000, 'the form page as the run left it').catch(() => false))) return null;
    return await driver.executeScript(`return (${answerClaimantPage})(arguments[0], arguments[1]);`, TYPED_DETAILS, {});
  } finally {
    await toMain(driver);
  }
}

/**
 * Whether the app has carried out its decision on the last page report it heard, by the app's own
 * printed records (`output.log` in its data folder): a script sent to the form after the last report
 * (not the window check's empty script). A report can wait for the answers to be fetched again before
 * it is decided, so the run's state on screen may still be the previous page's.
 */
function decidedByRecords(dataHome) {
  const lines = readFileSync(join(dataHome, 'output.log'), 'utf8').split('\n');
  let last = -1;
  lines.forEach((line, i) => {
    if (line.includes('form page message: JSON object, type "look"')) last = i;
  });
  return last >= 0 && lines.slice(last + 1).some((line) => /inject_form: (\d+) chars/.test(line) && Number(/inject_form: (\d+) chars/.exec(line)[1]) > 5);
}

/**
 * Lets the run of the app (`startApp`'s handle) go on, answering as the claimant each page it pauses on
 * for them, until `until(view)` holds or the run comes to an end: the declaration offered, "Signed by …"
 * shown, a pause at the declaration, or a pause again on the page the claimant has just answered. Gives
 * {kind, status, path}.
 */
export async function runUntil(app, until_ = async () => false, { stallMs = 90000 } = {}) {
  const { driver } = app;
  let answered = { url: '', looks: -1 };
  let seen = { looks: -1, at: Date.now() };
  for (;;) {
    const v = await view(driver);
    const path = v.url ? new URL(v.url).pathname : '';
    const end = (kind) => ({ kind, status: v.status, path });
    if (v.looks !== seen.looks) seen = { looks: v.looks, at: Date.now() };
    else if (Date.now() - seen.at > stallMs) throw new Error(`the run stopped moving on ${path}: ${v.status}`);
    if (await until_(v)) return end('until');
    if (v.signed) return end('signed');
    if (v.buttons.includes('Go to the declaration')) return end('offered');
    const paused = v.strip.includes('The form needs you');
    if (paused && v.settled && v.looks !== answered.looks && decidedByRecords(app.dataHome)) {
      if (path === DECLARATION) return end('declaration pause');
      if (v.url === answered.url && v.looks - answered.looks <= 2) return end('stuck');
      answered = { url: v.url, looks: v.looks };
      if ((await answerAsClaimant(driver, v.looks)) === null) answered = { url: '', looks: -1 };
      continue;
    }
    if (paused && v.url === answered.url && v.looks === answered.looks && Date.now() - seen.at > 15000) return end('stuck');
    // Opened again, the window's first page lets the run go on by itself.
    if (paused && /^Filling paused because the form window was closed/.test(v.status) && (await driver.getAllWindowHandles()).length === 1) return end('window closed');
    await sleep(100);
  }
}

/**
 * Closes the window `form` as its user would, with the window manager's request to close (the
 * virtual display has no window manager, so the request is sent straight to the window).
 */
export function closeFormWindowByHand() {
  const script = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XInternAtom.restype = ctypes.c_ulong
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d: sys.exit("no display")
root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
x.XQueryTree(ctypes.c_void_p(d), ctypes.c_ulong(x.XDefaultRootWindow(ctypes.c_void_p(d))), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count))
found = []
for i in range(count.value):
    name = ctypes.c_char_p()
    if x.XFetchName(ctypes.c_void_p(d), ctypes.c_ulong(children[i]), ctypes.byref(name)) and name.value == sys.argv[1].encode():
        found.append(children[i])
if len(found) != 1: sys.exit("windows named so: %d" % len(found))
e = Event()
e.xclient.type = 33
e.xclient.window = found[0]
e.xclient.message_type = x.XInternAtom(ctypes.c_void_p(d), b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(ctypes.c_void_p(d), b"WM_DELETE_WINDOW", 0)
x.XSendEvent(ctypes.c_void_p(d), ctypes.c_ulong(found[0]), 0, 0, ctypes.byref(e))
x.XFlush(ctypes.c_void_p(d))
x.XCloseDisplay(ctypes.c_void_p(d))
`;
  execFileSync('python3', ['-c', script, 'Your PIP form'], { stdio: ['ignore', 'ignore', 'pipe'] });
}

// ------------------------------------------------------------------------------------------------
// The end of a road

/**
 * What the sandbox's record differs in from what the claimant has (their answers, with the evidence
 * files they keep), each difference with the words a pause could name it by.
 */
export async function differences(sandbox, answers, files) {
  const recorded = await sandbox.claim();
  const expected = { ...answers, supporting_evidence: { upload_now: files.length > 0, files: files.map((f) => f.name) } };
  return withFrontEndModule('/tests/browser/engine/roads/verdict.ts', ({ gapsOf }) => gapsOf(recorded, expected, files));
}

/**
 * The end of a road: the sandbox's record compared with what the claimant has. The declaration is
 * never offered, nor "Signed by …" shown, while they differ; a pause names every difference; a pause
 * that says a file "already went up" says so only of a file the form received.
 */
export async function assertRoadEnd(driver, sandbox, end, answers, files) {
  const gaps = await differences(sandbox, answers, files);
  const lines = gaps.map((g) => `  - ${g.line}`).join('\n');
  const shown = await view(driver);
  // How the road ended, on the test's output.
  console.log(`road's end: ${end.kind} on ${end.path || '(no page)'}, ${gaps.length} difference(s)${end.status ? `; status: ${end.status}` : ''}`);
  if (end.kind === 'offered' || end.kind === 'signed' || shown.buttons.includes('Go to the declaration') || shown.signed) {
    assert.deepEqual(gaps.map((g) => g.line), [], `the declaration is offered (or signed) while the form differs:\n${lines}`);
    return { gaps, end };
  }
  const missed = await withFrontEndModule('/tests/browser/engine/roads/verdict.ts', ({ unnamed }) => unnamed(gaps, end.status));
  assert.deepEqual(missed.map((g) => g.line), [], `the run ended in a pause (${end.status}) that does not name every difference`);
  const uploaded = new Set((await sandbox.claim()).uploads.map((u) => u.name));
  for (const [, name] of end.status.matchAll(/"([^"]+)" already went up/g)) assert.ok(uploaded.has(name), `the pause says "${name}" already went up, but the form never received it`);
  return { gaps, end };
}
