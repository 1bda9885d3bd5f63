// Looks, answer objects and engines for the decision tables.
import { answersFixture } from "../../../../devstack/brix/src/fixtures";
import { createRunner, emptyRecord, LIVE_ORIGIN, type ClaimRecord } from "../../../engine/decide";
import type { AnswerObject, EvidenceUpload, Look } from "../../../engine/types";

export const SANDBOX = "http://127.0.0.1:4100";
export const LIVE = LIVE_ORIGIN;
export const MODES = [
  ["sandbox", SANDBOX],
  ["live", LIVE],
] as const;

export const ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
export const CONTINUE = { do: "click", selector: "main #continue-button" } as const;

/** A look of a page of the given origin: the path, with "<id>" standing for an identifier. */
export function look(path: string, over: Partial<Look> = {}, origin: string = SANDBOX): Look {
  return {
    url: origin + path.replace(/<id>/g, ID),
    title: "PIP claim (sandbox) – GOV.UK",
    error: null,
    taskRows: [],
    summaryListNames: [],
    bulletListNames: [],
    dropdowns: {},
    tickboxes: [],
    ...over,
  };
}

/**
 * The stand-in back end's complete answers, made a claim the form can take whole: the condition
 * it gives by name only gets a start and a description, which the condition pages ask for.
 */
export function complete(): AnswerObject {
  const answers = answersFixture("complete") as AnswerObject;
  const conditions = (answers.conditions_medication_treatment as AnswerObject).conditions as unknown[];
  const bare = conditions.findIndex((item) => typeof item === "string");
  if (bare >= 0) conditions[bare] = { name: conditions[bare], approximate_start_date: "2020", about: "Worry and panic that keep me at home." };
  return answers;
}

export function sparse(): AnswerObject {
  return answersFixture("sparse") as AnswerObject;
}

/** A record of a claim whose first part has been read back (with nothing in it): the run reads no more of it. */
export function keptRecord(): ClaimRecord {
  return { ...emptyRecord(), firstPart: {} };
}

/** An engine for these answers; `record` is what this computer keeps of the claim, shared by engines given the same one. */
export function engine(answers: AnswerObject, origin: string = SANDBOX, evidence: EvidenceUpload[] = [], carriedOn = false, record: ClaimRecord = keptRecord()) {
  const lines: string[] = [];
  const runner = createRunner({ answers, origin, log: (line) => lines.push(line), evidence, carriedOn, record });
  return { decide: runner.decide, answerNotTaken: runner.answerNotTaken, update: runner.update, lines, record };
}

/** Every texts a decision puts on a page. */
export function valuesOf(actions: { value?: string; option?: string; selector: string }[]): string[] {
  return actions.flatMap((a) => [a.value, a.option].filter((v): v is string => v !== undefined));
}

export function file(name: string, text = name): EvidenceUpload {
  return { name, type: "application/pdf", base64: Buffer.from(text).toString("base64") };
}
