// Items known by what identifies them: a condition by its name and start, a professional by name and
// profession, not by a lower-cased name alone.
import { describe, expect, it } from "vitest";
import { identityOf, pairItems, type Identity } from "../../../engine/decide/items";
import type { AnswerObject } from "../../../engine/types";
import { complete, engine, look } from "./helpers";

type Item = [string, string?];
const id = ([name, second]: Item): Identity => identityOf(name, second);
const named = (items: Item[]) => items.map(([name]) => name);

describe("pairing the form's items with the answers'", () => {
  it.each<[string, Item[], Item[], string[], string[], string[]]>([
    ["the same items in another order", [["Asthma", "2010"], ["Gout", "2020"]], [["gout", "2020"], ["ASTHMA ", "2010"]], ["Asthma", "Gout"], [], []],
    ["two of one name told apart by the second mark", [["Dr Smith", "GP"], ["Dr Smith", "Consultant"]], [["Dr Smith", "Consultant"], ["Dr Smith", "GP"]], ["Dr Smith", "Dr Smith"], [], []],
    ["two of one name, the form holding one", [["Dr Smith", "GP"], ["Dr Smith", "Consultant"]], [["Dr Smith", "Consultant"]], ["Dr Smith"], ["Dr Smith"], []],
    ["a start corrected: one of that name left on each side, paired", [["Asthma", "2011"]], [["Asthma", "2010"]], ["Asthma"], [], []],
    ["a start corrected with two of that name left: not paired", [["Fracture", "2019"], ["Fracture", "2023"]], [["Fracture", "2019"], ["Fracture", "2022"], ["Fracture", "2021"]], ["Fracture"], ["Fracture"], ["Fracture", "Fracture"]],
    ["a renamed item: one missing, one extra", [["Generalised anxiety", "2020"]], [["Anxiety", "2020"]], [], ["Generalised anxiety"], ["Anxiety"]],
    ["a form that shows names only: by name, as often as listed", [["Dr Smith", "GP"], ["Dr Smith", "Consultant"]], [["Dr Smith"]], ["Dr Smith"], ["Dr Smith"], []],
  ])("%s", (_what, answers, form, paired, missing, extra) => {
    const result = pairItems(answers, form, id, id);
    expect(result.pairs.map((p) => p.answer[0])).toEqual(paired);
    expect(named(result.missing)).toEqual(missing);
    expect(named(result.extra)).toEqual(extra);
  });
});

describe("two professionals of one name in the first part", () => {
  const another = look("/registration/about-your-health-health-professional-add-another");
  const details = look("/registration/about-your-health-health-professional-details");
  const answers = (): AnswerObject => {
    const a = complete() as AnswerObject & Record<string, any>;
    a.health_professionals.further = [{ ...a.health_professionals.further[0], name: "Dr Imogen Hartley", job_title: "Consultant rheumatologist" }];
    return a;
  };

  it("are two items: the second of the name is added after the first is listed, then no more", () => {
    const run = engine(answers());
    run.decide(details);
    expect(run.decide({ ...another, bulletListNames: ["Dr Imogen Hartley"] }).actions[0].selector).toContain('[value="yes"]');
    const second = run.decide(details).actions;
    expect(second).toContainEqual(expect.objectContaining({ selector: 'main [name="profession"]', value: "Consultant rheumatologist" }));
    expect(run.decide({ ...another, bulletListNames: ["Dr Imogen Hartley", "Dr Imogen Hartley"] }).actions[0].selector).toContain('[value="no"]');
  });
});
