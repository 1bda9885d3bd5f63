// Reads an answer object through the claim form map and lists every answer the filling engine would
// not put on the form as it stands: a missing answer where the page is asked (a placeholder or a pause
// at run time), a choice the entry's `values` do not know, a yes/no that is neither, a text that breaks
// its field rule after the engine's normalising, a date the engine cannot read, an address it cannot
// split into building, town and county. It uses the engine's own value rules, so "accepted" here
// means accepted by the engine and by the form's own limits.
import {
  answerAt,
  answerText,
  checkField,
  countryFromPostcode,
  MAX_TEXT,
  parseDate,
  splitAddress,
  yesNoAnswer,
} from "../../engine/decide";
import { holdsRecord } from "../../engine/decide/answers";
import { ELIGIBILITY_WIZARD, PIP_FORM_MAP, postcodeCompanion, type FormMapEntry } from "../../formmap";

type Answers = unknown;

const ADDRESS_PARTS = [
  ["address1", "building and street"],
  ["address2", "line 2"],
  ["address3", "town or city"],
  ["address4", "county"],
] as const;

/** Problems with an address as the engine splits it into building and street, line 2, town and county. */
function addressProblems(address: string, postcode: string): string[] {
  const lines = splitAddress(address, postcode);
  const problems: string[] = [];
  for (const [part, what] of ADDRESS_PARTS) {
    const { value, problem } = checkField(lines[part], "addressLine", part);
    if (problem) problems.push(problem);
    else if (value === "" && part !== "address2") problems.push(`no ${what} in "${address}"`);
  }
  const code = checkField(postcode, "postcode", "postcode").value;
  if (!countryFromPostcode(code)) problems.push(`no country for the postcode "${postcode}"`);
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
      ? yesNoAnswer(answer) === (when.is ? "yes" : "no")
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
  if (holdsRecord(value)) return "a record where an answer is expected";
  const text = entry.type === "textarea" ? explanationText(answers, entry.path!) : answerText(value);
  if (text === "" && !(entry.type === "text" && isOptional(entry))) return "missing";
  switch (entry.type) {
    case "yesno":
    case "checkbox":
      return yesNoAnswer(value) ? undefined : `${JSON.stringify(value)} is neither yes nor no`;
    case "radio":
      if (!entry.values) return undefined;
      return Object.hasOwn(entry.values, text)
        ? undefined
        : `"${text}" is none of ${Object.keys(entry.values).join(", ")}`;
    case "text":
      return checkField(text, entry.rule, entry.rule ?? "text").problem;
    case "textarea":
      return text.length > MAX_TEXT ? `${text.length} characters, over the ${MAX_TEXT} a text area takes` : undefined;
    case "date":
      return parseDate(text) ? undefined : `"${text}" isn't a date`;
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
