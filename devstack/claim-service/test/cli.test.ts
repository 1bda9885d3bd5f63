// The command line and the test helper other suites use: a free port, the key from the
// environment, a refusal to start without one, and a clean stop.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";
import type * as Support from "../test-support/index.mjs";

const ROOT = path.join(__dirname, "..", "..");
const MAIN = path.join(ROOT, "dist", "main.js");
// The helper is an ES module, loaded as one.
const support: typeof Support = require(path.join(ROOT, "test-support", "index.mjs"));

function run(args: string[], env: NodeJS.ProcessEnv): Promise<{ code: number | null; stdout: string; stderr: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [MAIN, ...args], { env: { PATH: process.env.PATH, ...env }, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), 15_000);
    child.on("error", reject);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, stdout, stderr });
    });
  });
}

test("refuses to start without a key or with a bad argument", async () => {
  const cases: [string[], NodeJS.ProcessEnv, RegExp][] = [
    [["--port", "0"], {}, /access key is required/],
    [["--port", "0"], { SANDBOX_ACCESS_KEY: "" }, /access key is required/],
    [["--port", "70000", "--access-key", "k"], {}, /port number/],
    [["--port", "0", "--access-key"], {}, /needs a key/],
    [["--verbose"], { SANDBOX_ACCESS_KEY: "k" }, /unknown argument/],
  ];
  for (const [args, env, message] of cases) {
    const r = await run(args, env);
    assert.equal(r.code, 2, args.join(" "));
    assert.match(r.stderr, message);
    assert.equal(r.stdout, "");
  }
});

test("the helper starts the built server on a free port with the key from the environment, and stop() ends it", async () => {
  const s = await support.startSandbox({ accessKey: "helper-key" });
  try {
    assert.match(s.origin, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.notEqual(s.origin, "http://127.0.0.1:4100");
    const refused = await support.call(s.origin, "POST", "/sandbox-access", {
      body: "key=wrong",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
    });
    assert.equal(refused.status, 403);
    const cookie = await s.passGate();
    await s.config({ ninosWithAccount: ["QQ123456C"] });
    await s.faults({ serviceError: { path: "/home", count: 1 } });
    assert.equal((await support.call(s.origin, "GET", "/home", { headers: { Cookie: cookie } })).status, 500);
    assert.equal((await support.call(s.origin, "GET", "/home", { headers: { Cookie: cookie } })).status, 200);
    assert.deepEqual((await s.claim(cookie)).gate, { accepted: 1, refused: 1 });
    await s.reset();
    assert.equal((await support.call(s.origin, "GET", "/home", { headers: { Cookie: cookie } })).status, 403);
  } finally {
    await s.stop();
  }
  assert.throws(() => process.kill(s.pid, 0));
});
