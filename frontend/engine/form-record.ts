// What this computer keeps of each claim an account began on the online form: the files this app put
// on it (name, size and SHA-256 as uploaded), what each section was filled from, and what the first
// part held when it was sent. One local-storage record per account, holding a claim per form origin;
// it survives a restart, a reload and a sign-out, and goes with the account when it is deleted.
import { requireSessionAccount } from "../foundation/account-api";
import { accountKey, deleteItemAsync, getItemAsync, PIP_FORM_RECORD_KEY, setItemAsync } from "../foundation/storage";
import { emptyRecord, parseRecord, type ClaimRecord } from "./decide/record";

type Claims = Record<string, ClaimRecord>;

async function readClaims(account: string): Promise<Claims> {
  const text = await getItemAsync(accountKey(PIP_FORM_RECORD_KEY, account));
  if (!text) return {};
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return {};
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) return {};
  const claims: Claims = {};
  for (const [origin, record] of Object.entries(value)) {
    const parsed = parseRecord(record);
    if (parsed) claims[origin] = parsed;
  }
  return claims;
}

/** Keeps the account's claims with the one at `origin` as given. */
function writeClaim(account: string, claims: Claims, origin: string, record: ClaimRecord): Promise<void> {
  return setItemAsync(accountKey(PIP_FORM_RECORD_KEY, account), JSON.stringify({ ...claims, [origin]: record }));
}

/**
 * The signed-in account's record of its claim on the form at `origin`; a new one (begun now, and kept
 * at once) when it has none, so the claim counts as begun from the first run.
 */
export async function openClaimRecord(origin: string): Promise<ClaimRecord> {
  const account = await requireSessionAccount();
  const claims = await readClaims(account);
  const found = claims[origin];
  if (found) return found;
  const record = emptyRecord();
  await writeClaim(account, claims, origin, record);
  return record;
}

/** The signed-in account's record of its claim on the form at `origin`, or null when this computer keeps none. */
export async function findClaimRecord(origin: string): Promise<ClaimRecord | null> {
  const account = await requireSessionAccount();
  return (await readClaims(account))[origin] ?? null;
}

/** Keeps the signed-in account's record of its claim on the form at `origin`, as it is now. */
export async function keepClaimRecord(origin: string, record: ClaimRecord): Promise<void> {
  const account = await requireSessionAccount();
  await writeClaim(account, await readClaims(account), origin, record);
}

/** Whether this computer keeps a claim begun on the form for the account (on any form, or on `origin` when given). */
export async function claimBegun(account: string, origin?: string): Promise<boolean> {
  const claims = await readClaims(account);
  return origin === undefined ? Object.keys(claims).length > 0 : origin in claims;
}

/** Removes what this computer keeps of the account's claims. */
export async function forgetFormRecordsOf(account: string): Promise<void> {
  await deleteItemAsync(accountKey(PIP_FORM_RECORD_KEY, account));
}
