// The signed declaration, one per account, kept in local storage until the developer reset removes it.
// Another account signed in on the same computer sees none; a declaration stored before they were kept
// per account (under the bare key) belongs to no known account and is read by none.
import { useCallback, useEffect, useState } from "react";
import { requireSessionAccount } from "../foundation/account-api";
import { accountKey, deleteItemAsync, getItemAsync, PIP_DECLARATION_KEY, setItemAsync } from "../foundation/storage";

export interface Declaration {
  /** The full name as typed, without leading and trailing blanks. */
  name: string;
  /** The moment of signing, an ISO 8601 UTC timestamp with milliseconds. */
  signedAt: string;
}

export const DECLARATION_KEY = PIP_DECLARATION_KEY;

/**
 * The stored text as a declaration, or null. Only a record with a non-empty text `name` and a text
 * `signedAt` counts: any other JSON value (a number, an empty record, a name that is not a text) would
 * otherwise show a signature nobody gave.
 */
export function parseDeclaration(text: string | null): Declaration | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  const { name, signedAt } = value as Record<string, unknown>;
  if (typeof name !== "string" || name.trim() === "" || typeof signedAt !== "string" || signedAt === "") return null;
  return { name, signedAt };
}

/** The record for a name signed now: the name trimmed, the time in UTC with milliseconds. */
export function makeDeclaration(name: string, now: Date = new Date()): Declaration {
  return { name: name.trim(), signedAt: now.toISOString() };
}

/** Stores the signed-in account's declaration (keys in the order name, signedAt), replacing any earlier one. */
export async function storeDeclaration(declaration: Declaration): Promise<void> {
  const key = accountKey(DECLARATION_KEY, await requireSessionAccount());
  await setItemAsync(key, JSON.stringify({ name: declaration.name, signedAt: declaration.signedAt }));
}

/** The signed-in account's declaration, or null. */
export async function readDeclaration(): Promise<Declaration | null> {
  return parseDeclaration(await getItemAsync(accountKey(DECLARATION_KEY, await requireSessionAccount())));
}

/** Removes the signed-in account's declaration. */
export async function forgetDeclaration(): Promise<void> {
  await deleteItemAsync(accountKey(DECLARATION_KEY, await requireSessionAccount()));
}

/**
 * The stored declaration of one screen, read once when the screen opens (a result after it has closed
 * is dropped), and `sign`, which stores a new one and then shows it. `sign` rejects with the storage
 * error when the record cannot be written; the screen's declaration then stays as it was.
 */
export function useDeclaration(): { declaration: Declaration | null; sign: (name: string) => Promise<void> } {
  const [declaration, setDeclaration] = useState<Declaration | null>(null);
  useEffect(() => {
    let live = true;
    readDeclaration().then(
      (d) => {
        if (live) setDeclaration(d);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  const sign = useCallback(async (name: string) => {
    const record = makeDeclaration(name);
    await storeDeclaration(record);
    setDeclaration(record);
  }, []);
  return { declaration, sign };
}
