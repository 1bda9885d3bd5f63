// A claimant's road through a filling run, made from a seed: where the claimant starts (answers and
// evidence) and a sequence of steps drawn from a small table of kinds by weight. The plan depends on
// the seed alone, so a seed replays the same road; each step carries its own random numbers, which the
// road reads against the claimant's state when the step is taken (which condition to remove, which
// answer to correct).

/** What a step does: something the claimant does with the app, or a change to what they have. */
export const STEP_KINDS = {
  // The run.
  go: { weight: 10, about: "let the run go on (carrying on first when it is stopped or waiting) for a number of pages, answering the claimant's own" },
  stop: { weight: 4, about: "stop the run" },
  leaveScreen: { weight: 3, about: "leave the form screen and come back to it" },
  closeWindow: { weight: 1, about: "close the form window by hand" },
  signOutIn: { weight: 1, about: "sign out and in again" },
  reload: { weight: 2, about: "reload the app's page" },
  sign: { weight: 2, about: "let the run go on to its end, and sign the declaration when it is offered" },
  // Answers, corrected on the back end.
  correct: { weight: 4, about: "correct a text answer" },
  turn: { weight: 2, about: "turn a Yes/No answer" },
  addCondition: { weight: 1, about: "add a condition" },
  removeCondition: { weight: 1, about: "remove a condition" },
  renameCondition: { weight: 1, about: "rename a condition" },
  addProfessional: { weight: 1, about: "add a health professional" },
  removeProfessional: { weight: 1, about: "remove a health professional" },
  renameProfessional: { weight: 1, about: "rename a health professional" },
  // Evidence, changed in the app's own call step.
  addFile: { weight: 1, about: "add an evidence file" },
  removeFile: { weight: 1, about: "remove an evidence file" },
  replaceFile: { weight: 2, about: "replace an evidence file by one of the same name with other bytes" },
  noEvidence: { weight: 1, about: "remove every evidence file and choose \"no evidence\"" },
} as const;

export type StepKind = keyof typeof STEP_KINDS;

export interface Step {
  kind: StepKind;
  /** Random numbers in [0, 1) the step reads when it is taken. */
  r: [number, number];
}

export interface Plan {
  seed: number;
  /**
   * The answers the claimant starts from: "complete", or "loops" (every loop stretched, the rarer forms
   * of answer, a text longer than the form takes).
   */
  answers: "complete" | "loops";
  /** Evidence files the claimant starts with (0: "no evidence" chosen). */
  files: number;
  /** Changes made to the answers before the run starts, so that roads do not all start alike. */
  before: Step[];
  steps: Step[];
}

/** A small, fast generator of numbers in [0, 1) from a 32-bit seed (mulberry32). */
export function randomFrom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const KINDS = Object.keys(STEP_KINDS) as StepKind[];
const TOTAL = KINDS.reduce((sum, k) => sum + STEP_KINDS[k].weight, 0);
const ANSWER_CHANGES: StepKind[] = ["correct", "turn", "addCondition", "removeCondition", "renameCondition", "addProfessional", "removeProfessional", "renameProfessional"];

function draw(random: () => number, kinds: readonly StepKind[] = KINDS, total = TOTAL): StepKind {
  let x = random() * total;
  for (const kind of kinds) {
    x -= STEP_KINDS[kind].weight;
    if (x < 0) return kind;
  }
  return kinds[kinds.length - 1];
}

/** The road of a seed: a start, then between 4 and 11 steps, the first of which lets the run go. */
export function planOf(seed: number): Plan {
  const random = randomFrom(seed);
  const step = (kind: StepKind): Step => ({ kind, r: [random(), random()] });
  const answers = random() < 0.25 ? "loops" : "complete";
  const files = Math.floor(random() * 4);
  const changesBefore = Math.floor(random() * 3);
  const before = Array.from({ length: changesBefore }, () =>
    step(draw(random, ANSWER_CHANGES, ANSWER_CHANGES.reduce((s, k) => s + STEP_KINDS[k].weight, 0))),
  );
  const count = 4 + Math.floor(random() * 8);
  const steps = [step("go")];
  while (steps.length < count) steps.push(step(draw(random)));
  return { seed, answers, files, before, steps };
}

/** The plan as lines a person reads: the start, then each step numbered. */
export function describePlan(plan: Plan): string[] {
  const kind = (s: Step) => `${s.kind} (${s.r.map((r) => r.toFixed(3)).join(", ")})`;
  return [
    `seed ${plan.seed}: the "${plan.answers}" answers, ${plan.files === 0 ? '"no evidence"' : `${plan.files} evidence file(s)`}` +
      (plan.before.length > 0 ? `; answers changed before the start: ${plan.before.map(kind).join(", ")}` : ""),
    ...plan.steps.map((s, i) => `${i + 1}. ${kind(s)}`),
  ];
}
