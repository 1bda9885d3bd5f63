import { callBrix } from "./brix";
import { clearSessionToken, readSessionToken, requireSessionToken, saveSessionToken } from "./storage";

export interface Address {
  line1: string;
  line2: string;
  city: string;
  county: string;
  postcode: string;
}

/** The online claim service to fill and, for a sandbox copy, the access key of its gate page. */
export interface FormTarget {
  origin: string;
  accessKey?: string | null;
}

export interface Account {
  firstName: string;
  lastName: string;
  phone: string;
  address: Address;
  leadRef: string | null;
  /** "dev" marks a developer account. */
  role: string;
  pipForm: FormTarget;
}

/** Body of the sign-up request, keys in this order, as the claimant typed them. */
export interface SignUpRecord {
  firstName: string;
  lastName: string;
  email: string;
  phone: string;
  password: string;
}

export interface AccountChanges {
  firstName: string;
  lastName: string;
  address: Address;
}

interface SessionReply {
  leadRef: string | null;
  sessionToken: unknown;
}

// A session reply must carry a usable token; storing anything else would only fail every later request.
async function keepSession(reply: SessionReply | null): Promise<string | null> {
  const token = reply?.sessionToken;
  if (typeof token !== "string" || token === "") throw new Error("BRIX returned no session token");
  await saveSessionToken(token);
  return reply!.leadRef ?? null;
}

export async function createAccount(record: SignUpRecord): Promise<string> {
  const { firstName, lastName, email, phone, password } = record;
  const reply = await callBrix<{ accountId: string }>("/api/mobile/account/sign-up", {
    method: "POST",
    body: { firstName, lastName, email, phone, password },
  });
  return reply.accountId;
}

export async function confirmPhone(accountId: string, code: string): Promise<string | null> {
  const reply = await callBrix<SessionReply>("/api/mobile/account/sign-up/confirm-phone", {
    method: "POST",
    body: { accountId, code },
  });
  return keepSession(reply);
}

export async function signIn(phone: string, password: string): Promise<string | null> {
  const reply = await callBrix<SessionReply>("/api/mobile/account/sign-in", {
    method: "POST",
    body: { phone, password },
  });
  return keepSession(reply);
}

export async function requestPasswordReset(phone: string): Promise<void> {
  await callBrix("/api/mobile/account/password-reset", { method: "POST", body: { phone } });
}

export async function resetPassword(phone: string, code: string, newPassword: string): Promise<string | null> {
  const reply = await callBrix<SessionReply>("/api/mobile/account/password-reset/confirm", {
    method: "POST",
    body: { phone, code, newPassword },
  });
  return keepSession(reply);
}

export async function fetchAccount(): Promise<Account> {
  const sessionToken = await requireSessionToken();
  return callBrix<Account>("/api/mobile/account", { method: "GET", sessionToken });
}

export async function updateAccount(changes: AccountChanges): Promise<Account> {
  const sessionToken = await requireSessionToken();
  return callBrix<Account>("/api/mobile/account", { method: "PATCH", body: changes, sessionToken });
}

/** Deletes the account; the stored token is cleared only when the back end accepted. */
export async function deleteAccount(): Promise<void> {
  const sessionToken = await requireSessionToken();
  await callBrix("/api/mobile/account", { method: "DELETE", sessionToken });
  await clearSessionToken();
}

/** Ends the session on the back end when one is stored; the stored token is cleared in every case. */
export async function signOut(): Promise<void> {
  const sessionToken = await readSessionToken();
  try {
    if (sessionToken) await callBrix("/api/mobile/account/session", { method: "DELETE", sessionToken });
  } finally {
    await clearSessionToken();
  }
}
