// The engine's exchanges with the back end: the claimant's answers, and the filled and submitted reports.
import { callBrix } from "../foundation/brix";
import { requireSessionAccount } from "../foundation/account-api";
import { readSessionAccount, requireSessionToken } from "../foundation/storage";
import { ReportQueue } from "./report-queue";
import type { AnswerObject } from "./types";

function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

/** The claimant's answer object; fails when the reply holds none, so no run starts on empty answers. */
export async function fetchAnswerObject(): Promise<AnswerObject> {
  const sessionToken = await requireSessionToken();
  const reply = await callBrix<unknown>("/api/mobile/answer-object", { method: "GET", sessionToken });
  const answers = isRecord(reply) ? reply.answers : undefined;
  if (!isRecord(answers)) throw new Error("Your answers aren’t ready yet");
  return answers;
}

export async function reportPipFormFilled(): Promise<void> {
  const sessionToken = await requireSessionToken();
  await callBrix("/api/mobile/pip-form-filled", { method: "POST", body: { device: "desktop" }, sessionToken });
}

export async function reportPipSubmitted(): Promise<void> {
  const sessionToken = await requireSessionToken();
  await callBrix("/api/mobile/pip-form-submitted", { method: "POST", sessionToken });
}

const reason = (e: unknown) => (e instanceof Error ? e.message : e);

/** Sends the filled report without holding up the run; a failure is written to the console only. */
export function sendFilledReport(): Promise<void> {
  return reportPipFormFilled().catch((e: unknown) => console.error("BRIX wasn't told the form is filled in: " + reason(e)));
}

/** Sends the submitted report without holding up the run; a failure is written to the console only. */
export function sendSubmittedReport(): Promise<void> {
  return reportPipSubmitted().catch((e: unknown) => console.error("BRIX wasn't told about the submission: " + reason(e)));
}

/** The filled and submitted reports of the signed-in account, kept until the back end has them. */
export const pendingReports = new ReportQueue({
  send: { filled: reportPipFormFilled, submitted: reportPipSubmitted },
  account: () => requireSessionAccount().catch(() => null),
  knownAccount: readSessionAccount,
});
