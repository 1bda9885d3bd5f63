// Stage one: the eligibility questions, the page before the sign-in service, the service's home
// page and the registration questions.
import { deadEndReason, STAGE_ONE_TABLE, type FormMapEntry } from "../../formmap";
import { cssString } from "../page-scripts";
import type { Action, Look } from "../types";
import { answerText, isRecord, normalisedText, type AnswerRecord } from "./answers";
import type { Engine, FormItem, Handler } from "./engine";
import { identityOf, itemKey, pairItems, professionalIdentity, type Identity, type ItemKind } from "./items";
import { stringsOf } from "./looks";
import { checkField, countryFromPostcode, FIELD_NORMALISERS, normaliseFor, parseDate, splitAddress } from "./values";

export const CLAIMANT_ONLY_PAGES: ReadonlySet<string> = new Set([
  "eligibility/who-is-claiming",
  "registration/additional-support-communication",
  "registration/additional-support-understanding",
  "registration/additional-support-helping",
  "registration/additional-support-helpers-name",
  "registration/personal-details-date-of-birth",
  "registration/personal-details-alternative-address",
  "registration/personal-details-bank-account",
  "registration/personal-details-bank-account-details",
  "registration/personal-details-another-format",
  "registration/personal-details-communication-format-type",
  "registration/personal-details-braille",
  "registration/personal-details-sign-language",
  "registration/personal-details-audio",
  "registration/personal-details-other-formats",
  "registration/personal-details-other-format-details",
  "registration/presence-nationality",
  "registration/presence-nationality-select",
  "registration/presence-living-in-uk",
  "registration/presence-recent",
  "registration/presence-eea-question",
  "registration/about-your-health-health-professional-share-consent",
  "registration/about-your-health-accommodation",
  "registration/about-your-health-accommodation-admission",
  "registration/about-your-health-accommodation-address",
  "registration/motability-motability-scheme",
]);

export const PARTLY_FILLED_PAGES: ReadonlyMap<string, { paths: readonly string[]; what: string }> = new Map([
  ["registration/personal-details-address", { paths: ["claimant.address_full", "claimant.postcode"], what: "your address" }],
  ["registration/personal-details-contact-details", { paths: ["claimant.phone"], what: "your phone number" }],
]);

export const ADDRESS_PLACEHOLDER = "1 Sandbox Street, Newcastle, Tyne and Wear";
export const POSTCODE_PLACEHOLDER = "NE1 1AA";

/** Sandbox stand-ins for a missing text, each one the field's own rule accepts. */
const TEXT_PLACEHOLDERS: Readonly<Record<string, string>> = {
  postcode: POSTCODE_PLACEHOLDER,
  mobile: "07700900000",
  phone: "01910000000",
  nino: "QQ123456C",
};

export function textPlaceholder(entry: FormMapEntry): string {
  if (entry.rule && Object.hasOwn(TEXT_PLACEHOLDERS, entry.rule)) return TEXT_PLACEHOLDERS[entry.rule];
  if (entry.field === "email" || entry.path?.endsWith(".email")) return "sandbox@example.com";
  return "Sandbox answer";
}

type Lookup = (path: string) => unknown;

const labelOf = (entry: FormMapEntry) => `${entry.question ?? ""} (${entry.path ?? "fixed"})`;

/** An entry's answer: its fixed one or the answer at its path, turned into the form's own value. */
export function answerFor(engine: Engine, entry: FormMapEntry, lookup: Lookup): unknown {
  const raw = Object.hasOwn(entry, "fixed") ? entry.fixed : entry.path !== undefined ? lookup(entry.path) : undefined;
  if (raw === undefined || raw === null || raw === "") return undefined;
  if (isRecord(raw)) engine.text(raw, labelOf(entry));
  if (!entry.values) return raw;
  const text = typeof raw === "boolean" ? String(raw) : engine.text(raw, labelOf(entry));
  if (Object.hasOwn(entry.values, text)) return entry.values[text];
  engine.stop(`${labelOf(entry)}: the AO's "${text}" is none of ${Object.keys(entry.values).join(", ")}`);
}

/**
 * An answer as far as the field is concerned: one that its rule's normaliser empties (nothing but
 * marks it drops) is no answer, so it gets the sandbox placeholder or pauses the run like a missing one.
 */
function given(answer: string, rule: string | undefined, separators?: RegExp): string {
  const pieces = separators ? answer.replace(separators, " ") : answer;
  return normaliseFor(pieces, rule).trim() === "" ? "" : answer;
}

const ADDRESS_PARTS = [
  ["address1", "building and street"],
  ["address2", ""],
  ["address3", "town or city"],
  ["address4", "county"],
] as const;

export function fillAddress(engine: Engine, field: string, address: string, postcode: string, label: string): string[] {
  const problems: string[] = [];
  const lines = splitAddress(address, postcode);
  for (const [part, what] of ADDRESS_PARTS) {
    const checked = checkField(lines[part], "addressLine", `${label} ${part}`, engine.log);
    if (checked.problem) problems.push(checked.problem);
    else if (checked.value === "" && part !== "address2") problems.push(`${label}: no ${what} in "${address}"`);
    engine.fillField(`${field}[${part}]`, checked.value);
  }
  const country = countryFromPostcode(postcode);
  if (country) engine.actions.push({ do: "select", selector: `main select[name=${cssString(`${field}[country]`)}]`, option: country });
  else problems.push(`${label}: no country — the postcode "${postcode}" isn't a UK one`);
  return problems;
}

function dropdownOptions(look: Look, name: string): string[] {
  const dropdowns = isRecord(look.dropdowns) ? look.dropdowns : {};
  const options = Object.hasOwn(dropdowns, name) ? dropdowns[name] : undefined;
  return Array.isArray(options) ? options.filter((o): o is string => typeof o === "string") : [];
}

export function fillStage1Page(engine: Engine, look: Look, entries: readonly FormMapEntry[], lookup: Lookup = (p) => engine.answerAt(p), clickAfter = true): void {
  const problems: string[] = [];
  const checkboxes = entries.filter((entry) => entry.type === "checkbox");
  for (const entry of entries) {
    if (entry.type === "checkbox") continue;
    const label = labelOf(entry);
    const field = entry.field ?? "";
    switch (entry.type) {
      case "address": {
        const companion = entries.find((e) => e.field === `${field}[postcode]`);
        const postcodeLabel = companion ? labelOf(companion) : `Postcode (${entry.path ?? "fixed"})`;
        const postcodeAnswer = companion?.path !== undefined ? engine.text(lookup(companion.path), postcodeLabel) : "";
        const postcode = FIELD_NORMALISERS.postcode(answerText(engine.requireAnswer(postcodeAnswer, postcodeLabel, POSTCODE_PLACEHOLDER)));
        const addressAnswer = entry.path !== undefined ? engine.text(lookup(entry.path), label) : "";
        const address = answerText(engine.requireAnswer(given(addressAnswer, "addressLine", /,/g), label, ADDRESS_PLACEHOLDER));
        problems.push(...fillAddress(engine, field, address, postcode, label));
        break;
      }
      case "yesno": {
        const answer = engine.yesNo(answerFor(engine, entry, lookup), label);
        engine.chooseRadio(engine.requireAnswer(answer, label, "no"), label, entry.field);
        break;
      }
      case "radio": {
        const answer = answerFor(engine, entry, lookup);
        const first = entry.values ? Object.values(entry.values)[0] : undefined;
        const value = first === undefined ? engine.requireAnswer(answer, label, "") : engine.requireAnswer(answer, label, first);
        if (value === "") engine.stop(`${label}: no AO answer`);
        engine.chooseRadio(engine.text(value, label), label, entry.field);
        break;
      }
      case "date": {
        const answer = engine.requireAnswer(answerFor(engine, entry, lookup), label, "1980-01-01");
        const date = parseDate(engine.text(answer, label));
        if (!date) engine.stop(`${label}: "${answerText(answer)}" isn't a date`);
        engine.fillField(`${field}[dd]`, date.dd);
        engine.fillField(`${field}[mm]`, date.mm);
        engine.fillField(`${field}[yyyy]`, date.yyyy);
        break;
      }
      case "select": {
        const wanted = answerText(engine.requireAnswer(engine.text(answerFor(engine, entry, lookup), label), label, "French"));
        const option = dropdownOptions(look, field).find((text) => normalisedText(text) === normalisedText(wanted));
        if (option === undefined) engine.stop(`${label}: "${wanted}" isn't in the list`);
        engine.actions.push({ do: "select", selector: `main select[name=${cssString(field)}]`, option });
        break;
      }
      case "text": {
        const question = entry.question ?? "";
        const optional = /\(optional\)|if you have one/i.test(question);
        const answer = engine.text(answerFor(engine, entry, lookup), label);
        const value = optional ? answer : answerText(engine.requireAnswer(given(answer, entry.rule), label, textPlaceholder(entry)));
        const checked = checkField(value, entry.rule, question, engine.log);
        if (checked.problem) problems.push(checked.problem);
        if (entry.field !== undefined) engine.fillField(entry.field, checked.value, question);
        else engine.fillLine("main form input.govuk-input", checked.value, question, true);
        break;
      }
      default:
        engine.stop(`${label}: no stage 1 handler for "${entry.type}" fields`);
    }
  }

  if (checkboxes.length > 0) {
    const wanted: string[] = [];
    for (const entry of checkboxes) {
      const label = labelOf(entry);
      const answer = engine.requireAnswer(engine.yesNo(entry.path !== undefined ? lookup(entry.path) : undefined, label), label, "no");
      const value = entry.values?.true;
      if (answer === "yes" && value !== undefined) wanted.push(value);
    }
    const boxes = Array.isArray(look.tickboxes) ? look.tickboxes.filter(isRecord) : [];
    for (const box of boxes) {
      const value = typeof box.value === "string" ? box.value : answerText(box.value);
      const should = wanted.length > 0 ? wanted.includes(value) : value === "none";
      if (box.ticked !== should) {
        const action: Action = { do: "tick", selector: `main input[type="checkbox"][value=${cssString(value)}]`, ticked: should };
        engine.actions.push(action);
      }
    }
  }

  if (problems.length > 0) engine.stop(`Filled what the form will take. Fix these, then click the button:${problems.map((p) => `\n  ${p}`).join("")}`);
  if (clickAfter) engine.clickContinue();
}

const QUESTION_LABEL = "health-professionals/health-care-professionals (health_professionals.any_to_tell_us_about)";

/** "Are there any health or care professionals…?": shared by both stages. */
export const professionalsQuestion: Handler = (engine) => {
  let answer = engine.yesNo(engine.answerAt("health_professionals.any_to_tell_us_about"), QUESTION_LABEL);
  if (answer === undefined && engine.answerProfessionals().length > 0) answer = "yes";
  engine.chooseRadio(engine.requireAnswer(answer, QUESTION_LABEL, "no"), QUESTION_LABEL);
  engine.clickContinue();
};

/** An item as a list on the form shows it: by name only, or with its second mark. */
export const formIdentity = (item: FormItem): Identity => (item.second === undefined ? identityOf(item.name) : identityOf(item.name, item.second));

/**
 * The professional a details page is for: the one being added, else the first the form does not
 * hold yet (when a list has been seen), else the first of all.
 */
export function professionalForDetails(engine: Engine): AnswerRecord {
  if (engine.currentProfessional) return engine.currentProfessional;
  engine.pauseMidwayOnCarryOn("a health professional");
  const all = engine.answerProfessionals();
  const listed = engine.professionalsListed;
  if (!listed) return all[0] ?? {};
  const unlisted = pairItems(all, listed, professionalIdentity, formIdentity).missing.filter((p) => !engine.itemsAdded.has(itemKey("professional", professionalIdentity(p))));
  if (all.length > 0 && unlisted.length === 0) {
    engine.stop("Every health professional in the answers is on the form already. Fill this page yourself, or go back");
  }
  return unlisted[0] ?? {};
}

/**
 * Which answered items the form does not hold yet; the first becomes the one to add. An item this run
 * has already added that is still not listed pauses the run instead of being added again.
 */
export function nextMissing<T>(engine: Engine, kind: ItemKind, missing: readonly T[], id: (item: T) => Identity, nameOf: (item: T) => string): T | undefined {
  const first = missing[0];
  if (first !== undefined && engine.itemsAdded.has(itemKey(kind, id(first)))) {
    engine.stop(`${kind === "condition" ? "Condition" : "Professional"} "${nameOf(first)}" was added but the page doesn't list it. Check it on the form, then continue`);
  }
  return first;
}

/** Items on the form that are not among the answers now, named: `the condition "X", which is not among your answers now`. */
export function extrasClause(kind: ItemKind, names: readonly string[]): string {
  const one = names.length === 1;
  return `the ${kind}${one ? "" : "s"} ${names.map((n) => `"${n}"`).join(", ")}, which ${one ? "is" : "are"} not among your answers now`;
}

/** The pause naming items on the form that are not among the answers now, where the form offers no way to remove them. */
export function extrasText(kind: ItemKind, names: readonly string[]): string {
  return `The form has ${extrasClause(kind, names)}. Remove ${names.length === 1 ? "it" : "them"} on the form, then continue`;
}

const professionalDetails: Handler = (engine, key, look) => {
  const professional = professionalForDetails(engine);
  const lookup: Lookup = (path) =>
    path.startsWith("health_professionals.main.") ? professional[path.slice(path.lastIndexOf(".") + 1)] : engine.answerAt(path);
  const entries = STAGE_ONE_TABLE.get(key) ?? [];
  const id = professionalIdentity(professional);
  try {
    fillStage1Page(engine, look, entries, lookup, true);
  } finally {
    if (id.name) engine.itemsAdded.add(itemKey("professional", id));
  }
  engine.itemFilled("professional", id, professional);
};

const anotherProfessional: Handler = (engine, _key, look) => {
  // The page lists the names given so far: two professionals of one name are two entries.
  const listed: FormItem[] = stringsOf(look.bulletListNames).map((name) => ({ name, fields: new Map() }));
  engine.professionalsListed = listed;
  const professionals = engine.answerProfessionals();
  const { missing, extra } = pairItems(professionals, listed, professionalIdentity, formIdentity);
  const next = nextMissing(engine, "professional", missing, professionalIdentity, (p) => answerText(p.name));
  engine.currentProfessional = next ?? null;
  if (next) engine.log(`[PIP] Adding professional "${answerText(next.name)}"`);
  else if (extra.length > 0) engine.stop(extrasText("professional", extra.map((e) => e.name)));
  engine.chooseRadio(next ? "yes" : "no", "Any other health or care professionals", "another");
  engine.clickContinue();
};

const cont: Handler = (engine) => engine.clickContinue();

const FIXED: ReadonlyMap<string, Handler> = new Map<string, Handler>([
  ["home", (engine) => engine.clickContinue({ selector: "main button", text: "Continue your application" })],
  ["eligibility/check-if-eligible", cont],
  ["eligibility/you-may-be-eligible", cont],
  ["eligibility/someone-can-help-you-claim-online", cont],
  [
    "eligibility/there-is-a-problem-registering-you",
    (engine) =>
      engine.stop(`This National Insurance number already has an online account. Click "sign in" and sign in to the claimant's GOV.UK One Login`),
  ],
  ["registration/start", cont],
  ["registration/personal-details-bank-account-no-details", cont],
  [
    "registration/personal-details-bank-account-details-error",
    (engine) =>
      engine.stop(`DWP's bank check refused the account details. Check them with the claimant and click "Enter account details again", or continue without them`),
  ],
  ["registration/about-your-health-your-health-care-professionals", professionalsQuestion],
  ["registration/about-your-health-health-professional-details", professionalDetails],
  ["registration/about-your-health-health-professional-add-another", anotherProfessional],
]);

const CHECK_ANSWERS = /^registration\/[A-Za-z0-9_-]+-check-answers$/;

export function stageOneHandler(key: string): Handler | undefined {
  const reason = deadEndReason(`/${key}`);
  if (reason !== undefined) return (engine) => engine.stop(`The online claim ends here: ${reason}. Claim by phone or paper instead`);
  const fixed = FIXED.get(key);
  if (fixed) return fixed;
  if (CLAIMANT_ONLY_PAGES.has(key)) {
    return (engine) => engine.stop("This page is yours to answer. Fill it in and press Continue — Marlo carries on after");
  }
  const partly = PARTLY_FILLED_PAGES.get(key);
  if (partly) {
    return (engine, pageKey, look) => {
      const entries = (STAGE_ONE_TABLE.get(pageKey) ?? []).filter((entry) => entry.path !== undefined && partly.paths.includes(entry.path));
      fillStage1Page(engine, look, entries, undefined, false);
      engine.stop(`Marlo has put in ${partly.what}. Answer the rest of this page and press Continue — Marlo carries on after`);
    };
  }
  if (CHECK_ANSWERS.test(key)) return (engine) => engine.clickContinue({ selector: "main form button", text: "Confirm and save" });
  if (key === "eligibility/your-email-address") {
    return (engine) => {
      const email = answerText(engine.answerAt("claimant.email"));
      engine.stop(`Enter the claimant's email address${email ? ` (${email})` : ""} — this page hasn't been captured yet. Then create their GOV.UK One Login`);
    };
  }
  const entries = STAGE_ONE_TABLE.get(key);
  if (entries) return (engine, _key, look) => fillStage1Page(engine, look, entries);
  return undefined;
}
