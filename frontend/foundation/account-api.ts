import { callBrix, callBrixFor } from "./brix";
import { clearSessionToken, readSessionAccount, readSessionToken, rememberSessionAccount, requireSessionToken, saveSessionToken } from "./storage";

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

const SESSION_MEMBERS = ["leadRef", "sessionToken"] as const;

/** Sends a request that starts a session; its reply's token is stored before the `leadRef` is given. */
async function startSession(path: string, body: unknown): Promise<string | null> {
  // The token must be a usable text; storing anything else would only fail every later request.
  const reply = await callBrixFor<SessionReply>(path, { method: "POST", body }, SESSION_MEMBERS, (r) => typeof r.sessionToken === "string" && r.sessionToken !== "");
  await saveSessionToken(reply.sessionToken as string);
  return reply.leadRef;
}

export async function createAccount(record: SignUpRecord): Promise<string> {
  const { firstName, lastName, email, phone, password } = record;
  const reply = await callBrixFor<{ accountId: string }>(
    "/api/mobile/account/sign-up",
    { method: "POST", body: { firstName, lastName, email, phone, password } },
    ["accountId"],
  );
  return reply.accountId;
}

export function confirmPhone(accountId: string, code: string): Promise<string | null> {
  return startSession("/api/mobile/account/sign-up/confirm-phone", { accountId, code });
}

export function signIn(phone: string, password: string): Promise<string | null> {
  return startSession("/api/mobile/account/sign-in", { phone, password });
}

export async function requestPasswordReset(phone: string): Promise<void> {
  await callBrix("/api/mobile/account/password-reset", { method: "POST", body: { phone } });
}

export function resetPassword(phone: string, code: string, newPassword: string): Promise<string | null> {
  return startSession("/api/mobile/account/password-reset/confirm", { phone, code, newPassword });
}

// What the account screen reads of an account; `role` and `pipForm` may be left out.
const ACCOUNT_MEMBERS = ["firstName", "lastName", "phone", "address", "leadRef"] as const;
const hasAddress = (a: Account) => typeof a.address === "object" && a.address !== null;

/** The account of the stored session; the session's account is remembered for the records kept per account. */
export async function fetchAccount(): Promise<Account> {
  const sessionToken = await requireSessionToken();
  const account = await callBrixFor<Account>("/api/mobile/account", { method: "GET", sessionToken }, ACCOUNT_MEMBERS, hasAddress);
  if (typeof account.phone === "string" && account.phone !== "") rememberSessionAccount(sessionToken, account.phone);
  return account;
}

/**
 * The signed-in account that the records kept on this computer (evidence, the "no evidence" choice, the
 * declaration) belong to: its phone number, the back end's sign-in identity. Fails with "Sign in first"
 * without a session; asks the back end when the session's account is not known yet.
 */
export async function requireSessionAccount(): Promise<string> {
  await requireSessionToken();
  const known = readSessionAccount();
  if (known) return known;
  const { phone } = await fetchAccount();
  if (typeof phone !== "string" || phone === "") throw new Error("Can't tell which account is signed in");
  return phone;
}

export async function updateAccount(changes: AccountChanges): Promise<Account> {
  const sessionToken = await requireSessionToken();
  return callBrixFor<Account>("/api/mobile/account", { method: "PATCH", body: changes, sessionToken }, ACCOUNT_MEMBERS, hasAddress);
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
