// Accounts and claim leads the stand-in starts with, and the shared way of adding an account that
// the control surface uses too.
import type { ApiContext } from "./context";
import { HttpError, isObject, type Json, type JsonObject } from "./http";
import { applyClaimPatch } from "./claimpatch";
import {
  emptyClaim,
  hashPassword,
  hashToken,
  isUkMobile,
  newId,
  normalisePhone,
  type Account,
  type Address,
  type FormTarget,
} from "./store";

export interface Seed {
  firstName: string;
  lastName: string;
  email: string;
  phone: string;
  password: string;
  role: string;
  leadRef: string | null;
  address: Address;
}

/** The demo accounts; their credentials are listed in the README. */
export const DEMO_CLAIMANT: Seed = {
  firstName: "Rowena",
  lastName: "Fairweather",
  email: "rowena.fairweather@example.com",
  phone: "07700900417",
  password: "quillory-demo-claimant",
  role: "claimant",
  leadRef: "QL-204417",
  address: { line1: "14 Larkspur Close", line2: "Parkstone", city: "Poole", county: "Dorset", postcode: "BH14 8QT" },
};

export const DEMO_DEVELOPER: Seed = {
  firstName: "Idris",
  lastName: "Penhaligon",
  email: "idris.penhaligon@example.com",
  phone: "07700900123",
  password: "quillory-demo-developer",
  role: "dev",
  leadRef: "QL-200123",
  address: { line1: "3 Quayside Mews", line2: "", city: "Newcastle upon Tyne", county: "Tyne and Wear", postcode: "NE1 3DX" },
};

/** A claim lead with no app login yet: signing up with this number links the account to it. */
export const UNCLAIMED_LEAD = { phone: "07700900555", leadRef: "QL-204555" };

/** Empties every store and loads the seeds again. */
export async function loadSeeds(ctx: ApiContext): Promise<void> {
  ctx.store.clear();
  ctx.store.leads.set(UNCLAIMED_LEAD.phone, UNCLAIMED_LEAD.leadRef);
  for (const seed of [DEMO_CLAIMANT, DEMO_DEVELOPER]) {
    await addAccount(ctx, { ...seed, address: { ...seed.address } });
  }
}

function text(input: JsonObject, key: string, fallback: string): string {
  const value = input[key];
  if (value === undefined) return fallback;
  if (typeof value !== "string") throw new HttpError(400, `"${key}" must be a text`);
  return value;
}

export function parseFormTarget(value: Json | undefined): FormTarget | null {
  if (value === null) return null;
  if (!isObject(value) || typeof value.origin !== "string") {
    throw new HttpError(400, '"pipForm" must be null or an object with a text "origin" and "accessKey"');
  }
  const accessKey = value.accessKey ?? "";
  if (typeof accessKey !== "string") throw new HttpError(400, '"pipForm.accessKey" must be a text');
  return { origin: value.origin, accessKey };
}

export function parseLeadRef(value: Json | undefined): string | null {
  if (value === null) return null;
  if (typeof value !== "string" || value === "") throw new HttpError(400, '"leadRef" must be a non-empty text or null');
  return value;
}

export function parseRole(value: Json | undefined): string {
  if (value !== "claimant" && value !== "dev") throw new HttpError(400, '"role" must be "claimant" or "dev"');
  return value;
}

/**
 * Adds an active account (replacing any with the same number). Optional members: role, leadRef,
 * pipForm (null for none), address, claim (as for the claim patch), sessionToken (a token text that
 * opens a session at once).
 */
export async function addAccount(ctx: ApiContext, input: JsonObject): Promise<{ account: Account; sessionToken?: string }> {
  const phone = normalisePhone(text(input, "phone", ""));
  if (!isUkMobile(phone)) throw new HttpError(400, '"phone" must be a UK mobile number starting 07');
  const password = text(input, "password", "");
  if (password.length < 8) throw new HttpError(400, '"password" must have at least 8 characters');
  const address: Address = { line1: "", line2: "", city: "", county: "", postcode: "" };
  if (input.address !== undefined) {
    if (!isObject(input.address)) throw new HttpError(400, '"address" must be an object');
    for (const key of Object.keys(address) as (keyof Address)[]) address[key] = text(input.address, key, "");
  }
  const leadRef = input.leadRef === undefined ? (ctx.store.leads.get(phone) ?? null) : parseLeadRef(input.leadRef);
  const account: Account = {
    accountId: newId(),
    status: "active",
    firstName: text(input, "firstName", "Test"),
    lastName: text(input, "lastName", "Claimant"),
    email: text(input, "email", ""),
    phone,
    address,
    passwordHash: await hashPassword(password, ctx.config.scryptCost),
    role: input.role === undefined ? "claimant" : parseRole(input.role),
    leadRef,
    pipForm:
      input.pipForm === undefined
        ? { origin: ctx.config.formOrigin, accessKey: ctx.config.formAccessKey }
        : parseFormTarget(input.pipForm),
  };
  let sessionToken: string | undefined;
  if (input.sessionToken !== undefined) {
    if (typeof input.sessionToken !== "string" || !/^\S{16,}$/.test(input.sessionToken)) {
      throw new HttpError(400, '"sessionToken" must be a text of at least 16 characters without spaces');
    }
    sessionToken = input.sessionToken;
  }
  // The claim is checked before anything is stored, so a refused seed changes nothing.
  const claim = emptyClaim(ctx.config.callTopics);
  if (input.claim !== undefined) applyClaimPatch(claim, input.claim);
  ctx.store.deleteAccount(phone);
  ctx.store.accounts.set(phone, account);
  ctx.store.claims.set(phone, claim);
  if (leadRef) ctx.store.leads.set(phone, leadRef);
  if (sessionToken) {
    const now = ctx.config.now();
    ctx.store.sessions.set(hashToken(sessionToken), { phone, createdAt: now, lastUsedAt: now });
  }
  return { account, sessionToken };
}
