// The journey's one-shot requests: registration, the call, and the developer tools.
import { callBrix } from "../foundation/brix";
import { requireSessionToken } from "../foundation/storage";

async function post<T>(path: string): Promise<T> {
  const sessionToken = await requireSessionToken();
  return callBrix<T>(path, { method: "POST", sessionToken });
}

/** Tells the back end the claim is registered with the DWP; the reply is not read. */
export async function reportDwpRegistered(): Promise<void> {
  await post("/api/mobile/dwp-registered");
}

/** Asks Marlo to ring the claimant; gives the conversation's id. */
export async function requestPipDial(): Promise<string> {
  const reply = await post<{ conversationId: string } | null>("/api/mobile/pip-dial");
  return reply?.conversationId ?? "";
}

/** Wipes the claim's progress in the back end (developer accounts only). */
export async function resetPipProgress(): Promise<void> {
  await post("/api/mobile/pip-dev-tools/reset");
}

/** Adds a complete answer object to the claim (developer accounts only); gives its id. */
export async function fillAnswerObject(): Promise<string> {
  const reply = await post<{ answerObjectId: string }>("/api/mobile/pip-dev-tools/fill-answer-object");
  return reply.answerObjectId;
}
