// A signed-in account as the front end keeps it: a session token and the account the back end named
// for it. Records kept per account are stored under their key followed by ":" and the account.
export const ACCOUNT = "07700900001";
export const OTHER_ACCOUNT = "07700900002";

export function signInAs(account: string = ACCOUNT): void {
  localStorage.setItem("brix_session_token", `token-of-${account}`);
  localStorage.setItem("brix_session_account", account);
}

export const keyOf = (base: string, account: string = ACCOUNT): string => `${base}:${account}`;
