// The field rules of the claim service's pages, written from the service's own published limits.
// Each check returns an error message for the claimant, or null when the value is accepted.

export interface Rule {
  min?: number;
  max?: number;
  allowed?: RegExp;
  /** Turns the text the claimant typed into the form the rule checks (for example upper case). */
  normalise?: (value: string) => string;
  message: string;
}

export const RULES: Record<string, Rule> = {
  personName: {
    max: 35,
    allowed: /^[A-Za-z](?:[A-Za-z]|[ '.-](?=[A-Za-z]))*$/,
    message: "Enter a name using letters a to z, spaces, apostrophes, full stops and hyphens only",
  },
  helperName: {
    max: 100,
    allowed: /^[A-Za-z0-9 !"#$%&'()*+\-=/:;<>{}|~,.]+$/,
    message: "Enter a name using letters, numbers and common symbols only",
  },
  addressLine: {
    min: 3,
    max: 35,
    allowed: /^[A-Za-z0-9 "#&'(),\-./:;]+$/,
    message: "Enter 3 to 35 characters using letters, numbers and \" # & ' ( ) , - . / : ; only",
  },
  postcode: {
    allowed: /^[A-Z]{1,2}[0-9][A-Z0-9]? ?[0-9][A-Z]{2}$/,
    normalise: (v) => v.trim().toUpperCase(),
    message: "Enter a real postcode",
  },
  mobile: { allowed: /^07\d{9}$/, message: "Enter a UK mobile number starting 07, like 07700900982, without +44" },
  phone: { allowed: /^0\d{9,10}$/, message: "Enter a phone number using digits only, starting 0, without +44" },
  accountName: { max: 60, allowed: /^[A-Za-z0-9 .&/]+$/, message: "Enter the name on the account using letters, numbers, spaces and . & / only" },
  sortCode: {
    allowed: /^\d{6}$/,
    normalise: (v) => v.replace(/[\s-]/g, ""),
    message: "Enter a valid sort code like 309430",
  },
  accountNumber: { allowed: /^\d{6,8}$/, message: "Enter an account number between 6 and 8 digits" },
  rollNumber: { max: 18, allowed: /^[A-Za-z0-9&/.]+$/, message: "Enter a roll number using letters, numbers and & / . only" },
  formatDetails: { max: 240, message: "Details must be 240 characters or fewer" },
  hcpName: { max: 56, message: "Name must be 56 characters or fewer" },
  hcpProfession: { max: 35, message: "Profession must be 35 characters or fewer" },
  hcpPhone: { message: "Enter a phone number" },
  lastContact: { max: 50, allowed: /^[A-Za-z0-9 .,/'-]+$/, message: "Enter when you last spoke to them using letters, numbers, spaces and . , / ' - only" },
  placeName: { min: 3, max: 35, allowed: /^[^"$)]+$/, message: "Enter a real postcode" },
  nino: {
    allowed: /^[A-Z]{2}\d{6}[A-D]$/,
    normalise: (v) => v.replace(/\s/g, "").toUpperCase(),
    message: "Enter a National Insurance number in the correct format, like QQ 12 34 56 C",
  },
  email: { max: 254, allowed: /^[^\s@]+@[^\s@]+\.[^\s@]+$/, message: "Enter an email address in the correct format, like name@example.com" },
  sixDigits: { allowed: /^\d{6}$/, message: "Enter the 6 digit code" },
};

/** Checks one non-empty value against a named rule; null when accepted. */
export function checkRule(ruleName: string, raw: string): string | null {
  const rule = RULES[ruleName];
  if (!rule) throw new Error(`no rule named ${ruleName}`);
  const value = rule.normalise ? rule.normalise(raw) : raw;
  const length = [...value].length;
  if (rule.min !== undefined && length < rule.min) return rule.message;
  if (rule.max !== undefined && length > rule.max) return rule.message;
  if (rule.allowed && !rule.allowed.test(value)) return rule.message;
  return null;
}

/** The outward part of a postcode ("BH15 9ZZ" → "BH15"), or null when it is not a postcode. */
export function postcodeDistrict(raw: string): string | null {
  const value = raw.trim().toUpperCase();
  if (!RULES.postcode.allowed!.test(value)) return null;
  const compact = value.replace(/ /g, "");
  return compact.slice(0, compact.length - 3);
}

/** Districts that may claim online unless a test configures others. */
export const DEFAULT_ONLINE_DISTRICTS: string[] = [
  ...Array.from({ length: 18 }, (_, i) => `BH${i + 1}`),
  "BH22",
  "NE1",
];

export const TEXTAREA_LIMIT = 5000;

export interface DateParts {
  dd: string;
  mm: string;
  yyyy: string;
}

/** A real calendar date from three boxes, or an error message. */
export function readDate(parts: DateParts, what: string): { date: Date } | { error: string } {
  const dd = parts.dd.trim();
  const mm = parts.mm.trim();
  const yyyy = parts.yyyy.trim();
  if (!dd && !mm && !yyyy) return { error: `Enter ${what}` };
  if (!/^\d{1,2}$/.test(dd) || !/^\d{1,2}$/.test(mm) || !/^\d+$/.test(yyyy)) return { error: `${capital(what)} must be a real date` };
  if (yyyy.length !== 4) return { error: "Year must include 4 numbers" };
  const d = Number(dd);
  const m = Number(mm);
  const y = Number(yyyy);
  const date = new Date(Date.UTC(y, m - 1, d));
  if (date.getUTCFullYear() !== y || date.getUTCMonth() !== m - 1 || date.getUTCDate() !== d) {
    return { error: `${capital(what)} must be a real date` };
  }
  return { date };
}

function capital(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** Start of today in UTC, as the service compares dates by day. */
export function startOfDay(now: Date): Date {
  return new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate()));
}

export function yearsBetween(from: Date, to: Date): number {
  let years = to.getUTCFullYear() - from.getUTCFullYear();
  const beforeBirthday =
    to.getUTCMonth() < from.getUTCMonth() || (to.getUTCMonth() === from.getUTCMonth() && to.getUTCDate() < from.getUTCDate());
  if (beforeBirthday) years--;
  return years;
}
