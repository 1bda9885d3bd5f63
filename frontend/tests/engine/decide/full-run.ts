// The looks of one whole run of the claim form, page by page in the service's order, with what
// each should lead to. Built from the claim form map and the answers, so it follows whatever
// the answers ask for; the decision tables and the benchmark both walk it.
import { ACTIVITIES, PIP_FORM_MAP, STAGE_TWO_TABLE, type FormMapEntry } from "../../../formmap";
import { answerAt, answerText, yesNoAnswer } from "../../../engine/decide";
import type { AnswerObject, EvidenceUpload, Look, TaskRow } from "../../../engine/types";
import { look } from "./helpers";

export type Outcome = "go" | "pause" | "declaration";
export interface Step {
  look: Look;
  outcome: Outcome;
}

const UUIDS = (() => {
  let n = 0;
  return () => `${(n++).toString(16).padStart(8, "0")}-aaaa-4bbb-8ccc-${"d".repeat(12)}`;
})();

/** Whether the service asks an entry's question, given the answers. */
export function asked(entry: FormMapEntry | undefined, answers: AnswerObject): boolean {
  const when = entry?.when;
  if (!when) return true;
  const value = answerAt(answers, when.path);
  if (typeof when.is === "boolean") return yesNoAnswer(value) === (when.is ? "yes" : "no");
  return (Array.isArray(when.is) ? when.is : [when.is]).includes(answerText(value));
}

const HEALTH = "/health-information/";

export function fullRunLooks(answers: AnswerObject, origin: string, evidence: readonly EvidenceUpload[] = []): Step[] {
  const steps: Step[] = [];
  const add = (path: string, outcome: Outcome, over: Partial<Look> = {}) => steps.push({ look: look(path, over, origin), outcome });
  const names = (list: unknown) => (Array.isArray(list) ? list : []).map((item) => (typeof item === "string" ? item : answerText((item as AnswerObject).name ?? (item as AnswerObject).condition_name)));

  // Eligibility, then signing in on the government's pages, then the service's home page.
  add("/eligibility/check-if-eligible", "go");
  add("/eligibility/what-do-you-want-to-do", "go");
  add("/eligibility/what-is-your-postcode", "go");
  add("/eligibility/who-is-claiming", "pause");
  add("/eligibility/someone-can-help-you-claim-online", "go");
  add("/eligibility/currently-getting-pip-or-dla", "go");
  add("/eligibility/what-you-need-to-claim-online", "go");
  add("/eligibility/your-national-insurance-number", "go");
  add("/eligibility/your-email-address", "pause");
  add("/sign-in-or-create", "pause");
  add("/home?code=1&client_id=PIP-OL&state=2", "go");
  add("/registration/start", "go");

  // Registration: every page the answers lead to, in the map's order, each section closed by its check-answers page.
  const sections = ["additional-support", "personal-details", "presence", "about-your-health", "motability"];
  const seen = new Set<string>();
  const professionals = [answerAt(answers, "health_professionals.main"), ...((answerAt(answers, "health_professionals.further") as unknown[]) ?? [])].filter(Boolean);
  for (const entry of PIP_FORM_MAP) {
    if (!entry.url.startsWith("/registration/") && entry.url !== "/eligibility/your-national-insurance-number") continue;
    if (entry.url.startsWith("/eligibility/") || seen.has(entry.url) || !asked(entry, answers)) continue;
    const section = sections.find((s) => entry.url.startsWith(`/registration/${s}-`));
    const previous = [...seen].at(-1);
    const previousSection = previous && sections.find((s) => previous.startsWith(`/registration/${s}-`));
    if (previousSection && previousSection !== section) add(`/registration/${previousSection}-check-answers`, "go");
    seen.add(entry.url);
    if (entry.url.endsWith("-health-professional-details") || entry.url.endsWith("-health-professional-add-another")) {
      if (seen.has("done-professionals")) continue;
      seen.add("done-professionals");
      const listed: string[] = [];
      for (const professional of professionals) {
        add("/registration/about-your-health-health-professional-details", "go");
        listed.push(answerText((professional as AnswerObject).name));
        add("/registration/about-your-health-health-professional-add-another", "go", { bulletListNames: [...listed] });
      }
      continue;
    }
    const partly = entry.url.endsWith("personal-details-address") || entry.url.endsWith("personal-details-contact-details");
    const yours = !["personal-details-name", "about-your-health-your-health-care-professionals"].some((k) => entry.url.endsWith(k));
    add(entry.url, partly || yours ? "pause" : "go");
  }
  add("/registration/motability-check-answers", "go");
  add("/registration/ready-to-submit-first-stage", "pause");
  add("/home", "go");

  // Health information: the task list, then each section in turn.
  const rows: TaskRow[] = [
    { name: "Your health conditions", href: `${HEALTH}your-health/check-your-conditions`, status: "Not started" },
    { name: "Health professionals", href: `${HEALTH}health-professionals/health-care-professionals`, status: "Not started" },
    ...ACTIVITIES.map((a) => ({ name: a.page, href: `${HEALTH}${a.slug}/affected-by-condition`, status: "Not started" })),
    { name: "Adjustments", href: `${HEALTH}adjustments/adjustments-assessment`, status: "Not started" },
    { name: "Interpreter", href: `${HEALTH}interpreter/interpreter-service`, status: "Not started" },
    { name: "Additional information", href: `${HEALTH}additional-information/anything-else`, status: "Not started" },
    { name: "Submit application", href: `${HEALTH}submit-application/supporting-evidence`, status: "Not started" },
  ];
  const taskList = () => add(`${HEALTH}task-list`, "go", { taskRows: rows.map((r) => ({ ...r })) });
  const done = (index: number) => (rows[index].status = "Completed");
  const single = (key: string) => {
    if (asked(STAGE_TWO_TABLE.get(key), answers)) add(`${HEALTH}${key}`, "go");
  };

  taskList();
  const conditions = names(answerAt(answers, "conditions_medication_treatment.conditions")).filter(Boolean);
  for (let i = 0; i < conditions.length; i++) {
    add(`${HEALTH}your-health/check-your-conditions`, "go", { summaryListNames: conditions.slice(0, i) });
    add(`${HEALTH}add-condition/${UUIDS()}/what-condition`, "go");
    add(`${HEALTH}add-condition/${UUIDS()}/about-condition`, "go");
  }
  add(`${HEALTH}your-health/check-your-conditions`, "go", { summaryListNames: conditions });
  done(0);
  taskList();
  add(`${HEALTH}health-professionals/health-care-professionals`, "go");
  add(`${HEALTH}health-professionals/your-health-care-professionals`, "go", { summaryListNames: professionals.map((p) => answerText((p as AnswerObject).name)) });
  add(`${HEALTH}health-professionals/check-your-answers`, "go");
  done(1);
  ACTIVITIES.forEach((activity, i) => {
    taskList();
    single(`${activity.slug}/affected-by-condition`);
    for (const entry of activity.before ?? []) single(entry.url.slice(HEALTH.length));
    single(`${activity.slug}/difficulties`);
    for (const entry of activity.after ?? []) single(entry.url.slice(HEALTH.length));
    add(`${HEALTH}${activity.slug}/check-your-answers`, "go");
    done(2 + i);
  });
  for (const [i, keys] of [
    ["adjustments/adjustments-assessment", "adjustments/adjustments-info"],
    ["interpreter/interpreter-service", "interpreter/language-info"],
    ["additional-information/anything-else", "additional-information/about-health-condition"],
  ].entries()) {
    taskList();
    for (const key of keys) single(key);
    add(`${HEALTH}${keys[0].split("/")[0]}/check-your-answers`, "go");
    done(14 + i);
  }
  taskList();
  add(`${HEALTH}submit-application/supporting-evidence`, "go");
  // The list of uploaded files is read before the question is answered.
  add(`${HEALTH}submit-application/what-to-upload`, "go");
  add(`${HEALTH}submit-application/uploaded-files`, "go");
  add(`${HEALTH}submit-application/what-to-upload`, "go");
  const uploaded: string[] = [];
  for (const file of evidence) {
    add(`${HEALTH}upload/${UUIDS()}/file`, "go");
    uploaded.push(file.name);
    add(`${HEALTH}submit-application/uploaded-files`, "go", { summaryListNames: [...uploaded] });
  }
  add(`${HEALTH}submit-application/check-your-answers`, "go");
  add(`${HEALTH}submit-application/declaration`, "declaration");
  return steps;
}
