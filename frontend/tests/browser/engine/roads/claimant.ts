// What the claimant of a road has at each moment: the answer object the back end holds for them and
// the evidence files the app keeps (or the "no evidence" choice). The road's changes are made here
// first, each read from a step's random numbers, and then carried to the back end and the app.
import { answersFixture } from "../../../../../devstack/brix/src/fixtures";
import { evidenceFile, type EvidenceFixture } from "../../../../../devstack/claim-service/test-support/evidence-files.mjs";
import type { StepKind } from "./plan";

type Json = string | number | boolean | null | Json[] | { [key: string]: Json };
type Record_ = { [key: string]: Json };

export const FILE_NAMES = ["alpha letter.pdf", "bravo letter.pdf", "GP letter.pdf", "charlie letter.pdf", "delta scan.pdf", "echo report.pdf"];

/** One kind of text answer the claimant may correct: where it is, and the next value it may take. */
interface Correctable {
  label: string;
  /** The records holding the answer and its key, for these answers (none: not there to correct). */
  at(answers: Record_): [Record_, string][];
  next(old: string, n: number): string;
}

const pick = <T>(list: readonly T[], r: number): T => list[Math.min(list.length - 1, Math.floor(r * list.length))];
const obj = (v: Json | undefined): Record_ => (v !== null && typeof v === "object" && !Array.isArray(v) ? v : {});
const list = (v: Json | undefined): Json[] => (Array.isArray(v) ? v : []);
const at = (answers: Record_, path: string): Record_ => path.split(".").reduce((o, k) => obj(o[k]), answers);

/** Values that pass the form's own checks for each kind of field, taken in turn. */
const ROTATE = (values: readonly string[]) => (old: string, n: number) => {
  const others = values.filter((v) => v !== old);
  return others[n % others.length];
};
const PROSE = (old: string, n: number) => `${old.replace(/ \(corrected \d+\)\.$/, "").slice(0, 400)} (corrected ${n}).`;

const single = (path: string, key: string) => (answers: Record_): [Record_, string][] => {
  const record = at(answers, path);
  return typeof record[key] === "string" ? [[record, key]] : [];
};
/** Stage-two texts the engine fills, each where its question is asked. */
const ACTIVITY_TEXTS: [string, string][] = [
  ["daily_living_activities.preparing_food", "explanation"],
  ["daily_living_activities.washing_bathing", "explanation"],
  ["daily_living_activities.dressing_undressing", "explanation"],
  ["daily_living_activities.managing_treatments", "home_therapies_with_help"],
  ["mobility_activities.moving_around", "walking_distance_varies_reason"],
  ["mobility_activities.planning_following_journeys", "explanation"],
];

const CORRECTABLE: Correctable[] = [
  { label: "surname", at: single("claimant", "surname"), next: ROTATE(["Fairweather", "Fairweather-Hale", "Fayreweather"]) },
  { label: "first names", at: single("claimant", "other_names"), next: ROTATE(["Rowena Jane", "Rowena Joan", "Rowan Jane"]) },
  { label: "mobile", at: single("claimant", "phone"), next: ROTATE(["07700 900417", "07700 900481", "07700 900562"]) },
  { label: "National Insurance number", at: single("claimant", "ni_number"), next: ROTATE(["QQ123456C", "QQ654321A", "QQ112233B"]) },
  ...ACTIVITY_TEXTS.map(([path, key]) => ({ label: `${path}.${key}`, at: single(path, key), next: PROSE })),
  { label: "anything else", at: single("additional_information", "pip2_free_text"), next: PROSE },
  { label: "adjustments", at: single("assessment", "adjustments_needed"), next: PROSE },
  {
    label: "a condition's description",
    at: (a) => list(at(a, "conditions_medication_treatment").conditions).map(obj).map((c) => [c, "description" in c ? "description" : "about"] as [Record_, string]),
    next: PROSE,
  },
  {
    label: "a condition's start",
    at: (a) => list(at(a, "conditions_medication_treatment").conditions).map(obj).map((c) => [c, "start_date" in c ? "start_date" : "approximate_start_date"] as [Record_, string]),
    next: ROTATE(["2014", "2016", "2018", "2019", "2020", "2021"]),
  },
  {
    label: "a professional's phone",
    at: (a) => [at(a, "health_professionals").main, ...list(at(a, "health_professionals").further)].map(obj).filter((p) => "phone" in p).map((p) => [p, "phone"] as [Record_, string]),
    next: ROTATE(["01632 960201", "01632 960219", "01632 960233", "01632 960277", "01632 960288"]),
  },
];

/** Yes/No answers the claimant may turn, with what else the other answer needs. */
interface Turnable {
  path: string;
  key: string;
  /** Answers the turned-on question needs, kept when already given. */
  needs?: Record<string, string>;
}
const TURNABLE: Turnable[] = [
  ...["preparing_food", "washing_bathing", "dressing_undressing", "managing_toilet_needs", "reading", "managing_money", "communicating"].map((a) => ({
    path: `daily_living_activities.${a}`,
    key: "has_difficulty",
    needs: { explanation: `Some days I need help with this (${a.replace(/_/g, " ")}).` },
  })),
  { path: "mobility_activities.planning_following_journeys", key: "has_difficulty", needs: { explanation: "I need someone with me on new routes." } },
  { path: "assessment", key: "needs_adjustments", needs: { adjustments_needed: "A ground-floor room, please." } },
  { path: "assessment", key: "needs_interpreter", needs: { interpreter_language: "Welsh" } },
  { path: "additional_information", key: "anything_else_to_tell_us", needs: { pip2_free_text: "Please read my bad-day answers." } },
  { path: "health_professionals", key: "any_to_tell_us_about" },
  { path: "communication_support", key: "wants_text_updates" },
];

const CONDITION_NAMES = ["Osteoarthritis", "Migraine", "Asthma", "Coeliac disease", "Tinnitus", "Lupus", "Sciatica"];
const PROFESSIONALS = [
  // A second professional of the GP's own name: a consultant, not the GP again.
  { name: "Dr Imogen Hartley", job_title: "Consultant rheumatologist", phone: "01632 960244", address: "Poole Hospital, Longfleet Road, Poole, Dorset", postcode: "BH15 2JB", last_spoke_to_them: "October 2024" },
  { name: "Aled Pryce", job_title: "Practice nurse", phone: "01632 960255", address: "Parkstone Green Surgery, 2 Ashley Road, Poole, Dorset", postcode: "BH14 8QT", last_spoke_to_them: "January 2025" },
  { name: "Bethan Coles", job_title: "Occupational therapist", phone: "01632 960266", address: "Poole Community Therapy Unit, 9 Longfleet Road, Poole, Dorset", postcode: "BH15 2HX", last_spoke_to_them: "December 2024" },
];
const NEW_NAMES = ["Dr Ffion Yates", "Tomasz Nowak", "Dr Ade Bello", "Carys Lloyd"];

export class Claimant {
  answers: Record_;
  files: { name: string; version: number }[] = [];
  noEvidence = false;
  /** Counts the changes made, so that every corrected text differs from all before it. */
  private changes = 0;

  constructor(
    private readonly seed: number,
    answers: "complete" | "loops",
  ) {
    this.answers = answersFixture(answers) as Record_;
  }

  /** The file's bytes: its name, version and road in a small PDF, so each version has its own digest. */
  fileOf(f: { name: string; version: number }): EvidenceFixture {
    return evidenceFile(f.name, `${f.name}, version ${f.version}, road ${this.seed}`);
  }

  evidence(): EvidenceFixture[] {
    return this.files.map((f) => this.fileOf(f));
  }

  /** The answer object the run should put on the form: the answers, with the evidence as it stands. */
  expected(): Record_ {
    return { ...this.answers, supporting_evidence: { upload_now: this.files.length > 0, files: this.files.map((f) => f.name) } };
  }

  startWith(files: number): string {
    this.files = FILE_NAMES.slice(0, files).map((name) => ({ name, version: 1 }));
    this.noEvidence = files === 0;
    return files === 0 ? 'chose "no evidence"' : `added ${this.files.map((f) => `"${f.name}"`).join(", ")}`;
  }

  /**
   * Makes an answer change of `kind`, reading the step's random numbers; gives what changed, or
   * null when there is nothing of that kind to change (a removal with one item left).
   */
  changeAnswers(kind: StepKind, [r1, r2]: [number, number]): string | null {
    const n = ++this.changes;
    const a = this.answers;
    const conditions = at(a, "conditions_medication_treatment");
    const conditionList = list(conditions.conditions);
    const professionals = at(a, "health_professionals");
    const further = list(professionals.further);
    const nameOf = (c: Json) => String(obj(c).name || obj(c).condition_name || "");
    switch (kind) {
      case "correct": {
        const kinds = CORRECTABLE.filter((c) => c.at(a).length > 0);
        const what = pick(kinds, r1);
        const [record, key] = pick(what.at(a), r2);
        const old = String(record[key]);
        record[key] = what.next(old, n);
        return `corrected ${what.label} (${key}): ${JSON.stringify(old)} → ${JSON.stringify(record[key])}`;
      }
      case "turn": {
        const what = pick(TURNABLE, r1);
        const record = at(a, what.path);
        const old = record[what.key];
        const on = old === true || old === "yes";
        record[what.key] = typeof old === "boolean" ? !on : on ? "no" : "yes";
        if (!on) for (const [k, v] of Object.entries(what.needs ?? {})) if (!record[k]) record[k] = v;
        return `turned ${what.path}.${what.key}: ${JSON.stringify(old)} → ${JSON.stringify(record[what.key])}`;
      }
      case "addCondition": {
        const name = pick(CONDITION_NAMES.filter((c) => !conditionList.some((x) => nameOf(x) === c)), r1);
        if (!name) return null;
        conditionList.push({ name, approximate_start_date: pick(["2015", "2020", "2022"], r2), about: `${name}: added on the road (${n}).` });
        conditions.conditions = conditionList;
        return `added the condition "${name}"`;
      }
      case "removeCondition": {
        if (conditionList.length <= 1) return null;
        const [gone] = conditionList.splice(Math.floor(r1 * conditionList.length), 1);
        return `removed the condition "${nameOf(gone)}"`;
      }
      case "renameCondition": {
        const c = obj(pick(conditionList, r1));
        const key = c.name ? "name" : "condition_name";
        const old = nameOf(c);
        const name = pick(CONDITION_NAMES.filter((x) => !conditionList.some((y) => nameOf(y) === x)), r2);
        if (!name) return null;
        c[key] = name;
        return `renamed the condition "${old}" to "${c[key]}"`;
      }
      case "addProfessional": {
        const added = pick(PROFESSIONALS.filter((p) => !further.some((f) => obj(f).name === p.name && obj(f).job_title === p.job_title)), r1);
        if (!added) return null;
        further.push({ ...added });
        professionals.further = further;
        return `added the professional "${added.name}" (${added.job_title})`;
      }
      case "removeProfessional": {
        if (further.length === 0) return null;
        const [gone] = further.splice(Math.floor(r1 * further.length), 1);
        return `removed the professional "${obj(gone).name}" (${obj(gone).job_title})`;
      }
      case "renameProfessional": {
        const p = r2 < 0.25 || further.length === 0 ? obj(professionals.main) : obj(pick(further, r1));
        if (!p.name) return null;
        const old = p.name;
        p.name = pick(NEW_NAMES.filter((x) => x !== old), r1);
        return `renamed the professional "${old}" to "${p.name}"`;
      }
      default:
        throw new Error(`${kind} is not a change of answers`);
    }
  }

  /**
   * Makes an evidence change of `kind`; gives what the claimant does in the call step (files to
   * remove, files to add, whether to tick "no evidence") and a description, or null when there is
   * nothing of that kind to change. Removing the last file also chooses "no evidence", so that a run
   * can go on.
   */
  changeEvidence(kind: StepKind, [r1]: [number, number]): { remove: string[]; add: EvidenceFixture[]; none: boolean; did: string } | null {
    switch (kind) {
      case "addFile": {
        const name = pick(FILE_NAMES.filter((f) => !this.files.some((x) => x.name === f)), r1);
        if (!name) return null;
        const file = { name, version: 1 };
        this.files.push(file);
        this.noEvidence = false;
        return { remove: [], add: [this.fileOf(file)], none: false, did: `added "${name}"` };
      }
      case "removeFile": {
        if (this.files.length === 0) return null;
        const [gone] = this.files.splice(Math.floor(r1 * this.files.length), 1);
        this.noEvidence = this.files.length === 0;
        return { remove: [gone.name], add: [], none: this.noEvidence, did: `removed "${gone.name}"${this.noEvidence ? ' and chose "no evidence"' : ""}` };
      }
      case "replaceFile": {
        if (this.files.length === 0) return null;
        const file = pick(this.files, r1);
        file.version++;
        return { remove: [file.name], add: [this.fileOf(file)], none: false, did: `replaced "${file.name}" by one of that name with other bytes (version ${file.version})` };
      }
      case "noEvidence": {
        if (this.files.length === 0) return null;
        const names = this.files.map((f) => f.name);
        this.files = [];
        this.noEvidence = true;
        return { remove: names, add: [], none: true, did: `removed ${names.map((x) => `"${x}"`).join(", ")} and chose "no evidence"` };
      }
      default:
        throw new Error(`${kind} is not a change of evidence`);
    }
  }
}
