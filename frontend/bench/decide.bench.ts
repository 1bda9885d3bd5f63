// How long the decision engine takes per page look, over the looks of a whole run of the
// complete answers (about 150 pages, two evidence files). Target: a median of 0.5 ms or less.
import { performance } from "node:perf_hooks";
import { test } from "vitest";
import { createRunner } from "../engine/decide";
import { complete, file, SANDBOX } from "../tests/engine/decide/helpers";
import { fullRunLooks } from "../tests/engine/decide/full-run";

const ROUNDS = 200;
const WARM_UP = 20;

const percentile = (sorted: number[], p: number) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];

test("decide per look", () => {
  const evidence = [file("letter.pdf", "x".repeat(200_000)), file("report.pdf", "y".repeat(400_000))];
  const looks = fullRunLooks(complete(), SANDBOX, evidence).map((step) => step.look);
  const times: number[] = [];
  const runs: number[] = [];
  for (let round = 0; round < WARM_UP + ROUNDS; round++) {
    const runner = createRunner({ answers: complete(), origin: SANDBOX, log: () => {}, evidence });
    const start = performance.now();
    for (const look of looks) {
      const t0 = performance.now();
      runner.decide(look);
      if (round >= WARM_UP) times.push(performance.now() - t0);
    }
    if (round >= WARM_UP) runs.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  runs.sort((a, b) => a - b);
  const ms = (n: number) => `${n.toFixed(4)} ms`;
  console.log(
    [
      `looks per run: ${looks.length}, rounds: ${ROUNDS}`,
      `decide per look: median ${ms(percentile(times, 0.5))}, p95 ${ms(percentile(times, 0.95))}, max ${ms(times.at(-1)!)}`,
      `a whole run's decisions: median ${ms(percentile(runs, 0.5))}`,
    ].join("\n"),
  );
});
