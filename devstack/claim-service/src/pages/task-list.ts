// The health-information part's task list: its activities and sections, and when the claim may be
// submitted.
import type { Claim } from "../claim";
import { HI } from "./common";
import type { Item } from "./types";

export interface Activity {
  slug: string;
  heading: string;
  yesNo: string;
  textarea: string;
}

export const ACTIVITIES: Activity[] = [
  ["preparing-food", "Preparing food", "Does your condition affect you preparing food, or prevent you from doing so?", "Tell us about the difficulties you have preparing food and how you manage them"],
  ["eating-drinking", "Eating and drinking", "Does your condition affect you eating and drinking?", "Tell us about the difficulties you have eating and drinking and how you manage them"],
  ["managing-treatments", "Managing treatments", "Does your condition affect you managing your treatments?", "Tell us about the difficulties you have managing your treatments, and how you manage them"],
  ["washing-bathing", "Washing and bathing", "Does your condition affect you washing and bathing?", "Tell us about the difficulties you have washing and bathing, and how you manage them"],
  ["using-toilet", "Using the toilet or managing incontinence", "Does your condition affect you using the toilet or managing incontinence?", "Tell us about the difficulties you have using the toilet or managing incontinence, and how you manage them"],
  ["dressing-undressing", "Dressing and undressing", "Does your condition affect you dressing or undressing?", "Tell us about the difficulties you have dressing and undressing, and how you manage them"],
  ["talking-listening-understanding", "Talking, listening and understanding", "Does your condition affect you talking, listening and understanding?", "Tell us about the difficulties you have talking, listening and understanding, and how you manage them"],
  ["reading", "Reading", "Does your condition affect your ability to read?", "Tell us about the difficulties you have reading words or symbols, and how you manage them"],
  ["mixing-other-people", "Mixing with other people", "Does your condition affect you mixing with other people?", "Tell us about the difficulties you have when mixing with other people and how you manage them"],
  ["managing-money", "Managing your money", "Does your condition affect you managing your money?", "Tell us about the difficulties you have managing your money and how you manage them"],
  ["planning-following-journeys", "Planning and following journeys", "Does your condition affect you planning and following journeys?", "Tell us about the difficulties you have planning and following journeys, and how you manage them"],
  ["moving-around", "Moving around", "Does your condition affect you moving around?", "Tell us about the difficulties you have moving around and how you manage them"],
].map(([slug, heading, yesNoQ, textareaQ]) => ({ slug, heading, yesNo: yesNoQ, textarea: textareaQ }));

export const WALKING_DISTANCES: Item[] = [
  { value: "less-than-20-metres", text: "Less than 20 metres" },
  { value: "20-to-50-metres", text: "20 to 50 metres" },
  { value: "50-to-200-metres", text: "50 to 200 metres" },
  { value: "200-metres-or-more", text: "200 metres or more" },
  { value: "varies", text: "It varies" },
];

export interface Section {
  key: string;
  name: string;
  href: string;
}

export const SECTIONS: Section[] = [
  { key: "conditions", name: "Your health conditions", href: `${HI}/your-health/check-your-conditions` },
  { key: "professionals", name: "Your health and care professionals", href: `${HI}/health-professionals/health-care-professionals` },
  ...ACTIVITIES.map((a) => ({ key: a.slug, name: a.heading, href: `${HI}/${a.slug}/affected-by-condition` })),
  { key: "adjustments", name: "Adjustments at an assessment", href: `${HI}/adjustments/adjustments-assessment` },
  { key: "interpreter", name: "Interpreter service", href: `${HI}/interpreter/interpreter-service` },
  { key: "additional-information", name: "Additional information", href: `${HI}/additional-information/anything-else` },
  { key: "submit-application", name: "Submit application", href: `${HI}/submit-application/supporting-evidence` },
];

/** Every section before the submit row is Completed. */
export function readyToSubmit(claim: Claim): boolean {
  return SECTIONS.slice(0, -1).every((s) => claim.sections[s.key] === "Completed");
}
