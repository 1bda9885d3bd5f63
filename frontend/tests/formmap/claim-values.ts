// Reads an answer object through the claim form map and lists every answer the filling engine would
// not put on the form as it stands: a missing answer where the page is asked (a placeholder or a pause
// at run time), a choice the entry's `values` do not know, a yes/no that is neither, a text that breaks
// its field rule after the engine's normalising, a date the engine cannot read, an address it cannot
// split into building, town and county. It follows the engine's value rules for answers, so "accepted"
// here means accepted by the engine and by the form's own limits.
import {
  ELIGIBILITY_WIZARD,
  FIELD_PATTERNS,
  PIP_FORM_MAP,
  fieldRule,
  postcodeCompanion,
  type FormMapEntry,
} from "../../formmap";

type Answers = unknown;

export function answerAt(root: Answers, path: string): unknown {
  let node = root;
  for (const key of path.split(".")) {
    if (node === null || typeof node !== "object" || !Object.hasOwn(node, key)) return undefined;
    node = (node as Record<string, unknown>)[key];
  }
  return node ?? undefined;
}

function answerText(value: unknown): string {
  if (value === undefined || value === null) return "";
  if (Array.isArray(value)) return value.map(answerText).filter((item) => item !== "").join(", ");
  return String(value).trim();
}

function yesNo(value: unknown): "yes" | "no" | undefined {
  if (value === true || value === "yes") return "yes";
  if (value === false || value === "no") return "no";
  return undefined;
}

function plainText(text: string): string {
  return text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[\u2018\u2019]/g, "'")
    .replace(/[\u201c\u201d]/g, '"')
    .replace(/[\u2013\u2014]/g, "-");
}

const squash = (text: string) => text.replace(/\s+/g, " ");

function normalisePhone(text: string): string {
  const bare = text.replace(/[\s\-()]/g, "");
  for (const prefix of ["+44", "0044", "44"]) {
    if (bare.startsWith(prefix) && /^\d{10}$/.test(bare.slice(prefix.length))) return `0${bare.slice(prefix.length)}`;
  }
  return bare;
}

function normalisePostcode(text: string): string {
  return text.toUpperCase().replace(/\s+/g, "").replace(/^(.+)(\d[A-Z]{2})$/, "$1 $2");
}

const NORMALISERS: Record<string, (text: string) => string> = {
  personName: (t) => squash(plainText(t)).trim(),
  helperName: (t) => squash(plainText(t)).trim(),
  addressLine: (t) => squash(plainText(t)).trim(),
  placeName: (t) => squash(plainText(t)).trim(),
  postcode: normalisePostcode,
  mobile: normalisePhone,
  phone: normalisePhone,
  accountName: (t) => squash(plainText(t).replace(/-/g, " ").replace(/'/g, "")).trim(),
  sortCode: (t) => t.replace(/[\s-]/g, ""),
  accountNumber: (t) => t.replace(/\s/g, ""),
  rollNumber: (t) => t.replace(/\s/g, ""),
  lastContact: (t) => plainText(t).trim(),
  nino: (t) => t.toUpperCase().replace(/\s/g, ""),
};

/** The value the engine would fill for a text under a rule, and why the form would refuse it, if it would. */
function checkText(text: string, ruleName: string | undefined): { value: string; problem?: string } {
  const value = ruleName && NORMALISERS[ruleName] ? NORMALISERS[ruleName](text) : text;
  const rule = fieldRule(ruleName);
  if (!rule || value === "") return { value };
  const pattern = FIELD_PATTERNS.get(ruleName!);
  const length = [...value].length;
  if ((rule.min !== undefined && length < rule.min) || (rule.max !== undefined && length > rule.max)) {
    return { value, problem: `"${value}" has ${length} characters, outside ${rule.min ?? 0} to ${rule.max ?? "any"} (${ruleName})` };
  }
  if (pattern && !pattern.test(value)) return { value, problem: `"${value}" does not match ${ruleName}` };
  return { value };
}

function isDate(text: string): boolean {
  return (
    /^\d{4}-\d{2}-\d{2}T/.test(text) ||
    /^\d{4}-\d{1,2}-\d{1,2}$/.test(text) ||
    /^\d{1,2}[/.-]\d{1,2}[/.-]\d{4}$/.test(text)
  );
}

const COUNTIES = new Set(
  (
    "avon bedfordshire berkshire bristol buckinghamshire cambridgeshire cheshire cleveland cornwall cumberland cumbria " +
    "derbyshire devon dorset durham essex gloucestershire hampshire herefordshire hertfordshire humberside kent lancashire " +
    "leicestershire lincolnshire london merseyside middlesex norfolk northamptonshire northumberland nottinghamshire " +
    "oxfordshire rutland shropshire somerset staffordshire suffolk surrey warwickshire westmorland wiltshire worcestershire " +
    "yorkshire clwyd dyfed gwent gwynedd powys aberdeenshire angus argyll ayrshire banffshire berwickshire caithness " +
    "dumfriesshire dunbartonshire fife inverness-shire kincardineshire lanarkshire lothian midlothian moray orkney " +
    "perthshire renfrewshire shetland stirlingshire sutherland antrim armagh down fermanagh londonderry tyrone"
  ).split(" "),
);
const MULTI_WORD_COUNTIES = new Set([
  "city of london", "east riding of yorkshire", "east sussex", "greater london", "greater manchester", "isle of wight",
  "isles of scilly", "north yorkshire", "south yorkshire", "tyne and wear", "west midlands", "west sussex",
  "west yorkshire", "mid glamorgan", "south glamorgan", "west glamorgan", "east lothian", "west lothian",
  "scottish borders", "highland",
]);
const COUNTRY_NAMES = new Set(["england", "scotland", "wales", "northern ireland", "uk", "united kingdom", "great britain"]);

const normalised = (text: string) => squash(text.toLowerCase());

function isCounty(text: string): boolean {
  const name = normalised(text).replace(/^(?:county |co\. |co )/, "");
  return COUNTIES.has(name) || MULTI_WORD_COUNTIES.has(name);
}

/** Problems with an address as the engine splits it into building and street, line 2, town and county. */
function addressProblems(address: string, postcode: string): string[] {
  const compact = (text: string) => normalised(text).replace(/ /g, "");
  const pieces = address
    .split(/[\n,]/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "" && compact(piece) !== compact(postcode) && !COUNTRY_NAMES.has(normalised(piece)));
  const county = pieces.length > 2 && isCounty(pieces[pieces.length - 1]) ? pieces.pop()! : "";
  const parts: [string, string, boolean][] = [
    ["building and street", pieces[0] ?? "", true],
    ["line 2", pieces.length > 2 ? pieces.slice(1, -1).join(", ") : "", false],
    ["town or city", pieces.length >= 2 ? pieces[pieces.length - 1] : "", true],
    ["county", county, true],
  ];
  const problems: string[] = [];
  for (const [what, text, required] of parts) {
    const { value, problem } = checkText(text, "addressLine");
    if (problem) problems.push(`${what} ${problem}`);
    else if (required && value === "") problems.push(`no ${what} in "${address}"`);
  }
  if (!/^[A-Z]{1,2}\d/.test(normalisePostcode(postcode))) problems.push(`no country for the postcode "${postcode}"`);
  return problems;
}

const ALL_ENTRIES: readonly FormMapEntry[] = [...ELIGIBILITY_WIZARD, ...PIP_FORM_MAP];
const ENTRY_BY_PATH = new Map(ALL_ENTRIES.filter((e) => e.path !== undefined).map((e) => [e.path!, e]));

/** True when the service asks the entry's question for these answers: its condition holds, and so does the condition of the question it depends on. */
export function isAsked(entry: FormMapEntry, answers: Answers): boolean {
  const when = entry.when;
  if (!when) return true;
  const answer = answerAt(answers, when.path);
  const holds =
    typeof when.is === "boolean"
      ? yesNo(answer) === (when.is ? "yes" : "no")
      : typeof when.is === "string"
        ? answerText(answer) === when.is
        : when.is.includes(answerText(answer));
  const parent = ENTRY_BY_PATH.get(when.path);
  return holds && (parent === undefined || parent === entry || isAsked(parent, answers));
}

function isOptional(entry: FormMapEntry): boolean {
  return /\(optional\)|if you have one/i.test(entry.question ?? "");
}

/** The text an activity's text area gets: its explanation, or else its six parts one per line. */
function explanationText(answers: Answers, path: string): string {
  const own = answerText(answerAt(answers, path));
  if (own !== "" || !path.endsWith(".explanation")) return own;
  const activity = path.slice(0, -".explanation".length);
  return ["difficulty", "good_days_bad_days", "cause", "aids_used", "help_from_others", "unmet_help"]
    .map((part) => answerText(answerAt(answers, `${activity}.${part}`)))
    .filter((text) => text !== "")
    .join("\n");
}

const MAIN_PROFESSIONAL = "health_professionals.main.";

/**
 * Every problem with the answers that the form map asks for, as "{answer path}: {problem}". A
 * professional's entries are checked for the main professional and each further one. With
 * `onlyPresent`, a question with no answer is not a problem (for an answer object that leaves
 * answers out on purpose).
 */
export function claimProblems(answers: Answers, onlyPresent = false): string[] {
  const problems: string[] = [];
  const further = answerAt(answers, "health_professionals.further");
  const professionals = [
    { prefix: "health_professionals.main", record: answerAt(answers, "health_professionals.main") },
    ...(Array.isArray(further) ? further.map((record, i) => ({ prefix: `health_professionals.further.${i}`, record })) : []),
  ];
  for (const entry of ALL_ENTRIES) {
    if (entry.path === undefined || !isAsked(entry, answers)) continue;
    const page = ALL_ENTRIES.filter((other) => other.url === entry.url);
    const targets = entry.path.startsWith(MAIN_PROFESSIONAL)
      ? professionals.map(({ prefix, record }) => {
          const member = entry.path!.slice(MAIN_PROFESSIONAL.length);
          return { path: `${prefix}.${member}`, value: answerAt(record, member), record };
        })
      : [{ path: entry.path, value: answerAt(answers, entry.path), record: answers }];
    for (const { path, value, record } of targets) {
      const problem = entryProblem(entry, value, page, record, answers);
      if (problem === "missing" && onlyPresent) continue;
      if (problem) problems.push(`${path}: ${problem}`);
    }
  }
  return problems;
}

function entryProblem(
  entry: FormMapEntry,
  value: unknown,
  page: readonly FormMapEntry[],
  scope: Answers,
  answers: Answers,
): string | undefined {
  // A list of further items may be empty: there are none to add.
  if (entry.type === "repeat") return Array.isArray(value) ? undefined : value === undefined ? "missing" : "not a list";
  const text = entry.type === "textarea" ? explanationText(answers, entry.path!) : answerText(value);
  if (text === "" && !(entry.type === "text" && isOptional(entry))) return "missing";
  switch (entry.type) {
    case "yesno":
    case "checkbox":
      return yesNo(value) ? undefined : `${JSON.stringify(value)} is neither yes nor no`;
    case "radio":
      if (!entry.values) return undefined;
      return Object.hasOwn(entry.values, text)
        ? undefined
        : `"${text}" is none of ${Object.keys(entry.values).join(", ")}`;
    case "text":
      if (typeof value === "object" && value !== null) return "a record where a text is expected";
      return checkText(text, entry.rule).problem;
    case "textarea":
      return [...text].length > 5000 ? `${[...text].length} characters, over the 5000 a text area takes` : undefined;
    case "date":
      return isDate(text) ? undefined : `"${text}" isn't a date`;
    case "address": {
      const companion = postcodeCompanion(entry, page);
      const postcodePath = companion?.path?.startsWith(MAIN_PROFESSIONAL)
        ? companion.path.slice(MAIN_PROFESSIONAL.length)
        : companion?.path;
      const postcode = postcodePath === undefined ? "" : answerText(answerAt(scope, postcodePath));
      return addressProblems(text, postcode).join("; ") || undefined;
    }
    case "upload":
      return Array.isArray(value) && value.length > 0 ? undefined : "no files";
    default:
      return undefined;
  }
}
