// One claim per access cookie, held in memory, and the switches tests may set.
import { randomUUID } from "node:crypto";
import { DEFAULT_ONLINE_DISTRICTS } from "./rules";

export type Values = Record<string, string | string[]>;
export type Status = "Not started" | "In progress" | "Completed";

export interface Condition {
  id: string;
  conditionName?: string;
  approximateStartDate?: string;
  aboutCondition?: string;
}

export interface Professional {
  id: string;
  /** Where it was given: the registration pages or the health-information pages. */
  from: "registration" | "health-information";
  name: string;
  fields: Values;
}

export interface Upload {
  id: string;
  name: string;
  type: string;
  size: number;
  sha256: string;
}

/** One accepted visit of a page: the item it was for (a loop page's identifier), and its fields. */
export interface Visit {
  id: string | null;
  values: Values;
}

export interface Claim {
  id: string;
  created: string;
  /** The answers last accepted on each page, by the page's path, every field verbatim by its name. */
  answers: Record<string, Values>;
  /**
   * Every accepted visit of each page, in order, by the page's path pattern (":id" standing for an
   * item's identifier). A page of one item keeps one entry per item: a later visit of the same item
   * replaces that item's fields where it stands. So a loop's pages hold every item, not only the last.
   */
  visits: Record<string, Visit[]>;
  conditions: Condition[];
  professionals: Professional[];
  /** Upload pages handed out but not used yet, by identifier. */
  uploadSlots: string[];
  uploads: Upload[];
  sections: Record<string, Status>;
  firstPartSubmitted: boolean;
  submitted: { at: string; reference: string } | null;
  /** Every accepted or refused form submission, in order, for tests that count repeats. */
  posts: { path: string; outcome: "accepted" | "invalid" | "service-error" }[];
}

export interface Config {
  /** Postcode districts that may claim online (eligibility and the claimant's address). */
  onlineDistricts: string[];
  /** National Insurance numbers (upper case, no spaces) that already have an online account. */
  ninosWithAccount: string[];
  /** Account numbers that the bank check refuses. */
  failingAccountNumbers: string[];
  /** Hand out identifiers in upper case, to test pages whose identifiers a client cannot recognise. */
  upperCaseIds: boolean;
  /** Use the design system's enhanced file-upload widget. */
  enhancedFileUpload: boolean;
}

export function defaultConfig(): Config {
  return {
    onlineDistricts: [...DEFAULT_ONLINE_DISTRICTS],
    ninosWithAccount: [],
    failingAccountNumbers: [],
    upperCaseIds: false,
    enhancedFileUpload: false,
  };
}

export function newClaim(id: string, now: Date): Claim {
  return {
    id,
    created: now.toISOString(),
    answers: {},
    visits: {},
    conditions: [],
    professionals: [],
    uploadSlots: [],
    uploads: [],
    sections: {},
    firstPartSubmitted: false,
    submitted: null,
    posts: [],
  };
}

export function newId(config: Config): string {
  const id = randomUUID().toLowerCase();
  return config.upperCaseIds ? id.toUpperCase() : id;
}

export function text(values: Values | undefined, name: string): string {
  const v = values?.[name];
  if (v === undefined) return "";
  return Array.isArray(v) ? v[v.length - 1] : v;
}

export function list(values: Values | undefined, name: string): string[] {
  const v = values?.[name];
  if (v === undefined) return [];
  return Array.isArray(v) ? v : [v];
}

/** Records an accepted visit of a page (see `Claim.visits`). */
export function recordVisit(claim: Claim, pattern: string, id: string | undefined, values: Values): void {
  const visits = (claim.visits[pattern] ??= []);
  const entry = { id: id ?? null, values: { ...values } };
  const same = id === undefined ? -1 : visits.findIndex((v) => v.id === id);
  if (same >= 0) visits[same] = entry;
  else visits.push(entry);
}
