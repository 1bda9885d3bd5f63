// A small stand-in of the claim form's pages for the read-back's decision tables: a form that holds
// what the engine would have filled for some answers, with its task list, each section's summary (rows
// with Change links), the conditions' and professionals' lists (rows with Change and Remove links), each
// professional's details page and the list of uploaded files. A test spoils it where it needs a
// difference, then plays the run's read-back against it.
import { ACTIVITIES, STAGE_TWO_TABLE } from "../../../formmap";
import { conditionItems, expectedFields, ONLY_FIELD, professionalViews } from "../../../engine/decide/expected";
import type { AnswerObject, Decision, Look, SummaryRow, TaskRow } from "../../../engine/types";
import { look, SANDBOX } from "./helpers";

const HI = "/health-information/";
const id = (n: number) => `${n.toString(16).padStart(8, "0")}-aaaa-4bbb-8ccc-${"e".repeat(12)}`;

export interface FakeItem {
  name: string;
  second: string;
  fields: Record<string, string>;
  change: boolean;
  remove: boolean;
}

export interface FakeForm {
  taskRows: TaskRow[];
  /** Each single-question page's value, by page path. */
  values: Map<string, string>;
  conditions: FakeItem[];
  professionals: FakeItem[];
  files: { name: string; remove: boolean }[];
  /** First-part pages' controls, by path. */
  firstPart: Map<string, Record<string, string>>;
}

const SHOWN: Record<string, string> = { yes: "Yes", no: "No", varies: "It varies" };

/** The form as the engine would have filled it for these answers and files, every section Completed. */
export function faithfulForm(answers: AnswerObject, files: string[] = []): FakeForm {
  const values = new Map<string, string>();
  const firstPart = new Map<string, Record<string, string>>();
  for (const e of expectedFields(answers)) {
    const value = Array.isArray(e.value) ? e.value.join(",") : e.value;
    if (e.page.startsWith(HI)) {
      if (STAGE_TWO_TABLE.has(e.page.slice(HI.length))) values.set(e.page, value);
    } else if (e.path !== "(fixed)") firstPart.set(e.page, { ...(firstPart.get(e.page) ?? {}), [e.field]: value });
  }
  const conditions = conditionItems(answers).map((item) => {
    const named = item.fields(`${HI}add-condition/<id>/what-condition`);
    const about = item.fields(`${HI}add-condition/<id>/about-condition`);
    return { name: String(named.get("conditionName")), second: String(named.get("approximateStartDate")), fields: { aboutCondition: String(about.get("aboutCondition")) }, change: true, remove: true };
  });
  const professionals = professionalViews(answers).map(({ views }) => {
    const fields = Object.fromEntries([...views[1]].map(([k, v]) => [k, String(v)]));
    return { name: fields.name, second: fields.profession, fields, change: true, remove: true };
  });
  const taskRows: TaskRow[] = [
    { name: "Your health conditions", href: `${HI}your-health/check-your-conditions`, status: "Completed" },
    { name: "Your health and care professionals", href: `${HI}health-professionals/health-care-professionals`, status: "Completed" },
    ...ACTIVITIES.map((a) => ({ name: a.page, href: `${HI}${a.slug}/affected-by-condition`, status: "Completed" })),
    { name: "Adjustments at an assessment", href: `${HI}adjustments/adjustments-assessment`, status: "Completed" },
    { name: "Interpreter service", href: `${HI}interpreter/interpreter-service`, status: "Completed" },
    { name: "Additional information", href: `${HI}additional-information/anything-else`, status: "Completed" },
    { name: "Submit application", href: `${HI}submit-application/supporting-evidence`, status: "In progress" },
  ];
  return { taskRows, values, conditions, professionals, files: files.map((name) => ({ name, remove: true })), firstPart };
}

const sectionOf = (key: string) => key.split("/")[0];

/** The look of a page of the fake form. */
export function lookAt(form: FakeForm, url: string): Look {
  const { pathname: path, origin } = new URL(url);
  const at = (over: Partial<Look>) => look(path, over, origin);
  // The page script reads a row's key and value trimmed, as the page's text shows them.
  const rows = (list: SummaryRow[]) => ({ summaryRows: list.map((r) => ({ ...r, key: r.key.trim(), value: r.value.trim() })), summaryListNames: list.map((r) => r.key.trim()) });
  const itemRows = (items: FakeItem[], kind: string, value: (item: FakeItem) => string) =>
    items.map((item, i): SummaryRow => ({
      key: item.name,
      value: value(item),
      actions: [
        ...(item.change ? [{ text: `Change ${item.name}`, href: `${HI}${kind}/${id(i)}/${kind === "add-condition" ? "what-condition" : "details"}` }] : []),
        ...(item.remove ? [{ text: `Remove ${item.name}`, href: `${HI}remove-${kind}/${id(i)}` }] : []),
      ],
    }));
  if (path === `${HI}task-list`) return at({ taskRows: form.taskRows.map((r) => ({ ...r })) });
  if (path === `${HI}your-health/check-your-conditions`) return at(rows(itemRows(form.conditions, "add-condition", (c) => c.second)));
  if (path === `${HI}your-health/check-your-answers`) return at(rows(form.conditions.map((c) => ({ key: c.name, value: c.fields.aboutCondition ?? "", actions: [] }))));
  if (path === `${HI}health-professionals/your-health-care-professionals`) return at(rows(itemRows(form.professionals, "add-health-professional", (p) => p.second)));
  const details = /^\/health-information\/add-health-professional\/([0-9a-f-]+)\/details$/.exec(path);
  if (details) {
    const item = form.professionals[parseInt(details[1].slice(0, 8), 16)];
    return at({ controls: { ...(item?.fields ?? {}) } });
  }
  if (path === `${HI}submit-application/uploaded-files`) {
    return at(rows(form.files.map((f, i) => ({ key: f.name, value: "", actions: f.remove ? [{ text: `Remove ${f.name}`, href: `${HI}upload/${id(i)}/remove` }] : [] }))));
  }
  const cya = /^\/health-information\/(.+)\/check-your-answers$/.exec(path);
  if (cya) {
    const list: SummaryRow[] = [];
    for (const [page, value] of form.values) {
      const key = page.slice(HI.length);
      if (sectionOf(key) !== cya[1]) continue;
      list.push({ key: STAGE_TWO_TABLE.get(key)?.question ?? key, value: SHOWN[value] ?? value, actions: [{ text: "Change", href: page }] });
    }
    return at(rows(list));
  }
  if (form.values.has(path)) return at({ controls: { [ONLY_FIELD]: form.values.get(path)! } });
  if (form.firstPart.has(path)) return at({ controls: { ...form.firstPart.get(path)! } });
  return at({});
}

/**
 * Plays the run from the declaration page: every page the run goes to is looked at on the fake form, until
 * a decision that does not send it anywhere. Gives that decision and the paths the run went to.
 */
export function playFromDeclaration(run: { decide(l: Look): Decision }, form: FakeForm, origin: string = SANDBOX): { decision: Decision; visited: string[] } {
  const visited: string[] = [];
  let decision = run.decide(look(`${HI}submit-application/declaration`, {}, origin));
  while (decision.goTo !== undefined && visited.length < 200) {
    const path = new URL(decision.goTo).pathname;
    visited.push(path);
    if (path === `${HI}task-list` && !decision.checking) break;
    decision = run.decide(lookAt(form, decision.goTo));
  }
  return { decision, visited };
}

export { SANDBOX };
