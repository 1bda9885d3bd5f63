// The decision engine: pure decisions over a page look, the claimant's answers and the run's own
// small state. The run controller creates one engine per run, hands it every look, and hands it the
// answers and evidence again whenever they may have changed.
//
// The modules depend on each other in one direction: answers, values, pages, looks, items, uploads
// and record at the bottom; the engine's state above them; the stage handlers above that; the cycle,
// the expected values (the rule the read-back and the sandbox comparison share) and the read-back on top.
import type { Decision, Look } from "../types";
import { decideLook } from "./cycle";
import { Engine, type Inputs, type RunnerInput } from "./engine";
import { READ_BACK_HOOKS } from "./readback";

export interface Runner {
  decide(look: Look): Decision;
  /** The last decision's answer never reached the form (its load failed). */
  answerNotTaken(): void;
  /** Takes the answers and evidence as they are now. */
  update(inputs: Inputs): void;
}

export function createRunner(input: RunnerInput): Runner {
  const engine = new Engine(input);
  engine.log(`[PIP] Target: ${input.origin} (${engine.sandbox ? "sandbox" : "DWP"})`);
  return {
    decide: (look) => decideLook(engine, look, READ_BACK_HOOKS),
    answerNotTaken: () => engine.answerNotTaken(),
    update: (inputs) => engine.setInputs(inputs),
  };
}

export type { Inputs, RunnerInput };
export { answerAt, answerText, normalisedText, yesNoAnswer } from "./answers";
export { DECLARATION_KEY, MAX_STEPS, MAX_TEXT } from "./engine";
export { serviceTrouble } from "./looks";
export { isFormPage, isSandbox, LIVE_ORIGIN, pageKey, readUrl, STAGE_TWO_PREFIX } from "./pages";
export { emptyRecord, parseRecord, type ClaimRecord } from "./record";
export { CLAIMANT_ONLY_PAGES, PARTLY_FILLED_PAGES } from "./stage-one";
export { PLACEHOLDER_DOCUMENT } from "./stage-two";
export {
  checkField,
  COUNTIES,
  COUNTRY_NAMES,
  countryFromPostcode,
  FIELD_NORMALISERS,
  isCounty,
  MULTI_WORD_COUNTIES,
  normalisePhone,
  parseDate,
  plainText,
  splitAddress,
  splitAddressSimple,
} from "./values";
