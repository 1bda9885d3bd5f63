// Random looks and answer objects: the engine and the value rules never throw, and every
// selector they make is one the page can parse and that selects only what it names.
import fc from "fast-check";
import { describe, expect, it, vi } from "vitest";
import { FIELD_RULES, STAGE_ONE_TABLE, STAGE_TWO_TABLE } from "../../../formmap";
import {
  checkField,
  countryFromPostcode,
  createRunner,
  isCounty,
  parseDate,
  splitAddress,
  splitAddressSimple,
} from "../../../engine/decide";
import { cssString } from "../../../engine/page-scripts";
import type { AnswerObject, Decision, Look } from "../../../engine/types";
import { complete, engine, ID, LIVE, look, SANDBOX, sparse } from "./helpers";

// A fixed seed keeps the suite's runs alike; FC_RANDOM=1 explores fresh inputs by hand. Hundreds
// of cases per property take a few seconds on a busy machine, hence the longer time limit.
if (process.env.FC_RANDOM !== "1") fc.configureGlobal({ seed: 1213 });
vi.setConfig({ testTimeout: 60_000 });

const PATHS = [
  ...[...STAGE_ONE_TABLE.keys()].map((key) => `/${key}`),
  ...[...STAGE_TWO_TABLE.keys()].map((key) => `/health-information/${key.replace("<id>", ID)}`),
  "/home",
  "/registration/about-you-check-answers",
  "/health-information/task-list",
  "/health-information/your-health/check-your-conditions",
  `/health-information/add-condition/${ID}/what-condition`,
  `/health-information/add-condition/${ID}/about-condition`,
  "/health-information/health-professionals/your-health-care-professionals",
  `/health-information/add-health-professional/${ID}/details`,
  "/health-information/submit-application/uploaded-files",
  "/health-information/submit-application/declaration",
  "/health-information/submit-application/confirmation",
  "/sandbox-access",
];

const text = fc.oneof(fc.string(), fc.string({ unit: "grapheme" }), fc.constantFrom('"]', "\\", "\n", 'a"], main button, b[x="', "Completed", ""));
const loose = fc.oneof(text, fc.anything());

const urlArb = fc.oneof(
  fc.tuple(fc.constantFrom(SANDBOX, LIVE, "http://127.0.0.1:4101"), fc.constantFrom(...PATHS), fc.constantFrom("", "?a=1", "#x")).map(([o, p, q]) => o + p + q),
  fc.tuple(fc.constantFrom(SANDBOX, LIVE), fc.string()).map(([o, p]) => `${o}/health-information/${p}`),
  text,
);

const lookArb: fc.Arbitrary<Look> = fc.record({
  url: fc.oneof({ weight: 9, arbitrary: urlArb }, { weight: 1, arbitrary: fc.anything() as fc.Arbitrary<string> }),
  title: fc.oneof(text, fc.constant("Sorry, there is a problem with the service")),
  error: fc.oneof({ weight: 4, arbitrary: fc.constant(null) }, { weight: 1, arbitrary: text }),
  taskRows: fc.oneof(
    fc.array(fc.record({ name: text, href: fc.oneof(fc.constant(null), text), status: fc.oneof(text, fc.constant("Completed")) })),
    loose as fc.Arbitrary<never>,
  ),
  summaryListNames: fc.oneof(fc.array(text), loose as fc.Arbitrary<never>),
  bulletListNames: fc.oneof(fc.array(text), loose as fc.Arbitrary<never>),
  dropdowns: fc.oneof(fc.dictionary(text, fc.array(text)), loose as fc.Arbitrary<never>),
  tickboxes: fc.oneof(fc.array(fc.record({ value: text, ticked: fc.boolean() })), loose as fc.Arbitrary<never>),
  // What the read-back reads: summary rows with their links, and the page's controls.
  summaryRows: fc.oneof(
    fc.array(fc.record({ key: text, value: text, actions: fc.oneof(fc.array(fc.record({ text: fc.oneof(text, fc.constantFrom("Change x", "Remove x")), href: fc.oneof(text, urlArb) })), loose as fc.Arbitrary<never>) })),
    loose as fc.Arbitrary<never>,
  ),
  controls: fc.oneof(fc.dictionary(text, fc.oneof(text, fc.array(text))), loose as fc.Arbitrary<never>),
});

/** The complete answers with some members replaced by anything at all. */
const mangled: fc.Arbitrary<AnswerObject> = fc
  .array(fc.tuple(fc.constantFrom(...collectPaths(complete())), fc.oneof(text, fc.anything())), { maxLength: 12 })
  .map((changes) => {
    const answers = complete();
    for (const [path, value] of changes) setAt(answers, path, value);
    return answers;
  });

const answersArb: fc.Arbitrary<AnswerObject> = fc.oneof(
  fc.constant(complete()),
  fc.constant(sparse()),
  fc.constant({}),
  mangled,
  fc.object() as fc.Arbitrary<AnswerObject>,
);

const evidenceArb = fc.array(fc.record({ name: text, type: text, base64: fc.base64String() }), { maxLength: 3 });

function collectPaths(value: unknown, prefix = ""): string[] {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return prefix ? [prefix] : [];
  return Object.entries(value).flatMap(([name, member]) => [
    ...(prefix ? [prefix] : []),
    ...collectPaths(member, prefix ? `${prefix}.${name}` : name),
  ]);
}

function setAt(root: AnswerObject, path: string, value: unknown): void {
  const names = path.split(".");
  let node = root as Record<string, unknown>;
  for (const name of names.slice(0, -1)) {
    if (typeof node[name] !== "object" || node[name] === null) node[name] = {};
    node = node[name] as Record<string, unknown>;
  }
  node[names.at(-1)!] = value;
}

function wellFormed(decision: Decision): void {
  expect(Array.isArray(decision.actions)).toBe(true);
  for (const action of decision.actions) {
    expect(typeof action.selector).toBe("string");
    expect(() => document.querySelector(action.selector)).not.toThrow();
    for (const member of [action.value, action.option, action.text, action.missing]) {
      if (member !== undefined) {
        expect(typeof member).toBe("string");
        expect(member).not.toContain("[object Object]");
      }
    }
  }
  if (decision.stop !== undefined) expect(typeof decision.stop).toBe("string");
  if (decision.reloadIn !== undefined) expect(decision.reloadUrl).toEqual(expect.any(String));
}

describe("decide on random looks and answers", () => {
  it("never throws and makes only selectors the page can parse", () => {
    fc.assert(
      fc.property(answersArb, fc.constantFrom(SANDBOX, LIVE), evidenceArb, fc.array(lookArb, { minLength: 1, maxLength: 6 }), (answers, origin, evidence, looks) => {
        const runner = createRunner({ answers, origin, log: () => {}, evidence });
        for (const look of looks) wellFormed(runner.decide(look));
      }),
      { numRuns: 300 },
    );
  });

  // Quotes, back-slashes, brackets' ends, commas and line breaks: what could end the selector's
  // string and add a selector of its own. (The test page's selector engine mismatches some other
  // marks, such as "(" before a letter, whatever the escaping; the real page has no such fault.)
  const injection = fc.string({ unit: fc.constantFrom(..."aZ09 \"\\']=#,.-/:;!?@$%^*_{}`\n\t".split("")), maxLength: 24 });

  it("a choice from the answers selects exactly the radio button with that value", () => {
    document.body.innerHTML = "<main></main>";
    const main = document.querySelector("main")!;
    fc.assert(
      fc.property(injection.filter((t) => t.trim() !== "" && t.trim() !== "first option"), (value) => {
        const answers = complete();
        setAt(answers, "mobility_activities.moving_around.walking_distance", value);
        const { decide } = engine(answers);
        const action = decide(look("/health-information/moving-around/walking-distance", { title: "" })).actions[0];
        main.innerHTML = '<input type="radio" id="wanted"><button id="submit" type="submit" value="x"></button><input type="radio" id="other" value="y">';
        main.querySelector("#wanted")!.setAttribute("value", value.trim());
        const same = [...main.querySelectorAll('input[type="radio"]')].filter((e) => e.getAttribute("value") === value.trim());
        expect([...document.querySelectorAll(action.selector)]).toEqual(same);
      }),
      { numRuns: 300 },
    );
  });
});

describe("value rules on random input", () => {
  it("never throw", () => {
    const rule = fc.oneof(fc.constantFrom(...Object.keys(FIELD_RULES), "toString", "__proto__"), fc.string(), fc.constant(undefined));
    fc.assert(
      fc.property(fc.anything(), fc.anything(), rule, (value, other, name) => {
        const checked = checkField(value, name, "Label");
        expect(typeof checked.value).toBe("string");
        for (const part of Object.values(splitAddress(value, other))) expect(typeof part).toBe("string");
        for (const part of Object.values(splitAddressSimple(value, other))) expect(typeof part).toBe("string");
        expect(["England", "Scotland", "Wales", "Northern Ireland", ""]).toContain(countryFromPostcode(value));
        expect(typeof isCounty(value)).toBe("boolean");
        const date = parseDate(value);
        if (date) expect(Object.keys(date)).toEqual(["dd", "mm", "yyyy"]);
      }),
      { numRuns: 1000 },
    );
  });

  it("parse every date-time of a real instant to a real London date", () => {
    fc.assert(
      fc.property(fc.date({ min: new Date("1900-01-01T00:00:00Z"), max: new Date("2100-01-01T00:00:00Z"), noInvalidDate: true }), (date) => {
        const parts = parseDate(date.toISOString())!;
        const london = new Intl.DateTimeFormat("en-GB", { timeZone: "Europe/London", day: "2-digit", month: "2-digit", year: "numeric" }).format(date);
        expect(`${parts.dd}/${parts.mm}/${parts.yyyy}`).toBe(london);
      }),
      { numRuns: 300 },
    );
  });
});
