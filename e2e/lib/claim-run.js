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
    window.__QUILLORY__.listen('form-load', (e) => heard.events.push({ load: e.payload.url, finished: e.payload.finished })),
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
// actions (the app hears each look before the test's own listener does).
export const RUN_STATE_SCRIPT = `
  const text = (sel) => (document.querySelector(sel)?.textContent || '').replace(/\\s+/g, ' ').trim();
  const events = window.__claimTest.events;
  const last = events[events.length - 1];
  const load = [...events].reverse().find((e) => e.load !== undefined);
  return {
    strip: text('[data-testid="progress-strip"]'),
    declare: [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Go to the declaration'),
    status: text('[data-testid="run-status"]'),
    looks: events.filter((e) => e.look !== undefined).length,
    settled: Boolean(last && last.look !== undefined && load && load.finished && load.load === last.look),
    url: last && last.look,
  };`;

/**
 * Lets the run go on, answering each page it pauses on as the claimant in the window `form` (on the
 * road `choices`), until it pauses on the declaration. Fails with the status line when the run pauses
 * again on a page the claimant has just answered, or when nothing new is read for `stallMs`.
 * `onFirstPause` runs once, in `main`, before the claimant answers the first page the run leaves them.
 */
export async function driveRun(driver, { choices, stallMs = 60000, onFirstPause } = {}) {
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
    if (!paused || !state.settled || state.looks === handled) {
      await new Promise((r) => setTimeout(r, 100));
      continue;
    }
    // A pause at the declaration (the form differs from the answers) is the caller's to judge.
    if (new URL(state.url).pathname === DECLARATION) return { answered, pauses };
    if (state.url === lastAnswered) throw new Error(`the run paused again on ${state.url}: ${state.status}\nclaimant: ${answered.join('\n')}`);
    handled = state.looks;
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
  const mark = `document.documentElement.dataset.claimantTurn = ${JSON.stringify(String(turn))};\ntrue;`;
  assert.deepEqual(await invoke(driver, 'inject_form', { script: mark }), { ok: null });
  await switchToWindow(driver, 'form');
  await waitFor(
    async () => (await driver.executeScript('return document.documentElement.dataset.claimantTurn')) === String(turn),
    15000,
    'the form page to be as the run left it',
  );
  return driver.executeScript(`return (${answerClaimantPage})(arguments[0], arguments[1]);`, TYPED_DETAILS, choices);
}
