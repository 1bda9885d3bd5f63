// In-memory state of the stand-in: accounts, claims, sessions, texted codes, the outbox and the
// form reports. Everything here is lost when the process ends.
import { createHash, randomBytes, randomInt, randomUUID, scrypt, timingSafeEqual } from "node:crypto";
import type { Json } from "./http";

export type Stage = "not_registered" | "not_started" | "in_progress" | "ready";
export const STAGES: readonly Stage[] = ["not_registered", "not_started", "in_progress", "ready"];

export interface Address {
  line1: string;
  line2: string;
  city: string;
  county: string;
  postcode: string;
}

export interface FormTarget {
  origin: string;
  accessKey: string;
}

export interface SavedGp {
  gpName: string;
  surgery: string;
  postcode: string;
  phone: string;
  lastSpokeToThem: string;
}

export interface Adjustments {
  needed: boolean;
  details: string;
}

export interface Claim {
  stage: Stage;
  completed: number;
  total: number;
  dwpRegisteredAt: string | null;
  lastCallAt: string | null;
  /** While a requested call still rings (ms since the epoch); a second request before then is refused. */
  ringingUntil: number;
  niNumber: string | null;
  gp: SavedGp | null;
  adjustments: Adjustments | null;
  answers: Json | null;
  answerObjectId: string | null;
  formFilledAt: string | null;
  submittedAt: string | null;
}

export interface PasswordHash {
  salt: string;
  hash: string;
  cost: number;
}

export interface Account {
  accountId: string;
  status: "pending" | "active";
  firstName: string;
  lastName: string;
  email: string;
  phone: string;
  address: Address;
  passwordHash: PasswordHash;
  role: string;
  leadRef: string | null;
  pipForm: FormTarget | null;
}

export interface Session {
  phone: string;
  createdAt: number;
  lastUsedAt: number;
}

export interface PendingCode {
  purpose: "sign-up" | "password-reset";
  digits: string;
  sentAt: number;
  expiresAt: number;
  wrongTries: number;
}

export interface OutboxEntry {
  phone: string;
  purpose: PendingCode["purpose"];
  code: string;
  text: string;
  sentAt: string;
}

export interface Report {
  phone: string;
  kind: "pip-form-filled" | "pip-form-submitted" | "dwp-registered" | "pip-dial";
  at: string;
  body: string;
  /** The call placed (pip-dial only). */
  conversationId?: string;
}

export const CODE_LIFETIME_MS = 10 * 60_000;
export const CODE_INTERVAL_MS = 30_000;
export const CODE_MAX_WRONG_TRIES = 5;
export const SIGN_IN_MAX_TRIES = 5;
export const SIGN_IN_WINDOW_MS = 15 * 60_000;
export const RING_MS = 60_000;

/**
 * Normalises a mobile number the way the create form does: every white-space character and hyphen
 * removed, a leading "+44" turned into "0".
 */
export function normalisePhone(text: string): string {
  const compact = text.replace(/[\s-]/g, "");
  return compact.startsWith("+44") ? `0${compact.slice(3)}` : compact;
}

export function isUkMobile(phone: string): boolean {
  return /^07\d{9}$/.test(phone);
}

export function emptyClaim(total: number): Claim {
  return {
    stage: "not_registered",
    completed: 0,
    total,
    dwpRegisteredAt: null,
    lastCallAt: null,
    ringingUntil: 0,
    niNumber: null,
    gp: null,
    adjustments: null,
    answers: null,
    answerObjectId: null,
    formFilledAt: null,
    submittedAt: null,
  };
}

export function hashToken(token: string): string {
  return createHash("sha256").update(token, "utf8").digest("hex");
}

export function newToken(): string {
  return randomBytes(32).toString("base64url");
}

export function newCode(): string {
  return String(randomInt(0, 1_000_000)).padStart(6, "0");
}

export function newId(): string {
  return randomUUID();
}

/** Compares two texts in time that does not depend on where they differ. */
export function sameText(a: string, b: string): boolean {
  const ha = createHash("sha256").update(a, "utf8").digest();
  const hb = createHash("sha256").update(b, "utf8").digest();
  return timingSafeEqual(ha, hb);
}

function scryptAsync(password: string, salt: Buffer, cost: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    // 128 * N * r bytes of memory; leave room above that.
    const maxmem = 256 * cost * 8 + 16 * 1024 * 1024;
    scrypt(password, salt, 32, { N: cost, r: 8, p: 1, maxmem }, (err, key) => (err ? reject(err) : resolve(key)));
  });
}

export async function hashPassword(password: string, cost: number): Promise<PasswordHash> {
  const salt = randomBytes(16);
  const key = await scryptAsync(password, salt, cost);
  return { salt: salt.toString("base64"), hash: key.toString("base64"), cost };
}

export async function verifyPassword(password: string, stored: PasswordHash): Promise<boolean> {
  const key = await scryptAsync(password, Buffer.from(stored.salt, "base64"), stored.cost);
  const expected = Buffer.from(stored.hash, "base64");
  return key.length === expected.length && timingSafeEqual(key, expected);
}

export class Store {
  /** Accounts by normalised phone number. */
  accounts = new Map<string, Account>();
  /** Claims by phone; a claim outlives the deletion of the app login when it belongs to a lead. */
  claims = new Map<string, Claim>();
  /** Known claim leads by phone, so an account created again with the same number links to it again. */
  leads = new Map<string, string>();
  /** Sessions by the SHA-256 of their token; the token itself is never kept. */
  sessions = new Map<string, Session>();
  /** Pending codes by phone. */
  codes = new Map<string, PendingCode>();
  /** When a code was last asked for, by phone (also for numbers without an account). */
  lastCodeRequest = new Map<string, number>();
  /** Sign-in tries by phone since its last good password: times within the throttling window. */
  signInTries = new Map<string, number[]>();
  outbox: OutboxEntry[] = [];
  reports: Report[] = [];

  clear(): void {
    this.accounts.clear();
    this.claims.clear();
    this.leads.clear();
    this.sessions.clear();
    this.codes.clear();
    this.lastCodeRequest.clear();
    this.signInTries.clear();
    this.outbox = [];
    this.reports = [];
  }

  accountById(accountId: string): Account | undefined {
    for (const account of this.accounts.values()) if (account.accountId === accountId) return account;
    return undefined;
  }

  claimFor(phone: string, total: number): Claim {
    let claim = this.claims.get(phone);
    if (!claim) {
      claim = emptyClaim(total);
      this.claims.set(phone, claim);
    }
    return claim;
  }

  openSession(phone: string, now: number): string {
    const token = newToken();
    this.sessions.set(hashToken(token), { phone, createdAt: now, lastUsedAt: now });
    return token;
  }

  revokeSessions(phone: string, except?: string): void {
    for (const [key, session] of this.sessions) {
      if (session.phone === phone && key !== except) this.sessions.delete(key);
    }
  }

  /** Removes the account and its sessions and codes; the claim stays when it belongs to a lead. */
  deleteAccount(phone: string): void {
    const account = this.accounts.get(phone);
    this.accounts.delete(phone);
    this.revokeSessions(phone);
    this.codes.delete(phone);
    if (!account?.leadRef && !this.leads.has(phone)) this.claims.delete(phone);
  }
}
