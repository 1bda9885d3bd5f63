// Value rules: bring an answer into the form a field of the claim form accepts, and test it
// against the field's limits; split free-text addresses; read dates and a postcode's country.
import { FIELD_PATTERNS, fieldRule } from "../../formmap";
import { answerText, normalisedText } from "./answers";

/** Plain letters and punctuation: accents dropped, typographic quotes and dashes made plain. */
export function plainText(text: string): string {
  return text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[\u2018\u2019]/g, "'")
    .replace(/[\u201c\u201d]/g, '"')
    .replace(/[\u2013\u2014]/g, "-");
}

const squash = (text: string) => text.replace(/\s+/g, " ");

/** Digits only, and a UK number written in the international form brought back to its 0 form. */
export function normalisePhone(text: string): string {
  const bare = text.replace(/[\s\-()]/g, "");
  for (const prefix of ["+44", "0044", "44"]) {
    if (bare.startsWith(prefix) && /^\d{10}$/.test(bare.slice(prefix.length))) return "0" + bare.slice(prefix.length);
  }
  return bare;
}

function normalisePostcode(text: string): string {
  const compact = text.toUpperCase().replace(/\s+/g, "");
  return compact.replace(/^(.+)(\d[A-Z]{2})$/, "$1 $2");
}

const plainName = (text: string) => squash(plainText(text)).trim();

/** The normaliser of each field rule; a rule without one is tested on its trimmed text. */
export const FIELD_NORMALISERS: Readonly<Record<string, (text: string) => string>> = {
  personName: plainName,
  helperName: plainName,
  addressLine: plainName,
  placeName: plainName,
  postcode: normalisePostcode,
  mobile: normalisePhone,
  phone: normalisePhone,
  accountName: (text) => squash(plainText(text).replace(/-/g, " ").replace(/'/g, "")).trim(),
  sortCode: (text) => text.replace(/[\s-]/g, ""),
  accountNumber: (text) => text.replace(/\s/g, ""),
  rollNumber: (text) => text.replace(/\s/g, ""),
  lastContact: (text) => plainText(text).trim(),
  nino: (text) => text.toUpperCase().replace(/\s/g, ""),
};

/** A text as a field rule's normaliser writes it; a rule without one leaves it as it is. */
export function normaliseFor(text: string, rule: string | undefined): string {
  const normalise = rule !== undefined && Object.hasOwn(FIELD_NORMALISERS, rule) ? FIELD_NORMALISERS[rule] : undefined;
  return normalise ? normalise(text) : text;
}

/** A text for a one-line box, which would drop a line break: each break, with the blanks around it, becomes one space. */
export function oneLine(text: string): string {
  return text.replace(/\s*[\r\n\v\f\u0085\u2028\u2029]+\s*/g, " ");
}

/** The log line for a value the form gets in another form than the answer's. */
export function enteredAs(label: string, text: string, next: string): string {
  return `[PIP] ${label}: "${text}" entered as "${next}" — what the form accepts`;
}

export interface CheckedField {
  value: string;
  problem?: string;
}

/**
 * Normalise a value by its field rule, log a change, and test the result against the rule's
 * limits. An empty value is never a problem here: missing answers are handled by the caller.
 */
export function checkField(
  value: unknown,
  rule: string | undefined,
  label: string,
  log: (line: string) => void = () => {},
): CheckedField {
  const text = answerText(value);
  const next = normaliseFor(text, rule);
  if (next !== text) log(enteredAs(label, text, next));
  const limits = fieldRule(rule);
  if (!limits || next === "") return { value: next };
  const length = [...next].length;
  const pattern = FIELD_PATTERNS.get(rule!);
  const fails =
    (limits.min !== undefined && length < limits.min) ||
    (limits.max !== undefined && length > limits.max) ||
    (pattern !== undefined && !pattern.test(next));
  if (!fails) return { value: next };
  const parts: string[] = [];
  if (limits.min !== undefined) parts.push(`at least ${limits.min} characters`);
  if (limits.max !== undefined) parts.push(`at most ${limits.max}`);
  if (limits.note) parts.push(limits.note);
  return { value: next, problem: `${label} "${next}" won't be accepted (${parts.join("; ")})` };
}

export const COUNTIES: ReadonlySet<string> = new Set(
  (
    "avon bedfordshire berkshire bristol buckinghamshire cambridgeshire cheshire cleveland cornwall cumberland cumbria " +
    "derbyshire devon dorset durham essex gloucestershire hampshire herefordshire hertfordshire humberside kent " +
    "lancashire leicestershire lincolnshire london merseyside middlesex norfolk northamptonshire northumberland " +
    "nottinghamshire oxfordshire rutland shropshire somerset staffordshire suffolk surrey warwickshire westmorland " +
    "wiltshire worcestershire yorkshire clwyd dyfed gwent gwynedd powys aberdeenshire angus argyll ayrshire banffshire " +
    "berwickshire caithness dumfriesshire dunbartonshire fife inverness-shire kincardineshire lanarkshire lothian " +
    "midlothian moray orkney perthshire renfrewshire shetland stirlingshire sutherland antrim armagh down fermanagh " +
    "londonderry tyrone"
  ).split(" "),
);

export const MULTI_WORD_COUNTIES: ReadonlySet<string> = new Set([
  "city of london",
  "east riding of yorkshire",
  "east sussex",
  "greater london",
  "greater manchester",
  "isle of wight",
  "isles of scilly",
  "north yorkshire",
  "south yorkshire",
  "tyne and wear",
  "west midlands",
  "west sussex",
  "west yorkshire",
  "mid glamorgan",
  "south glamorgan",
  "west glamorgan",
  "east lothian",
  "west lothian",
  "scottish borders",
  "highland",
]);

/** Counties that are also the name of their town or city, as a claimant writes it last in an address. */
const COUNTY_TOWNS: ReadonlySet<string> = new Set(["london", "bristol", "durham", "londonderry", "armagh", "antrim"]);

export const COUNTRY_NAMES: ReadonlySet<string> = new Set([
  "england",
  "scotland",
  "wales",
  "northern ireland",
  "uk",
  "united kingdom",
  "great britain",
]);

function countyName(text: unknown): string {
  return normalisedText(text).replace(/^(county |co\. |co )/, "");
}

export function isCounty(text: unknown): boolean {
  const name = countyName(text);
  return COUNTIES.has(name) || MULTI_WORD_COUNTIES.has(name);
}

const compactName = (text: unknown) => normalisedText(text).replace(/ /g, "");

function addressPieces(address: unknown, postcode: unknown): string[] {
  const code = compactName(postcode);
  return answerText(address)
    .split(/[\n\r,]/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "" && !(code !== "" && compactName(piece) === code));
}

const dropCountries = (pieces: string[]) => pieces.filter((piece) => !COUNTRY_NAMES.has(normalisedText(piece)));

export interface AddressLines {
  address1: string;
  address2: string;
  address3: string;
  address4: string;
}

/** A free-text address as the form's building and street, line 2, town or city, and county. */
export function splitAddress(address: unknown, postcode: unknown): AddressLines {
  const pieces = dropCountries(addressPieces(address, postcode));
  let county = "";
  if (pieces.length > 2 && isCounty(pieces[pieces.length - 1])) {
    const last = pieces[pieces.length - 1];
    // "Flat 3, 10 Baker Street, London": a county that is also the town is the town as well,
    // not a county after a street taken for the town.
    if (pieces.length === 3 && COUNTY_TOWNS.has(normalisedText(last))) county = last;
    else county = pieces.pop()!;
  }
  return {
    address1: pieces[0] ?? "",
    address2: pieces.length > 2 ? pieces.slice(1, -1).join(", ") : "",
    address3: pieces.length >= 2 ? pieces[pieces.length - 1] : "",
    address4: county,
  };
}

export interface SimpleAddress {
  addressLine1: string;
  addressLine2: string;
  addressTown: string;
}

/**
 * A health professional's address as line 1, line 2 and town. Country names and a final county
 * are left out, so neither is taken for the town.
 */
export function splitAddressSimple(address: unknown, postcode: unknown): SimpleAddress {
  const pieces = dropCountries(addressPieces(address, postcode));
  if (pieces.length > 2 && isCounty(pieces[pieces.length - 1]) && !COUNTY_TOWNS.has(normalisedText(pieces[pieces.length - 1]))) pieces.pop();
  return {
    addressLine1: pieces[0] ?? "",
    addressLine2: pieces.length > 2 ? pieces.slice(1, -1).join(", ") : "",
    addressTown: pieces.length >= 2 ? pieces[pieces.length - 1] : "",
  };
}

const SCOTLAND = new Set("AB DD DG EH FK G HS IV KA KW KY ML PA PH TD ZE".split(" "));
const WALES = new Set("CF LD LL NP SA".split(" "));

export type Country = "England" | "Scotland" | "Wales" | "Northern Ireland" | "";

/** The UK country of a postcode, by its area letters; "" when the text has no area letters. */
export function countryFromPostcode(postcode: unknown): Country {
  const area = /^([A-Z]{1,2})\d/.exec(answerText(postcode).toUpperCase())?.[1];
  if (!area) return "";
  if (area === "BT") return "Northern Ireland";
  if (SCOTLAND.has(area)) return "Scotland";
  if (WALES.has(area)) return "Wales";
  return "England";
}

export interface DateParts {
  dd: string;
  mm: string;
  yyyy: string;
}

const LONDON_DATE = new Intl.DateTimeFormat("en-GB", { timeZone: "Europe/London", year: "numeric", month: "2-digit", day: "2-digit" });

function realDate(year: number, month: number, day: number): boolean {
  if (month < 1 || month > 12 || day < 1) return false;
  const days = new Date(Date.UTC(year, month, 0)).getUTCDate();
  return day <= days;
}

/**
 * A date answer as day, month and year. A date-time is taken as the calendar date in London:
 * with an offset it is an instant; without one it is London's own clock time, so the date is
 * the one written. The result never depends on the machine's time zone.
 */
export function parseDate(value: unknown): DateParts | undefined {
  const text = answerText(value);
  const stamp = /^(\d{4})-(\d{2})-(\d{2})T(.*)$/s.exec(text);
  if (stamp) {
    const [, y, m, d, rest] = stamp;
    if (!realDate(Number(y), Number(m), Number(d))) return undefined;
    if (!/(Z|[+-]\d{2}(:?\d{2})?)$/i.test(rest)) return { dd: d, mm: m, yyyy: y };
    const instant = new Date(text);
    if (Number.isNaN(instant.getTime())) return undefined;
    const parts = Object.fromEntries(LONDON_DATE.formatToParts(instant).map((p) => [p.type, p.value]));
    return { dd: parts.day, mm: parts.month, yyyy: parts.year };
  }
  const ymd = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(text);
  if (ymd) return { dd: ymd[3], mm: ymd[2], yyyy: ymd[1] };
  const dmy = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})$/.exec(text);
  if (dmy) return { dd: dmy[1], mm: dmy[2], yyyy: dmy[3] };
  return undefined;
}
