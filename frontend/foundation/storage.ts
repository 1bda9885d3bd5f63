/**
 * Every local-storage key of the front end. The "no evidence" choice, the declaration, the register
 * step's ticks and the record of the account's claims on the form are kept per account, under their key followed by ":" and the account (`accountKey`); the
 * rest per device.
 */
export const SESSION_TOKEN_KEY = "brix_session_token";
/** The signed-in account, as the back end names it (its phone number); kept only beside a session token. */
export const SESSION_ACCOUNT_KEY = "brix_session_account";
export const TOUR_SEEN_KEY = "tour_seen";
export const PIP_NO_EVIDENCE_KEY = "pip_no_evidence";
export const PIP_DECLARATION_KEY = "pip_declaration";
export const DWP_PREP_TICKS_KEY = "dwp_prep_ticks";
/** What this computer keeps of each claim an account began on the form (engine/form-record.ts), per account. */
export const PIP_FORM_RECORD_KEY = "pip_form_record";

export const STORAGE_KEYS = [SESSION_TOKEN_KEY, SESSION_ACCOUNT_KEY, TOUR_SEEN_KEY, PIP_NO_EVIDENCE_KEY, PIP_DECLARATION_KEY, DWP_PREP_TICKS_KEY, PIP_FORM_RECORD_KEY] as const;

/**
 * The key of one account's record. Records stored before they were kept per account (under the bare
 * key) belong to no known account and are read by none.
 */
export function accountKey(base: string, account: string): string {
  return `${base}:${account}`;
}

// Each operation touches local storage at once (so a later read sees an unawaited write) and reports
// through its promise; a storage failure rejects with the platform's own error.
function run<T>(op: () => T): Promise<T> {
  try {
    return Promise.resolve(op());
  } catch (e) {
    return Promise.reject(e);
  }
}

export function getItemAsync(key: string): Promise<string | null> {
  return run(() => window.localStorage.getItem(key));
}

export function setItemAsync(key: string, value: string): Promise<void> {
  return run(() => window.localStorage.setItem(key, value));
}

export function deleteItemAsync(key: string): Promise<void> {
  return run(() => window.localStorage.removeItem(key));
}

/** Stores a new session's token; which account it belongs to is not known until the back end says. */
export function saveSessionToken(token: string): Promise<void> {
  return run(() => {
    window.localStorage.removeItem(SESSION_ACCOUNT_KEY);
    window.localStorage.setItem(SESSION_TOKEN_KEY, token);
  });
}

/** The stored session token; an empty stored text counts as no token. */
export async function readSessionToken(): Promise<string | null> {
  const token = await getItemAsync(SESSION_TOKEN_KEY);
  return token ? token : null;
}

export function clearSessionToken(): Promise<void> {
  return run(() => {
    window.localStorage.removeItem(SESSION_ACCOUNT_KEY);
    window.localStorage.removeItem(SESSION_TOKEN_KEY);
  });
}

/** The signed-in account as last learned from the back end, or null (no session, or not learned yet). */
export function readSessionAccount(): string | null {
  try {
    if (!window.localStorage.getItem(SESSION_TOKEN_KEY)) return null;
    return window.localStorage.getItem(SESSION_ACCOUNT_KEY) || null;
  } catch {
    return null;
  }
}

/** Records the account of a session, unless another session has begun since `token` was sent. */
export function rememberSessionAccount(token: string, account: string): void {
  try {
    if (window.localStorage.getItem(SESSION_TOKEN_KEY) === token) window.localStorage.setItem(SESSION_ACCOUNT_KEY, account);
  } catch {
    // Not remembered: the account is asked for again next time.
  }
}

/** The stored session token, or a failure "Sign in first" before anything is sent. */
export async function requireSessionToken(): Promise<string> {
  const token = await readSessionToken();
  if (!token) throw new Error("Sign in first");
  return token;
}

export async function tourSeen(): Promise<boolean> {
  return (await getItemAsync(TOUR_SEEN_KEY)) === "yes";
}

export function markTourSeen(): Promise<void> {
  return setItemAsync(TOUR_SEEN_KEY, "yes");
}
