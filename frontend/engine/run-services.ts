// What the run controller needs from the rest of the engine and from the back end, gathered in one
// record so the controller can be driven by fakes in tests and wired to the real pieces here.
import { fetchAccount } from "../foundation/account-api";
import { cancelReviewReminders, loadEvidenceForRun, scheduleReviewReminders } from "./evidence";
import { progressFromTaskRows } from "./progress";
import { fetchAnswerObject, pendingReports } from "./reports";
import { createRunner, isFormPage, isSandbox, type ClaimRecord } from "./decide";
import { findClaimRecord, keepClaimRecord, openClaimRecord } from "./form-record";
import { doScript, LOOK } from "./page-scripts";
import type { AnswerObject, Decision, EvidenceForRun, EvidenceUpload, FormTarget, Look, LookHandle, Progress, TaskRow, Action } from "./types";

/** One run's decision engine. */
export interface DecisionRunner {
  decide(look: Look): Decision;
  /** The answer of the last decision never reached the form: the run's own load of the next page failed. */
  answerNotTaken?(): void;
  /** Hands the engine the answers and evidence as they are now. */
  update?(inputs: { answers: AnswerObject; evidence: EvidenceUpload[] }): void;
}

export interface RunnerInput {
  answers: AnswerObject;
  origin: string;
  log: (line: string) => void;
  evidence: EvidenceUpload[];
  /** The run carries on after a stop on the page the form window shows. */
  carriedOn?: boolean;
  /** What this computer keeps of the claim; the engine adds to it and says so through `recordChanged`. */
  record?: ClaimRecord;
  recordChanged?: () => void;
}

/** The account as far as the run controller reads it. */
export interface AccountForRun {
  firstName: string;
  lastName: string;
  leadRef: string | null;
  pipForm?: FormTarget | null;
}

export interface RunServices {
  fetchAccount(): Promise<AccountForRun>;
  fetchAnswerObject(): Promise<AnswerObject>;
  /** Sends the report, kept until the back end has it; fails with the first try's failure. */
  reportPipFormFilled(): Promise<void>;
  reportPipSubmitted(): Promise<void>;
  /** Sends the reports kept for the signed-in account that the back end does not have yet. */
  sendPendingReports?(): Promise<void>;
  loadEvidenceForRun(): Promise<EvidenceForRun>;
  scheduleReviewReminders(): Promise<void>;
  cancelReviewReminders(): Promise<void>;
  createRunner(input: RunnerInput): DecisionRunner;
  isFormPage(url: string, origin: string): boolean;
  /** Whether an origin is a test copy of the claim service rather than the live one. */
  isSandbox(origin: string): boolean;
  progressFromTaskRows(rows: readonly TaskRow[]): Progress | null;
  /** The script carrying out a decision's actions on the elements a look saw (its handle), for a form of `origin`. */
  doScript(actions: Action[], handle: LookHandle | null, origin: string): string;
  /** The page script that reads the current page and posts a look. */
  look: string;
  /** The signed-in account's record of its claim on the form at an origin (a new one, kept, when none). */
  openClaimRecord?(origin: string): Promise<ClaimRecord>;
  keepClaimRecord?(origin: string, record: ClaimRecord): Promise<void>;
  /** The signed-in account's record of its claim on the form at an origin; null when it has none. */
  findClaimRecord?(origin: string): Promise<ClaimRecord | null>;
}

/** The pieces the running app uses. */
export const appServices: RunServices = {
  fetchAccount,
  fetchAnswerObject,
  reportPipFormFilled: () => pendingReports.deliver("filled"),
  reportPipSubmitted: () => pendingReports.deliver("submitted"),
  sendPendingReports: () => pendingReports.flush(),
  loadEvidenceForRun,
  scheduleReviewReminders,
  cancelReviewReminders,
  createRunner,
  isFormPage,
  isSandbox,
  progressFromTaskRows,
  doScript,
  look: LOOK,
  openClaimRecord,
  keepClaimRecord,
  findClaimRecord,
};
