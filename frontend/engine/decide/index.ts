// The decision engine: pure decisions over a page look, the claimant's answers and the run's own
// small state. The run controller creates one engine per run and hands it every look.
import type { Decision, Look } from "../types";
import { decideLook, Engine, type RunnerInput } from "./engine";
import { stageOneHandler } from "./stage-one";
import { stageTwoHandler } from "./stage-two";

export interface Runner {
  decide(look: Look): Decision;
  /** The last decision's answer never reached the form (its load failed). */
  answerNotTaken(): void;
}

export function createRunner(input: RunnerInput): Runner {
  const engine = new Engine(input);
  engine.log(`[PIP] Target: ${input.origin} (${engine.sandbox ? "sandbox" : "DWP"})`);
  const dispatch = (stage: 1 | 2, key: string) => (stage === 1 ? stageOneHandler(key) : stageTwoHandler(key));
  return {
    decide: (look) => decideLook(engine, look, dispatch),
    answerNotTaken: () => engine.answerNotTaken(),
  };
}

export type { RunnerInput };
export { answerAt, answerText, normalisedText, yesNoAnswer } from "./answers";
export { DECLARATION_KEY, MAX_STEPS, MAX_TEXT, serviceTrouble } from "./engine";
export { isFormPage, isSandbox, LIVE_ORIGIN, pageKey, readUrl, STAGE_TWO_PREFIX } from "./pages";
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
