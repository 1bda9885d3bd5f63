// A filling run through the real app, as the window `main` hears it and as the claimant answers the
// pages it leaves to them in the window `form`.
import assert from 'node:assert/strict';

import { answerClaimantPage, TYPED_DETAILS } from '../../devstack/claim-service/test-support/claimant.mjs';
import { invoke, switchToWindow, waitFor } from './app.js';

/** The form's declaration page, where a run that has filled the form pauses. */
export const DECLARATION = '/health-information/submit-application/declaration';

// The run, as the window `main` hears it: every form-window load and every look the page posted.

export const LISTEN_SCRIPT = `
  const done = arguments[arguments.length - 1];
  const heard = (window.__claimTest = { events: [] });
  Promise.all([
    window.__QUILLORY__.listen('form-load', (e) => heard.events.push({ load: e.payload.url, finished: e.payload.finished, error: e.payload.error })),
    window.__QUILLORY__.listen('form-message', (e) => {
      try {
        const m = JSON.parse(e.payload);
        if (m && m.type === 'look') {
          heard.events.push({ look: m.look.url });
          heard.handle = m.look.handle;
        }
        if (m && m.type === 'error') heard.failures = (heard.failures || 0) + 1;
      } catch {}
    }),
  ]).then(() => done(true), (e) => done(String(e)));`;

// What `main` shows of the run, and which look it last decided on: the last event is a look of the
// page the form window last loaded, so the run has read that page and carried out its decision's
// actions (the app hears each look before the test's own listener does); or the last event is a load
// that failed, after which the window still shows the page last read and nothing more is read.
export const RUN_STATE_SCRIPT = `
  const text = (sel) => (document.querySelector(sel)?.textContent || '').replace(/\\s+/g, ' ').trim();
  const events = window.__claimTest.events;
  const last = events[events.length - 1];
  const load = [...events].reverse().find((e) => e.load !== undefined);
  const look = [...events].reverse().find((e) => e.look !== undefined);
  const failed = Boolean(last && last.load !== undefined && last.finished && last.error !== undefined);
  return {
    strip: text('[data-testid="progress-strip"]'),
    declare: [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Go to the declaration'),
    status: text('[data-testid="run-status"]'),
    looks: events.filter((e) => e.look !== undefined).length,
    settled: failed ? Boolean(look) : Boolean(last && last.look !== undefined && load && load.finished && load.load === last.look),
    url: look && look.look,
  };`;

/**
 * Lets the run go on, answering each page it pauses on as the claimant in the window `form` (on the
 * road `choices`), until it pauses on the declaration. Fails with the status line when the run pauses
 * again on a page the claimant has just answered (unless `onPausedAgain`, given the run's state, takes
 * that turn and answers true), or when nothing new is read for `stallMs`. `onFirstPause` runs once, in
 * `main`, before the claimant answers the first page the run leaves them.
 */
export async function driveRun(driver, { choices, stallMs = 60000, onFirstPause, onPausedAgain } = {}) {
  const answered = [];
  const pauses = [];
  let handled = -1;
  let lastAnswered = '';
  let seen = { looks: 0, at: Date.now() };
  for (;;) {
    const state = await driver.executeScript(RUN_STATE_SCRIPT);
    if (state.looks !== seen.looks) seen = { looks: state.looks, at: Date.now() };
    else if (Date.now() - seen.at > stallMs) throw new Error(`the run stopped moving at ${state.url}: ${state.status}\nclaimant: ${answered.join('\n')}`);
    // A run that has filled the form waits at the declaration with "Go to the declaration" offered;
    // any other pause says the form needs the claimant.
    if (state.settled && state.declare && new URL(state.url).pathname === DECLARATION) return { answered, pauses };
    const paused = state.strip.includes('The form needs you');
    // A turn is a pause with what the run last read and said: a failed answer changes only the words.
    const turn = `${state.looks} ${state.status}`;
    if (!paused || !state.settled || turn === handled) {
      await new Promise((r) => setTimeout(r, 100));
      continue;
    }
    // A pause at the declaration (the form differs from the answers) is the caller's to judge.
    if (new URL(state.url).pathname === DECLARATION) return { answered, pauses };
    if (state.url === lastAnswered) {
      if (onPausedAgain && (await onPausedAgain(driver, state))) {
        handled = turn;
        answered.push(`${state.url}: again, after "${state.status}"`);
        await switchToWindow(driver, 'main');
        continue;
      }
      throw new Error(`the run paused again on ${state.url}: ${state.status}\nclaimant: ${answered.join('\n')}`);
    }
    handled = turn;
    lastAnswered = state.url;
    if (answered.length === 0 && onFirstPause) await onFirstPause(driver);
    pauses.push(new URL(state.url).pathname);
    answered.push(`${state.url}: ${(await answerInForm(driver, state.looks, choices)).join(', ')}`);
    await switchToWindow(driver, 'main');
  }
}

/**
 * The claimant's turn in the window `form`. A mark sent the same way as the run's scripts comes after
 * the run's last one, so once the page shows it, the page is as the run left it.
 */
export async function answerInForm(driver, turn, choices) {
  // A page that came in after the mark was sent (a load the window had begun before the pause) has no
  // mark: it is sent again, and whichever page shows the latest one is as the run left it.
  let sent = 0;
  const send = async () => {
    sent += 1;
    const mark = `document.documentElement.dataset.claimantTurn = ${JSON.stringify(`${turn}/${sent}`)};\ntrue;`;
    await switchToWindow(driver, 'main');
    assert.deepEqual(await invoke(driver, 'inject_form', { script: mark }), { ok: null });
    await switchToWindow(driver, 'form');
  };
  await send();
  let since = Date.now();
  await waitFor(
    async () => {
      if ((await driver.executeScript('return document.documentElement.dataset.claimantTurn')) === `${turn}/${sent}`) return true;
      if (Date.now() - since > 3000) {
        await send();
        since = Date.now();
      }
      return false;
    },
    15000,
    'the form page to be as the run left it',
  );
  return driver.executeScript(`return (${answerClaimantPage})(arguments[0], arguments[1]);`, TYPED_DETAILS, choices);
}

// In `main`: the desktop's file dialog, played in the page: the next file input the page opens is
// given these files ({name, type, base64}) as a claimant picking them all at once would.
export const FILE_DIALOG_SCRIPT = `
  const files = arguments[0];
  const click = HTMLInputElement.prototype.click;
  HTMLInputElement.prototype.click = function () {
    if (this.type !== 'file') return click.call(this);
    HTMLInputElement.prototype.click = click;
    const list = new DataTransfer();
    for (const f of files) {
      const bytes = Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0));
      list.items.add(new File([bytes], f.name, { type: f.type }));
    }
    this.files = list.files;
    this.dispatchEvent(new Event('change', { bubbles: true }));
  };`;
