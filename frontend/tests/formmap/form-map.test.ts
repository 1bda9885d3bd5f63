import { describe, expect, it } from "vitest";
import {
  ADDRESS_COMPANIONS,
  ANSWER_FIELDS,
  CLAIM_FORM_MAP,
  DEAD_ENDS,
  ELIGIBILITY_WIZARD,
  FIELD_NAMES,
  FIELD_PATTERNS,
  FIELD_RULES,
  NO_PAGE_NEEDED,
  PIP_FORM_MAP,
  SIGN_IN,
  STAGE_ONE_TABLE,
  STAGE_TWO_PREFIX,
  STAGE_TWO_TABLE,
  deadEndReason,
  fieldRule,
  isStageOnePath,
  type FormMapEntry,
} from "../../formmap";

const ENGINE_ENTRIES: readonly FormMapEntry[] = [...ELIGIBILITY_WIZARD, ...PIP_FORM_MAP];
const isStageTwo = (url: string) => url.startsWith(STAGE_TWO_PREFIX);

function pagesOf(entries: readonly FormMapEntry[]): Map<string, FormMapEntry[]> {
  const pages = new Map<string, FormMapEntry[]>();
  for (const entry of entries) pages.set(entry.url, [...(pages.get(entry.url) ?? []), entry]);
  return pages;
}

describe("the claim form map's size", () => {
  it("holds 87 entries on 68 pages: 51 on 32 pages outside stage 2, 36 stage 2 pages of one entry each", () => {
    const outside = PIP_FORM_MAP.filter((e) => !isStageTwo(e.url));
    const inside = PIP_FORM_MAP.filter((e) => isStageTwo(e.url));
    expect([PIP_FORM_MAP.length, pagesOf(PIP_FORM_MAP).size]).toEqual([87, 68]);
    expect([outside.length, pagesOf(outside).size]).toEqual([51, 32]);
    expect([inside.length, pagesOf(inside).size]).toEqual([36, 36]);
  });

  it("keeps the map order: every entry outside stage 2 ahead of the stage 2 entries", () => {
    const firstStageTwo = PIP_FORM_MAP.findIndex((e) => isStageTwo(e.url));
    expect(PIP_FORM_MAP.slice(firstStageTwo).every((e) => isStageTwo(e.url))).toBe(true);
  });

  it("has 11 wizard entries, 7 of them fixed, 9 dead ends (one under /registration/) and 17 field rules", () => {
    expect(ELIGIBILITY_WIZARD).toHaveLength(11);
    expect(ELIGIBILITY_WIZARD.filter((e) => "fixed" in e)).toHaveLength(7);
    expect(Object.keys(DEAD_ENDS)).toHaveLength(9);
    expect(Object.keys(DEAD_ENDS).filter((p) => p.startsWith("/registration/"))).toHaveLength(1);
    expect(Object.keys(FIELD_RULES)).toHaveLength(17);
  });

  it("lists 121 paths that need no page, none of them a path the form map asks", () => {
    const asked = new Set(PIP_FORM_MAP.map((e) => e.path));
    expect(Object.keys(NO_PAGE_NEEDED)).toHaveLength(121);
    expect(Object.keys(NO_PAGE_NEEDED).filter((p) => asked.has(p))).toEqual([]);
  });

  it("needs no page for any activity's explanation parts or scoring", () => {
    const activities = PIP_FORM_MAP.flatMap((e) => (e.path?.endsWith(".has_difficulty") ? [e.path.slice(0, -15)] : []));
    const parts = ["difficulty", "good_days_bad_days", "cause", "aids_used", "help_from_others", "unmet_help", "descriptor_selected", "points"];
    for (const activity of activities) {
      for (const part of parts) expect(NO_PAGE_NEEDED[`${activity}.${part}`], `${activity}.${part}`).toBeTruthy();
    }
  });

  it("counts a fixed false as an answer", () => {
    const pipOrDla = ELIGIBILITY_WIZARD.find((e) => e.url === "/eligibility/currently-getting-pip-or-dla");
    expect(pipOrDla && "fixed" in pipOrDla && pipOrDla.fixed).toBe(false);
  });
});

describe("the engine's page tables", () => {
  it("put every entry of the wizard and the map in exactly one stage", () => {
    for (const entry of ENGINE_ENTRIES) {
      expect([isStageOnePath(entry.url), isStageTwo(entry.url)].filter(Boolean), entry.url).toHaveLength(1);
    }
  });

  it("send each page key to the stage whose table holds it", () => {
    // The engine asks stage 1 whenever "/" + key is a stage 1 path, so no stage 2 key may look like one.
    for (const key of STAGE_ONE_TABLE.keys()) expect(isStageOnePath(`/${key}`), key).toBe(true);
    for (const key of STAGE_TWO_TABLE.keys()) expect(isStageOnePath(`/${key}`), key).toBe(false);
    expect([...STAGE_ONE_TABLE.keys()].filter((key) => STAGE_TWO_TABLE.has(key))).toEqual([]);
  });

  it("hold every page: stage 1 keys with all their entries in order, 36 stage 2 keys with the upload page's literal <id>", () => {
    const stageOne = ENGINE_ENTRIES.filter((e) => isStageOnePath(e.url));
    expect([...STAGE_ONE_TABLE.values()].flat()).toHaveLength(stageOne.length);
    for (const [key, entries] of STAGE_ONE_TABLE) {
      expect(entries).toEqual(stageOne.filter((e) => e.url === `/${key}`));
    }
    expect(STAGE_TWO_TABLE.size).toBe(36);
    expect(STAGE_TWO_TABLE.get("upload/<id>/file")?.type).toBe("upload");
    for (const [key, entry] of STAGE_TWO_TABLE) expect(entry.url).toBe(`${STAGE_TWO_PREFIX}${key}`);
  });

  it("keeps an identifier placeholder out of stage 1 urls, and every url well formed", () => {
    for (const entry of ENGINE_ENTRIES) {
      expect(entry.url, entry.url).toMatch(/^\/[a-z0-9<>/-]*[a-z0-9>]$/);
      expect(entry.url.includes("<id>") && !isStageTwo(entry.url), entry.url).toBe(false);
    }
  });

  it("give the field names of each stage 1 page, once each", () => {
    for (const [key, entries] of STAGE_ONE_TABLE) {
      const names = FIELD_NAMES.get(key) ?? [];
      expect(new Set(names).size, key).toBe(names.length);
      expect(new Set(names), key).toEqual(new Set(entries.flatMap((e) => (e.field ? [e.field] : []))));
    }
  });

  it("list every answered question once, with its page key and field name", () => {
    const answered = ENGINE_ENTRIES.filter((e) => e.path !== undefined);
    expect(ANSWER_FIELDS.map((a) => a.entry).sort((a, b) => answered.indexOf(a) - answered.indexOf(b))).toEqual(answered);
    for (const { path, stage, pageKey, field, entry } of ANSWER_FIELDS) {
      expect([path, field], entry.url).toEqual([entry.path, entry.field]);
      expect(stage === 1 ? STAGE_ONE_TABLE.get(pageKey) : [STAGE_TWO_TABLE.get(pageKey)], entry.url).toContain(entry);
    }
  });

  it.each([
    ["/home", true],
    ["/home/", true],
    ["/registration/start", true],
    ["/verify/your-details", true],
    ["/eligibility", true],
    ["/homework", false],
    ["/health-information/task-list", false],
    ["/health-information", false],
    ["home", false],
  ])("reads %s as a stage 1 path: %s", (path, expected) => {
    expect(isStageOnePath(path)).toBe(expected);
  });
});

describe("entries", () => {
  it("carry exactly one answer source: a path or a fixed answer (the sign-in pages have neither)", () => {
    for (const entry of ENGINE_ENTRIES) {
      expect(("path" in entry ? 1 : 0) + ("fixed" in entry ? 1 : 0), entry.url).toBe(1);
    }
    for (const entry of SIGN_IN) expect("path" in entry || "fixed" in entry, entry.url).toBe(false);
    expect(SIGN_IN.map((e) => e.type)).toContain("button");
    expect(ENGINE_ENTRIES.filter((e) => e.type === "button")).toEqual([]);
  });

  it("have fixed answers that fit their type", () => {
    for (const entry of ENGINE_ENTRIES.filter((e) => "fixed" in e)) {
      const expected = entry.type === "yesno" ? "boolean" : "string";
      expect(typeof entry.fixed, entry.url).toBe(expected);
      expect(entry.field, entry.url).toBeTruthy();
    }
  });

  it("have values that match their type", () => {
    for (const entry of ENGINE_ENTRIES) {
      const label = `${entry.url} ${entry.question}`;
      const keys = Object.keys(entry.values ?? {});
      if (entry.type === "checkbox") {
        // A boolean answer is looked up as "true"; its value is the tick box's own value.
        expect(keys, label).toEqual(["true"]);
      } else if (entry.type === "radio" && "path" in entry && !isStageTwo(entry.url)) {
        expect(keys.length, label).toBeGreaterThanOrEqual(2);
      } else if (entry.type !== "radio") {
        expect(entry.values, label).toBeUndefined();
      }
      for (const value of Object.values(entry.values ?? {})) expect(value, label).toMatch(/^\S+$/);
      expect(new Set(Object.values(entry.values ?? {})).size, label).toBe(keys.length);
    }
  });

  it("name a form control on every stage 1 page the engine fills, except plain text boxes", () => {
    // Without a field name the engine can only fill the page's one visible text box.
    for (const entry of ENGINE_ENTRIES.filter((e) => isStageOnePath(e.url) && e.field === undefined)) {
      expect(entry.type, entry.url).toBe("text");
      expect(ENGINE_ENTRIES.filter((e) => e.url === entry.url), entry.url).toHaveLength(1);
    }
  });

  it("give each form control of a page to one question, tick-box groups aside", () => {
    for (const [url, entries] of pagesOf(ENGINE_ENTRIES)) {
      const fields = entries.filter((e) => e.field !== undefined && e.type !== "checkbox").map((e) => e.field);
      expect(new Set(fields).size, url).toBe(fields.length);
    }
  });

  it("share one heading per page", () => {
    for (const [url, entries] of pagesOf(ENGINE_ENTRIES)) {
      expect(new Set(entries.map((e) => e.page)).size, url).toBe(1);
    }
  });

  it("ask a conditional question only on an answer the question it depends on can give", () => {
    const byPath = new Map(ENGINE_ENTRIES.filter((e) => e.path).map((e) => [e.path!, e]));
    for (const entry of ENGINE_ENTRIES.filter((e) => e.when)) {
      const { path, is } = entry.when!;
      const source = byPath.get(path);
      expect(source, `${entry.url} depends on ${path}`).toBeDefined();
      if (source!.type === "yesno") expect(typeof is, entry.url).toBe("boolean");
      else if (source!.values) {
        for (const wanted of Array.isArray(is) ? is : [is]) expect(Object.keys(source!.values), entry.url).toContain(wanted);
      } else expect(typeof is === "string" && is !== "", entry.url).toBe(true);
    }
  });

  it("follow the activity generator: each yes/no page has its difficulties page, asked on a yes", () => {
    const activities = PIP_FORM_MAP.filter((e) => e.path?.endsWith(".has_difficulty"));
    expect(activities).toHaveLength(12);
    for (const yesNo of activities) {
      const activity = yesNo.path!.replace(/\.has_difficulty$/, "");
      const slug = yesNo.url.replace(/\/affected-by-condition$/, "");
      const difficulties = PIP_FORM_MAP.find((e) => e.url === `${slug}/difficulties`);
      expect(yesNo.type, slug).toBe("yesno");
      expect(difficulties, slug).toMatchObject({
        type: "textarea",
        path: `${activity}.explanation`,
        page: yesNo.page,
        when: { path: yesNo.path, is: true },
      });
    }
  });
});

describe("field rules", () => {
  it("are each named by an entry, and every rule an entry names exists", () => {
    const named = new Set(ENGINE_ENTRIES.flatMap((e) => (e.rule ? [e.rule] : [])));
    expect([...named].filter((rule) => fieldRule(rule) === undefined)).toEqual([]);
    expect(Object.keys(FIELD_RULES).filter((rule) => !named.has(rule))).toEqual([]);
  });

  it("give only text and address entries a rule", () => {
    for (const entry of ENGINE_ENTRIES.filter((e) => e.rule)) expect(["text", "address"], entry.url).toContain(entry.type);
  });

  it("have patterns anchored at both ends and sensible lengths", () => {
    for (const [name, rule] of Object.entries(FIELD_RULES)) {
      if (rule.allowed !== undefined) {
        expect(rule.allowed, name).toMatch(/^\^.*\$$/);
        expect(FIELD_PATTERNS.get(name)?.flags, name).toBe("");
      }
      if (rule.min !== undefined && rule.max !== undefined) expect(rule.min, name).toBeLessThanOrEqual(rule.max);
      expect(rule.allowed ?? rule.max ?? rule.note, name).toBeDefined();
    }
  });

  it.each([
    ["postcode", "LS1 1AA", true],
    ["postcode", "LS11AA", true],
    ["postcode", "BH15 9ZZ", true],
    ["postcode", "LS1  1AA", false],
    ["postcode", "ls1 1aa", false],
    ["mobile", "07700900417", true],
    ["mobile", "+447700900417", false],
    ["mobile", "0770090041", false],
    ["phone", "01632960418", true],
    ["phone", "01632 960418", false],
    ["personName", "Anne-Marie O'Neil", true],
    ["personName", "Anne--Marie", false],
    ["personName", "Zoë", false],
    ["personName", "Anne ", false],
    ["helperName", 'Martin "Marty" (friend) & co.', true],
    ["addressLine", "Flat 2/3, 10 High St.", true],
    ["addressLine", "Flat 2 @ 10", false],
    ["accountName", "Mary Jane ONeil", true],
    ["accountName", "Mary-Jane", false],
    ["sortCode", "404784", true],
    ["sortCode", "40-47-84", false],
    ["accountNumber", "123456", true],
    ["accountNumber", "123456789", false],
    ["rollNumber", "AB/12.3&4", true],
    ["rollNumber", "AB 12", false],
    ["lastContact", "About a month ago, 2/3", true],
    ["lastContact", "Last week!", false],
    ["placeName", "St. Mary's (Poole)", false],
    ["placeName", "St. Mary's Hospital", true],
    ["nino", "QQ123456C", true],
    ["nino", "QQ123456E", false],
    ["nino", "qq123456c", false],
  ])("%s takes %j: %s", (rule, value, accepted) => {
    expect(FIELD_PATTERNS.get(rule)!.test(value)).toBe(accepted);
  });

  it("finds no rule under an inherited object member's name", () => {
    expect([fieldRule("constructor"), fieldRule("toString"), fieldRule(undefined)]).toEqual([undefined, undefined, undefined]);
    expect(fieldRule("nino")).toBe(FIELD_RULES.nino);
  });
});

describe("addresses", () => {
  it("each have a postcode companion on the same page, checked as a postcode", () => {
    const addresses = ENGINE_ENTRIES.filter((e) => e.type === "address");
    expect(addresses.map((e) => e.field).sort()).toEqual(["accommodationAddress", "address", "address", "alternative-address"]);
    expect(ADDRESS_COMPANIONS.size).toBe(addresses.length);
    for (const address of addresses) {
      const companion = ADDRESS_COMPANIONS.get(address);
      expect(companion, address.url).toMatchObject({ url: address.url, type: "text", field: `${address.field}[postcode]`, rule: "postcode" });
      expect(address.rule, address.url).toBe("addressLine");
      expect(companion!.when, address.url).toEqual(address.when);
    }
  });
});

describe("dead ends", () => {
  it("are stage 1 paths the engine can meet, never a page it fills, each with a reason", () => {
    for (const [path, reason] of Object.entries(DEAD_ENDS)) {
      expect(isStageOnePath(path), path).toBe(true);
      expect(STAGE_ONE_TABLE.has(path.slice(1)), path).toBe(false);
      expect(deadEndReason(path), path).toBe(reason);
      expect(reason, path).not.toBe("");
    }
    expect(deadEndReason("/constructor")).toBeUndefined();
    expect(deadEndReason("/eligibility/what-is-your-postcode")).toBeUndefined();
  });
});

describe("the map as a whole", () => {
  it("cannot be changed once built", () => {
    const entry = PIP_FORM_MAP[0] as { question?: string };
    expect(() => {
      entry.question = "changed";
    }).toThrow(TypeError);
    expect(() => (PIP_FORM_MAP as FormMapEntry[]).push(PIP_FORM_MAP[0])).toThrow(TypeError);
    expect(() => {
      (FIELD_RULES.postcode as { allowed?: string }).allowed = ".*";
    }).toThrow(TypeError);
    expect(() => {
      (CLAIM_FORM_MAP.DEAD_ENDS as Record<string, string>)["/home"] = "x";
    }).toThrow(TypeError);
    expect(Object.isFrozen(ELIGIBILITY_WIZARD[6].values)).toBe(true);
  });

  it("is one record of seven members", () => {
    expect(Object.keys(CLAIM_FORM_MAP).sort()).toEqual(
      ["AWAITING_SCREENSHOTS", "DEAD_ENDS", "ELIGIBILITY_WIZARD", "FIELD_RULES", "NO_PAGE_NEEDED", "PIP_FORM_MAP", "SIGN_IN"],
    );
  });
});
