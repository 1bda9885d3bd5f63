// The decision cycle: each look of a page becomes a decision: the actions to carry out on the page, a
// pause with a text, a reload, a page to go to, or the end of the run.
import type { Decision, Look } from "../types";
import { DECLARATION_KEY, MAX_RELOADS, MAX_STEPS, RELOAD_DELAY, Stop, UPLOAD_PAGE_KEY, UPLOADED_FILES_KEY, type Engine, type Handler } from "./engine";
import { serviceTrouble, taskRowsOf } from "./looks";
import { pageKey, withoutFragment } from "./pages";
import { stageOneHandler } from "./stage-one";
import { stageTwoHandler } from "./stage-two";
import { quoted } from "./uploads";

const CONFIRMATION_WORDS = ["confirmation", "application-submitted", "application-sent", "submitted", "success", "complete"];

function isConfirmationKey(key: string): boolean {
  const lower = key.toLowerCase();
  return CONFIRMATION_WORDS.some((word) => lower === word || lower.endsWith(`/${word}`));
}

/** The handler of a page key of either stage. */
export function dispatch(stage: 1 | 2, key: string): Handler | undefined {
  return stage === 1 ? stageOneHandler(key) : stageTwoHandler(key);
}

/**
 * What the cycle leaves to the layer above it: the declaration page, and the pages of a read-back in
 * progress (given a look, the decision, or nothing when the look is not one it reads).
 */
export interface CycleHooks {
  declaration(engine: Engine, look: Look): Decision;
  read(engine: Engine, look: Look, key: string, stage: 1 | 2): Decision | undefined;
}

/**
 * A page of trouble in place of the form's page: loaded again by a plain GET after a delay, a bounded
 * number of times in a row, and never read for actions. Whatever the last decision sent did not reach
 * the form, as far as the run knows: a file it put up is named as not sent. A read-back under way goes
 * on with the page once it is back.
 */
function serviceError(engine: Engine, key: string, url: string, trouble: { status?: number }): Decision {
  engine.serviceErrorCount += 1;
  const { status } = trouble;
  engine.answerNotTaken(status === undefined ? "the form answered with a server error" : `the form's service answered with an error (${status})`);
  if (engine.serviceErrorCount > MAX_RELOADS) {
    const unsent = [...engine.filesNotSent];
    const files = unsent.length === 0 ? "" : `; ${quoted(unsent)} ${unsent.length === 1 ? "was" : "were"} not sent`;
    engine.stop(
      status === undefined
        ? `DWP keeps showing "Sorry, there is a problem with the service"${files}`
        : `The form's service keeps answering with an error (${status})${files}. Try again in a few minutes: press Stop, then Carry on`,
    );
  }
  const tries = `try ${engine.serviceErrorCount} of ${MAX_RELOADS}`;
  engine.log(
    status === undefined
      ? `[PIP] DWP service error on "${key}" — reloading in 5s (${tries})`
      : `[PIP] The form's service answered with an error (${status}) on "${key}" — loading the page again in 5s (${tries})`,
  );
  const reload: Decision = { actions: [], reloadIn: RELOAD_DELAY, reloadUrl: withoutFragment(url) };
  return engine.readPass !== null ? { ...reload, checking: true } : reload;
}

export function decideLook(engine: Engine, look: Look, hooks: CycleHooks): Decision {
  engine.actions = [];
  engine.goTo = null;
  try {
    const url = typeof look?.url === "string" ? look.url : "";
    const page = pageKey(url, engine.origin);
    if (!page) engine.stop(`Not on a PIP form page (${url}). Sign in, or get back to ${engine.origin}/home — the runner follows`);
    const rows = taskRowsOf(look);
    if (rows.length > 0) engine.lastTaskRows = rows;
    const { key, stage } = page;

    // A page of trouble at the service stands at the address of the page it replaced: it is told
    // before anything is read from the address, so it is never taken for the declaration, the
    // confirmation, a page to read back or a page to fill.
    const trouble = serviceTrouble(look);
    if (trouble) return serviceError(engine, key, url, trouble);

    // The run ends only on the service's page after the claimant has sent the claim from the
    // declaration page: an upload's or a section's "complete" page earlier in the form never ends it.
    if (stage === 2 && engine.declarationSeen && isConfirmationKey(key)) {
      engine.log(`[PIP] Confirmation page reached: ${url}`);
      return { actions: [], done: true };
    }

    // The upload the last decision made, answered by this page: the handlers of the page that follows
    // an upload read it as `uploadAnswered`.
    const sent = engine.uploadSent;
    engine.uploadSent = null;
    engine.uploadAnswered = sent;
    // Answered by anything but the list of uploaded files, an upload may or may not have reached the form:
    // what the form holds is read from its list again before anything more goes up.
    if (sent !== null && !(stage === 2 && key === UPLOADED_FILES_KEY)) engine.listedFiles = null;
    if (stage === 2 && key === DECLARATION_KEY) return hooks.declaration(engine, look);
    engine.serviceErrorCount = 0;

    const error = typeof look.error === "string" ? look.error : "";
    if (error.trim() !== "") {
      // The upload page back with an error has refused the file just put on it: the run names it.
      if (sent !== null && stage === 2 && key === UPLOAD_PAGE_KEY) {
        engine.filesRefused.set(sent.name, error);
        engine.stop(`The form refused "${sent.name}": ${error}. Upload a copy it takes on this page yourself, or go back to the uploaded files — filling carries on with the other files after`);
      }
      engine.stop(`The page shows an error: ${error}`);
    }

    engine.stepCount += 1;
    if (engine.stepCount > MAX_STEPS) engine.stop(`Over ${MAX_STEPS} steps — the runner may be looping`);

    const read = hooks.read(engine, look, key, stage);
    if (read) return read;

    const handler = dispatch(stage, key);
    if (!handler) {
      engine.log(`[COVERAGE] No handler for "${key}"`);
      engine.stop(`No handler for "${key}". Fill the page and click its button — the runner follows`);
    }
    engine.log(`[PIP] Step ${engine.stepCount}: ${key}`);
    handler(engine, key, look);
    return engine.goTo === null ? { actions: engine.actions } : { actions: [], goTo: engine.goTo };
  } catch (failure) {
    const text = failure instanceof Stop ? failure.text : `Unexpected error: ${failure instanceof Error ? failure.message : String(failure)}`;
    engine.log(`[PAUSE] ${text}`);
    return { actions: engine.actions, stop: text };
  }
}
