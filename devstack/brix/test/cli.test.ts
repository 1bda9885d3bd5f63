import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { join } from "node:path";
import { test } from "node:test";
import { send } from "./helpers";

const MAIN = join(__dirname, "..", "src", "main.js");

test("prints its addresses as one JSON line, texts codes to stderr in demo mode, and stops on SIGTERM", async () => {
  const child = spawn(process.execPath, [MAIN, "--port", "0", "--control-port", "0", "--demo", "--scrypt-cost", "1024", "--allow-origin", "http://127.0.0.1:5173"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stdout = "";
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const line = await new Promise<string>((resolve, reject) => {
    child.stdout.on("data", (d) => {
      stdout += d;
      if (stdout.includes("\n")) resolve(stdout);
    });
    child.on("exit", () => reject(new Error(`exited early: ${stderr}`)));
  });
  try {
    const lines = line.split("\n").filter(Boolean);
    assert.equal(lines.length, 1);
    const { api, control, ...rest } = JSON.parse(lines[0]);
    assert.deepEqual(rest, {});
    assert.match(api, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.match(control, /^http:\/\/127\.0\.0\.1:\d+$/);

    assert.equal((await send(api, "POST", "/api/mobile/account/password-reset", { body: { phone: "07700900417" } })).status, 204);
    const outbox = await send(control, "GET", "/__standin/outbox?phone=07700900417");
    const code = outbox.json.messages[0].code;
    const preflight = await send(api, "OPTIONS", "/api/mobile/pip-status", { origin: "http://127.0.0.1:5173" });
    assert.equal(preflight.headers["access-control-allow-origin"], "http://127.0.0.1:5173");
    const exited = once(child, "exit");
    child.kill("SIGTERM");
    const [status] = await exited;
    assert.equal(status, 0);
    assert.match(stderr, new RegExp(`\\[text to 07700900417\\] ${code} is your Quillory code`));
  } finally {
    if (child.exitCode === null) child.kill("SIGKILL");
  }
});

test("refuses bad arguments with a usage message", async () => {
  for (const args of [["--port", "0"], ["--port", "x", "--control-port", "0"], ["--port", "0", "--control-port", "0", "--bogus"], ["--port", "0", "--control-port", "0", "--allow-origin", "*"]]) {
    const child = spawn(process.execPath, [MAIN, ...args], { stdio: ["ignore", "pipe", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    const [status] = await once(child, "exit");
    assert.equal(status, 2, args.join(" "));
    assert.match(stderr, /usage: main\.js/);
  }
});
