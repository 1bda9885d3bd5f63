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

export interface Claim {
  id: string;
  created: string;
  /** The answers last accepted on each page, by the page's path, every field verbatim by its name. */
  answers: Record<string, Values>;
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
