// Stage one: the eligibility, sign-in, home and registration pages.
import { describe, expect, it } from "vitest";
import { STAGE_ONE_TABLE } from "../../../formmap";
import { checkField, CLAIMANT_ONLY_PAGES } from "../../../engine/decide";
import { cssString } from "../../../engine/page-scripts";
import { Engine, Stop } from "../../../engine/decide/engine";
import { fillStage1Page } from "../../../engine/decide/stage-one";
import type { AnswerObject } from "../../../engine/types";
import { complete, CONTINUE, engine, look, LIVE, MODES, SANDBOX, sparse } from "./helpers";

const radio = (group: string, value: string, label: string) => ({
  do: "choose",
  selector: `main input[type="radio"][name="${group}"][value="${value}"]`,
  missing: `${label}: the page has no "${value}" option`,
});
const fill = (name: string, value: string) => ({ do: "fill", selector: `main [name=${cssString(name)}]`, value });
const YOURS = "This page is yours to answer. Fill it in and press Continue — Marlo carries on after";

describe.each(MODES)("stage one with complete answers (%s)", (_mode, origin) => {
  it.each([
    ["/home", [{ do: "click", selector: "main button", text: "Continue your application" }]],
    ["/eligibility/check-if-eligible", [CONTINUE]],
    ["/eligibility/you-may-be-eligible", [CONTINUE]],
    ["/eligibility/someone-can-help-you-claim-online", [CONTINUE]],
    ["/registration/start", [CONTINUE]],
    ["/registration/personal-details-bank-account-no-details", [CONTINUE]],
    ["/eligibility/what-do-you-want-to-do", [radio("eligibilityRouting", "option2", "What do you want to do? (fixed)"), CONTINUE]],
    ["/eligibility/are-you-16-or-over", [radio("overSixteen", "yes", "Are you 16 or over? (fixed)"), CONTINUE]],
    ["/eligibility/are-you-under-state-pension-age", [radio("statePensionAge", "yes", "Are you under State Pension age? (fixed)"), CONTINUE]],
    ["/eligibility/everyday-tasks-getting-around", [radio("disability", "no", "Can you do all these everyday tasks and get around unaided? (fixed)"), CONTINUE]],
    ["/eligibility/currently-getting-pip-or-dla", [radio("receivePipOrDla", "no", "Are you currently getting PIP or Disability Living Allowance? (fixed)"), CONTINUE]],
    ["/eligibility/what-is-your-postcode", [fill("postcode", "BH14 8QT"), CONTINUE]],
    ["/eligibility/your-national-insurance-number", [fill("nino", "QQ123456C"), CONTINUE]],
    ["/verify/your-details", [fill("email", "rowena.fairweather@example.com"), CONTINUE]],
    ["/registration/personal-details-name", [fill("firstname", "Rowena Jane"), fill("surname", "Fairweather"), CONTINUE]],
    ["/registration/about-you-check-answers", [{ do: "click", selector: "main form button", text: "Confirm and save" }]],
    [
      "/registration/about-your-health-your-health-care-professionals",
      [{ do: "choose", selector: 'main input[type="radio"][value="yes"]', missing: 'health-professionals/health-care-professionals (health_professionals.any_to_tell_us_about): the page has no "yes" option' }, CONTINUE],
    ],
  ])("%s", (path, actions) => {
    expect(engine(complete(), origin).decide(look(path, {}, origin))).toEqual({ actions });
  });

  it.each([
    ["/eligibility/who-is-claiming", YOURS],
    ["/registration/presence-eea-question", YOURS],
    ["/registration/motability-motability-scheme", YOURS],
    ["/eligibility/postcode/you-cannot-claim-online", "The online claim ends here: DWP is not taking online claims from this postcode area. Claim by phone or paper instead"],
    ["/registration/postcode/you-cannot-claim-online", "The online claim ends here: the address is outside the postcode areas DWP takes online claims from. Claim by phone or paper instead"],
    ["/eligibility/your-email-address", "Enter the claimant's email address (rowena.fairweather@example.com) — this page hasn't been captured yet. Then create their GOV.UK One Login"],
    ["/eligibility/there-is-a-problem-registering-you", `This National Insurance number already has an online account. Click "sign in" and sign in to the claimant's GOV.UK One Login`],
    ["/registration/personal-details-bank-account-details-error", `DWP's bank check refused the account details. Check them with the claimant and click "Enter account details again", or continue without them`],
  ])("%s stops and touches nothing", (path, stop) => {
    expect(engine(complete(), origin).decide(look(path, {}, origin))).toEqual({ actions: [], stop });
  });

  it("fills the claimant's address, its country and postcode, and leaves the contact question", () => {
    const decision = engine(complete(), origin).decide(look("/registration/personal-details-address", {}, origin));
    expect(decision).toEqual({
      actions: [
        fill("address[address1]", "14 Larkspur Close"),
        fill("address[address2]", "Parkstone"),
        fill("address[address3]", "Poole"),
        fill("address[address4]", "Dorset"),
        { do: "select", selector: `main select[name=${cssString("address[country]")}]`, option: "England" },
        fill("address[postcode]", "BH14 8QT"),
      ],
      stop: "Marlo has put in your address. Answer the rest of this page and press Continue — Marlo carries on after",
    });
  });

  it("fills the mobile number in the form's own way and leaves the rest of the contact page", () => {
    const run = engine(complete(), origin);
    expect(run.decide(look("/registration/personal-details-contact-details", {}, origin))).toEqual({
      actions: [fill("mobile", "07700900417")],
      stop: "Marlo has put in your phone number. Answer the rest of this page and press Continue — Marlo carries on after",
    });
    expect(run.lines).toContain('[PIP] Mobile number: "07700 900417" entered as "07700900417" — what the form accepts');
  });
});

describe("stage one values", () => {
  const withClaimant = (over: AnswerObject) => {
    const answers = complete();
    Object.assign(answers.claimant as AnswerObject, over);
    return answers;
  };

  it("fills an address it cannot wholly split, then stops with the problem and no continue", () => {
    const decision = engine(withClaimant({ address_full: "1 Main Road, Cardiff", postcode: "CF10 1AA" })).decide(look("/registration/personal-details-address"));
    expect(decision.actions).toEqual([
      fill("address[address1]", "1 Main Road"),
      fill("address[address2]", ""),
      fill("address[address3]", "Cardiff"),
      fill("address[address4]", ""),
      { do: "select", selector: `main select[name=${cssString("address[country]")}]`, option: "Wales" },
      fill("address[postcode]", "CF10 1AA"),
    ]);
    expect(decision.stop).toBe(
      'Filled what the form will take. Fix these, then click the button:\n  Address (claimant.address_full): no county in "1 Main Road, Cardiff"',
    );
  });

  it("lists every value the form would refuse, fills them all, and presses nothing", () => {
    const decision = engine(withClaimant({ other_names: "Zoë-", surname: "A".repeat(36) })).decide(look("/registration/personal-details-name"));
    expect(decision.actions).toEqual([fill("firstname", "Zoe-"), fill("surname", "A".repeat(36))]);
    expect(decision.stop?.split("\n")).toEqual([
      "Filled what the form will take. Fix these, then click the button:",
      expect.stringMatching(/^ {2}First name "Zoe-" won't be accepted \(at most 35; letters a to z/),
      expect.stringMatching(/^ {2}Last name "A{36}" won't be accepted/),
    ]);
  });

  it("has no country for a postcode that is not a UK one", () => {
    const decision = engine(withClaimant({ address_full: "1 Rue Haute, Quartier, Paris", postcode: "75001" })).decide(look("/registration/personal-details-address"));
    expect(decision.stop).toContain('Address (claimant.address_full): no country — the postcode "75001" isn\'t a UK one');
  });

  it("takes yes and no in any letter case, and pauses on a yes/no answer that is neither", () => {
    const yes = withClaimant({});
    (yes.health_professionals as AnswerObject).any_to_tell_us_about = "Yes";
    expect(engine(yes).decide(look("/registration/about-your-health-your-health-care-professionals")).actions[0].selector).toContain('[value="yes"]');
    const odd = withClaimant({});
    (odd.health_professionals as AnswerObject).any_to_tell_us_about = "my GP and a physio";
    expect(engine(odd).decide(look("/registration/about-your-health-your-health-care-professionals"))).toEqual({
      actions: [],
      stop: 'health-professionals/health-care-professionals (health_professionals.any_to_tell_us_about): the answer "my GP and a physio" is not yes or no — answer this yourself',
    });
  });

  it("never types a record into a text box", () => {
    const decision = engine(withClaimant({ postcode: { outward: "BH14", inward: "8QT" } })).decide(look("/eligibility/what-is-your-postcode"));
    expect(decision).toEqual({
      actions: [],
      stop: "What is your postcode? (claimant.postcode): the answer is a record, not a text — fill this in yourself",
    });
  });
});

describe("the generic filler on pages the claimant answers today", () => {
  // The tick-box and choice pages are the claimant's; the filler still has to get them right.
  const run = (answers: AnswerObject, key: string, over = {}) => {
    const engine = new Engine({ answers, origin: SANDBOX, log: () => {} });
    try {
      fillStage1Page(engine, look(`/${key}`, over), STAGE_ONE_TABLE.get(key) ?? []);
    } catch (failure) {
      if (!(failure instanceof Stop)) throw failure;
      return { actions: engine.actions, stop: failure.text };
    }
    return { actions: engine.actions };
  };
  const eea = (pension: unknown, work: unknown) => {
    const answers = complete();
    Object.assign(answers.nationality_residency as AnswerObject, { eea_pension_or_benefit: pension, eea_work_or_insurance: work });
    return answers;
  };
  const boxes = (ticked: Record<string, boolean>) => ({ tickboxes: Object.entries(ticked).map(([value, t]) => ({ value, ticked: t })) });
  const tick = (value: string, ticked: boolean) => ({ do: "tick", selector: `main input[type="checkbox"][value="${value}"]`, ticked });

  it.each([
    ["both no: only none ends ticked", false, "no", { pensionOrBenefit: true, insurance: false, none: false }, [tick("pensionOrBenefit", false), tick("none", true)]],
    ["one yes: its box ticked, none unticked", "yes", false, { pensionOrBenefit: false, insurance: false, none: true }, [tick("pensionOrBenefit", true), tick("none", false)]],
    ["already right: nothing clicked", true, true, { pensionOrBenefit: true, insurance: true, none: false }, []],
  ])("tick boxes, %s", (_what, pension, work, state, ticks) => {
    expect(run(eea(pension, work), "registration/presence-eea-question", boxes(state))).toEqual({ actions: [...ticks, CONTINUE] });
  });

  it("ticks by a value the page gave without letting the value reach beyond its own box", () => {
    const value = 'pension"], main button, input[value="';
    const decision = run(eea(false, false), "registration/presence-eea-question", boxes({ none: false, [value]: true }));
    expect(decision.actions.map((a) => [a.do, a.ticked])).toEqual([["tick", true], ["tick", false], ["click", undefined]]);
    document.body.innerHTML = '<main><input type="checkbox" id="box"><input type="checkbox" id="none" value="none"><button id="submit"></button></main>';
    document.getElementById("box")!.setAttribute("value", value);
    expect([...document.querySelectorAll(decision.actions[1].selector)].map((e) => e.id)).toEqual(["box"]);
  });

  it("stops on an answer that is none of a question's choices", () => {
    const answers = complete();
    (answers.appointee as AnswerObject).is_signing_for_someone_else = "no";
    expect(run(answers, "eligibility/who-is-claiming")).toEqual({
      actions: [],
      stop: 'Who is claiming? (appointee.is_signing_for_someone_else): the AO\'s "no" is none of false, true',
    });
  });

  it("maps a choice to the form's own value", () => {
    expect(run(complete(), "eligibility/who-is-claiming").actions[0]).toEqual(
      radio("whoIsApplying", "option2", "Who is claiming? (appointee.is_signing_for_someone_else)"),
    );
  });

  it("picks a list's option by its text in any case and spacing, and stops on one it lacks", () => {
    const answers = complete();
    (answers.nationality_residency as AnswerObject).selected_nationality = "french ";
    const options = { dropdowns: { selectedNationality: ["Australian", "French"] } };
    expect(run(answers, "registration/presence-nationality-select", options).actions[0]).toEqual({
      do: "select",
      selector: 'main select[name="selectedNationality"]',
      option: "French",
    });
    expect(run(answers, "registration/presence-nationality-select", { dropdowns: {} }).stop).toBe(
      'What is your nationality? (nationality_residency.selected_nationality): "french" isn\'t in the list',
    );
  });

  it("fills a date's three boxes, and stops on a date it cannot read", () => {
    const answers = complete();
    expect(run(answers, "registration/personal-details-date-of-birth").actions).toEqual([
      fill("dateOfBirth[dd]", "14"),
      fill("dateOfBirth[mm]", "03"),
      fill("dateOfBirth[yyyy]", "1979"),
      CONTINUE,
    ]);
    (answers.claimant as AnswerObject).dob = "14/3/79";
    expect(run(answers, "registration/personal-details-date-of-birth").stop).toBe('What is your date of birth? (claimant.dob): "14/3/79" isn\'t a date');
  });
});

describe("health professionals in stage one", () => {
  const details = "/registration/about-your-health-health-professional-details";
  const another = "/registration/about-your-health-health-professional-add-another";

  it("fills the main professional first, then each further one the page does not list yet", () => {
    const run = engine(complete());
    const first = run.decide(look(details));
    expect(first.actions).toEqual([
      fill("name", "Dr Imogen Hartley"),
      fill("profession", "GP"),
      fill("phoneNumber", "01632 960201"),
      fill("address[address1]", "Parkstone Green Surgery"),
      fill("address[address2]", "2 Ashley Road"),
      fill("address[address3]", "Poole"),
      fill("address[address4]", "Dorset"),
      { do: "select", selector: `main select[name=${cssString("address[country]")}]`, option: "England" },
      fill("address[postcode]", "BH14 8QT"),
      fill("lastContact", "February 2025"),
      CONTINUE,
    ]);
    const next = run.decide(look(another, { bulletListNames: ["DR IMOGEN  HARTLEY"] }));
    expect(next.actions).toEqual([
      { do: "choose", selector: 'main input[type="radio"][name="another"][value="yes"]', missing: 'Any other health or care professionals: the page has no "yes" option' },
      CONTINUE,
    ]);
    expect(run.lines.at(-1)).toBe('[PIP] Adding professional "Samir Okafor"');
    expect(run.decide(look(details)).actions[0]).toEqual(fill("name", "Samir Okafor"));
  });

  it("chooses no once every professional is listed, and pauses naming any the answers lack", () => {
    const run = engine(complete());
    const names = ["Dr Imogen Hartley", "Samir Okafor", "Dr Helen Marsh-Whitby"];
    expect(run.decide(look(another, { bulletListNames: names })).actions[0].selector).toContain('[value="no"]');
    expect(run.decide(look(another, { bulletListNames: [...names, "Dr Who"] }))).toEqual({
      actions: [],
      stop: `The form has the professional "Dr Who", which is not among your answers now. Remove it on the form, then continue`,
    });
  });

  it("pauses instead of adding a professional again whom the page still does not list", () => {
    const run = engine(complete());
    run.decide(look(details));
    expect(run.decide(look(another, { bulletListNames: ["Dr I. Hartley"] }))).toEqual({
      actions: [],
      stop: `Professional "Dr Imogen Hartley" was added but the page doesn't list it. Check it on the form, then continue`,
    });
  });

  it("on the live service pauses before filling anything of a professional without a phone number", () => {
    const answers = complete();
    delete ((answers.health_professionals as AnswerObject).main as AnswerObject).phone;
    const decision = engine(answers, LIVE).decide(look(details, {}, LIVE));
    expect(decision).toEqual({
      actions: [fill("name", "Dr Imogen Hartley"), fill("profession", "GP")],
      stop: "Phone number, including dialling code (health_professionals.main.phone): no AO answer",
    });
  });
});

describe("missing answers", () => {
  // Pages the engine fills from the map, each with what the sparse answers lack on it.
  const filled = [...STAGE_ONE_TABLE.keys()].filter((key) => !CLAIMANT_ONLY_PAGES.has(key) && key !== "eligibility/your-email-address");

  it.each(filled)("on the live service, %s never gets an invented value", (key) => {
    const run = engine({}, LIVE);
    const decision = run.decide(look(`/${key}`, { tickboxes: [{ value: "none", ticked: false }] }, LIVE));
    expect(run.lines.some((line) => line.startsWith("[DUMMY]"))).toBe(false);
    for (const action of decision.actions) {
      expect(action.value ?? "").not.toMatch(/sandbox|NE1 1AA|07700900000|QQ123456C|01910000000/i);
    }
    // Pages whose answers are all fixed, and the add-another page, whose "no" follows from an empty list.
    const needsNoAnswer =
      key.endsWith("-add-another") || (STAGE_ONE_TABLE.get(key) ?? []).every((entry) => Object.hasOwn(entry, "fixed"));
    if (needsNoAnswer) expect(decision.stop).toBeUndefined();
    else expect(decision.stop).toMatch(/: no AO answer$/);
  });

  it.each(filled)("on a sandbox, %s gets placeholders its own field rules accept", (key) => {
    const run = engine({}, SANDBOX);
    const decision = run.decide(look(`/${key}`));
    expect(decision.stop ?? "").not.toContain("Fix these");
    const entries = STAGE_ONE_TABLE.get(key) ?? [];
    let ruled = 0;
    for (const action of decision.actions.filter((a) => a.do === "fill")) {
      const entry = entries.find((e) => e.field !== undefined && action.selector === `main [name=${cssString(e.field)}]`);
      if (!entry?.rule) continue;
      ruled += 1;
      expect(checkField(action.value, entry.rule, "placeholder").problem).toBeUndefined();
    }
    if (entries.some((e) => e.type === "text" && e.rule)) expect(ruled).toBeGreaterThan(0);
  });

  it("with the sparse answers, the live service pauses on the professionals question and a sandbox answers no", () => {
    const path = "/registration/about-your-health-your-health-care-professionals";
    expect(engine(sparse(), LIVE).decide(look(path, {}, LIVE)).stop).toBe(
      "health-professionals/health-care-professionals (health_professionals.any_to_tell_us_about): no AO answer",
    );
    const run = engine(sparse(), SANDBOX);
    expect(run.decide(look(path)).actions[0].selector).toBe('main input[type="radio"][value="no"]');
    expect(run.lines).toContain(
      '[DUMMY] health-professionals/health-care-professionals (health_professionals.any_to_tell_us_about): no AO answer — sandbox dummy "no"',
    );
  });

  // Marks that the name rule's normaliser drops: an answer of nothing else is no answer.
  describe.each(MODES)("an answer that normalising empties, on the %s service", (mode, origin) => {
    it.each([
      ["a surname of accents alone", "/registration/personal-details-name", (a: AnswerObject) => ((a.claimant as AnswerObject).surname = "\u0301\u0300"), "surname", "Last name (claimant.surname)", "Sandbox answer"],
      ["an address of accents alone", "/registration/personal-details-address", (a: AnswerObject) => ((a.claimant as AnswerObject).address_full = "\u0301, \u0302\n\u0303"), "address[address1]", "Address (claimant.address_full)", "1 Sandbox Street"],
    ])("%s is missing", (_what, path, change, field, label, placeholder) => {
      const answers = complete();
      change(answers);
      const run = engine(answers, origin);
      const decision = run.decide(look(path, {}, origin));
      if (mode === "live") {
        expect(decision.stop).toBe(`${label}: no AO answer`);
        expect(decision.actions.find((a) => a.selector === `main [name=${cssString(field)}]`)).toBeUndefined();
      } else {
        expect(decision.stop ?? "").not.toContain("Fix these");
        expect(decision.actions).toContainEqual(fill(field, placeholder));
        expect(run.lines.filter((line) => line.startsWith(`[DUMMY] ${label}: no AO answer`))).toHaveLength(1);
      }
    });
  });

  it("on the live service the postcode page names the question and the answer path", () => {
    const answers = complete();
    delete (answers.claimant as AnswerObject).postcode;
    expect(engine(answers, LIVE).decide(look("/eligibility/what-is-your-postcode", {}, LIVE))).toEqual({
      actions: [],
      stop: "What is your postcode? (claimant.postcode): no AO answer",
    });
  });

  it("on a sandbox the address and its postcode box get one and the same postcode", () => {
    const answers = complete();
    delete (answers.claimant as AnswerObject).postcode;
    delete (answers.claimant as AnswerObject).address_full;
    const decision = engine(answers).decide(look("/registration/personal-details-address"));
    expect(decision.actions).toContainEqual(fill("address[postcode]", "NE1 1AA"));
    expect(decision.actions).toContainEqual(fill("address[address4]", "Tyne and Wear"));
    expect(decision.stop).toMatch(/^Marlo has put in your address/);
  });
});
