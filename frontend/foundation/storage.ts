/** Every local-storage key of the front end. Values are kept per device, not per account. */
export const SESSION_TOKEN_KEY = "brix_session_token";
export const TOUR_SEEN_KEY = "tour_seen";
export const PIP_NO_EVIDENCE_KEY = "pip_no_evidence";
export const PIP_DECLARATION_KEY = "pip_declaration";
export const DWP_PREP_TICKS_KEY = "dwp_prep_ticks";

export const STORAGE_KEYS = [SESSION_TOKEN_KEY, TOUR_SEEN_KEY, PIP_NO_EVIDENCE_KEY, PIP_DECLARATION_KEY, DWP_PREP_TICKS_KEY] as const;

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

export function saveSessionToken(token: string): Promise<void> {
  return setItemAsync(SESSION_TOKEN_KEY, token);
}

/** The stored session token; an empty stored text counts as no token. */
export async function readSessionToken(): Promise<string | null> {
  const token = await getItemAsync(SESSION_TOKEN_KEY);
  return token ? token : null;
}

export function clearSessionToken(): Promise<void> {
  return deleteItemAsync(SESSION_TOKEN_KEY);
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
