// Claimants' roads through a filling run, each made from a seed (roads/plan.ts): stops, carry-ons,
// pauses, the form screen left, the form window closed, sign-out and in, reloads of the app's page, the
// declaration signed, and changes between them (answers corrected on the back end, Yes/No turned,
// conditions and professionals added, removed and renamed, evidence files added, removed and replaced
// by files of the same name, "no evidence"). Each road ends with the sandbox's record compared with
// what the claimant has then: the declaration is never offered, nor "Signed by …" shown, while they
// differ, and a road ends in a pause only when the pause names every difference.
//
// A handful of fixed seeds run here with the suite. Any number more, or one seed replayed with its
// steps printed, through `make roads` (see README.md): QUILLORY_ROADS names the seeds ("7,12"), or
// QUILLORY_ROAD_SEEDS gives how many to run from QUILLORY_ROAD_FROM on.
import { afterAll, describe, test } from "vitest";
import { useHarness } from "../setup";
import { Road, type RoadReport } from "./roads/road";

const harness = useHarness();

/** Seeds whose roads between them take every kind of step (a condition removed only before the start), on both kinds of answers. */
const SUITE_SEEDS = [3, 8, 11, 12, 21];

function seedsAsked(): number[] | null {
  const named = process.env.QUILLORY_ROADS?.trim();
  if (named) return named.split(/[\s,]+/).map(Number).filter(Number.isInteger);
  const count = Number(process.env.QUILLORY_ROAD_SEEDS ?? "");
  if (!Number.isInteger(count) || count <= 0) return null;
  const from = Number(process.env.QUILLORY_ROAD_FROM ?? "1000");
  return Array.from({ length: count }, (_, i) => from + i);
}

const asked = seedsAsked();
const seeds = asked ?? SUITE_SEEDS;
/** Replaying one seed prints its steps whatever the outcome. */
const replaying = asked !== null && asked.length === 1;
const ROAD_LIMIT_MS = 15 * 60_000;
const failed: number[] = [];
const endings = new Map<string, number>();

const replay = (seed: number) => `make roads ROADS=${seed}`;
const told = (r: RoadReport) =>
  [`road of seed ${r.seed} (replay: ${replay(r.seed)})`, "plan:", ...r.plan.map((l) => `  ${l}`), "taken:", ...r.taken.map((l) => `  ${l}`)].join("\n");

describe.concurrent("claimants' roads against the sandbox", () => {
  test.for(seeds.map((seed, slot) => [seed, slot] as const))("seed %i", { timeout: ROAD_LIMIT_MS }, async ([seed, slot], { expect }) => {
    const report = await new Road(harness, seed, slot, replaying).run();
    if (report.failures.length > 0) failed.push(seed);
    const kind = report.ending.replace(/\d+ difference\(s\)/, "differences");
    endings.set(kind, (endings.get(kind) ?? 0) + 1);
    // A pause though the form equals what the claimant has keeps them from signing: shown, not failed.
    const pausedThoughEqual = /pause.*the form equal/.test(report.ending);
    if (replaying || report.failures.length > 0 || pausedThoughEqual) console.log(told(report));
    expect(report.failures, told(report)).toEqual([]);
  });
});

afterAll(() => {
  if (asked === null) return;
  const list = [...failed].sort((a, b) => a - b);
  console.log(`roads: endings: ${[...endings].map(([k, n]) => `${n} × ${k}`).join("; ")}`);
  console.log(
    list.length === 0
      ? `roads: all ${seeds.length} seeds ended as they must`
      : `roads: ${list.length} of ${seeds.length} seeds failed: ${list.join(" ")}\nreplay one with: ${replay(list[0])}`,
  );
});
