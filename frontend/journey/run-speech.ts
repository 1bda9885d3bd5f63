// What the form screen announces of a run. The status line shows the run's latest line as it is,
// engine tags and page addresses included; a screen reader hears only what the claimant must know —
// each pause, a stop, a refusal to start, the end — in words.
import { TEXTS } from "../engine/run-controller";
import type { RunState } from "../engine/types";

const TAG = /^\[[A-Z]+\]\s*/;
const ADDRESS = String.raw`https?:\/\/[^\s"'<>()]*[^\s"'<>().,;:!?]`;

/** A line with its engine tag taken off and its addresses told in words. */
export function inWords(line: string): string {
  return line
    .replace(TAG, "")
    .replace(new RegExp(String.raw`\s*\(\s*${ADDRESS}\s*\)`, "g"), "")
    .replace(new RegExp(String.raw`\s+at\s+${ADDRESS}`, "g"), "")
    .replace(new RegExp(String.raw`\bshowing\s+${ADDRESS}`, "g"), "showing another website")
    .replace(new RegExp(String.raw`\bto\s+${ADDRESS}`, "g"), "to your form")
    .replace(new RegExp(ADDRESS, "g"), "another website")
    // A page of the form named by its key, such as "eligibility/check-if-eligible".
    .replace(/"[\w<>-]+(?:\/[\w<>-]+)+"/g, "this page")
    .replace(/\s+/g, " ")
    .trim();
}

/**
 * What the run's state and latest line announce: nothing while the run fills the form (the filling
 * cover says so) or fetches the answers, nothing for the engine's notes on its progress; otherwise the
 * line in words — the pause's reason, "Stopped", why the run could not start, the end. Of the engine's
 * tagged lines only a pause's is news: "[PAUSE]", or "[PIP]" when the run has stopped on it (the
 * declaration page's verdict).
 */
export function spokenStatus(runState: RunState, line: string): string {
  if (runState === "running" || line === TEXTS.fetching) return "";
  const tag = TAG.exec(line)?.[0].trim();
  if (tag !== undefined && tag !== "[PAUSE]" && !(tag === "[PIP]" && runState === "paused")) return "";
  return inWords(line);
}
