import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { connect } from "node:net";
import { after, before, beforeEach, describe, test } from "node:test";
import { TEXTS } from "../src/api";
import { DEMO_CLAIMANT } from "../src/seeds";
import { T0, harness, send, type Harness } from "./helpers";

const BROWSER_ORIGIN = "http://127.0.0.1:5173";

let h: Harness;
before(async () => (h = await harness({ allowOrigins: [BROWSER_ORIGIN] })));
after(() => h.close());
beforeEach(async () => {
  h.clock.now = T0;
  await h.control("POST", "/__standin/reset");
});

/** The server still answers normally after whatever the test did. */
async function stillAnswers(): Promise<void> {
  const r = await h.api("POST", "/api/mobile/account/sign-in", { body: { phone: DEMO_CLAIMANT.phone, password: DEMO_CLAIMANT.password } });
  assert.equal(r.status, 200);
}

describe("CORS", () => {
  test("preflights allow the app's own origin and configured ones, never others and never *", async () => {
    const cases: [string | undefined, string | undefined][] = [
      ["quillory://localhost", "quillory://localhost"],
      [BROWSER_ORIGIN, BROWSER_ORIGIN],
      ["http://127.0.0.1:5174", undefined],
      ["https://evil.example", undefined],
      ["null", undefined],
      [undefined, undefined],
    ];
    for (const [origin, allowed] of cases) {
      for (const path of ["/api/mobile/pip-status", "/api/mobile/account/sign-in", "/api/mobile/not-an-endpoint"]) {
        const r = await h.api("OPTIONS", path, {
          origin,
          headers: { "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "content-type,authorization" },
        });
        assert.equal(r.status, 204, `${origin} ${path}`);
        assert.equal(r.headers["access-control-allow-origin"], allowed, `${origin} ${path}`);
        assert.equal(r.headers["access-control-allow-methods"], "GET, POST, PUT, PATCH, DELETE");
        assert.equal(r.headers["access-control-allow-headers"], "Content-Type, Authorization");
        assert.equal(r.headers.vary, "Origin");
        assert.equal(r.text, "");
      }
    }
  });

  test("real replies, errors included, carry the allowed origin and Vary", async () => {
    const replies = [
      await h.api("GET", "/api/mobile/pip-status", { origin: "quillory://localhost" }),
      await h.api("GET", "/api/mobile/nowhere", { origin: "quillory://localhost" }),
      await h.api("POST", "/api/mobile/account/sign-in", { origin: "quillory://localhost", body: "{" }),
      await h.api("POST", "/api/mobile/account/sign-in", { origin: "quillory://localhost", body: { phone: DEMO_CLAIMANT.phone, password: DEMO_CLAIMANT.password } }),
    ];
    assert.deepEqual(replies.map((r) => r.status), [401, 404, 400, 200]);
    for (const r of replies) {
      assert.equal(r.headers["access-control-allow-origin"], "quillory://localhost");
      assert.equal(r.headers.vary, "Origin");
    }
    const refused = await h.api("GET", "/api/mobile/pip-status", { origin: "https://evil.example" });
    assert.equal(refused.headers["access-control-allow-origin"], undefined);
  });

  test("the control surface sends no CORS headers and refuses requests from pages", async () => {
    const fromPage = await send(h.standIn.control, "POST", "/__standin/reset", { origin: "quillory://localhost" });
    assert.equal(fromPage.status, 403);
    assert.equal(fromPage.headers["access-control-allow-origin"], undefined);
    const port = new URL(h.standIn.control).port;
    const rebound = await send(h.standIn.control, "GET", "/__standin/outbox", { headers: { Host: `attacker.example:${port}` } });
    assert.equal(rebound.status, 403);
    const fine = await h.control("GET", "/__standin/requests");
    assert.equal(fine.status, 200);
    assert.equal(fine.headers["access-control-allow-origin"], undefined);
  });
});

describe("faults", () => {
  test("each kind of fault gives the reply the client must handle, then normal service returns", async () => {
    const token = await h.signIn(DEMO_CLAIMANT.phone, DEMO_CLAIMANT.password);
    const cases: [Record<string, unknown>, number, string | undefined, string][] = [
      [{ kind: "status", status: 401, body: { error: "Session gone" } }, 401, "application/json; charset=utf-8", '{"error":"Session gone"}'],
      [{ kind: "status", status: 401, body: {} }, 401, "application/json; charset=utf-8", "{}"],
      [{ kind: "status" }, 500, "application/json; charset=utf-8", '{"error":"Injected failure"}'],
      [{ kind: "error-null" }, 500, "application/json; charset=utf-8", '{"error":null}'],
      [{ kind: "error-empty", status: 400 }, 400, "application/json; charset=utf-8", '{"error":""}'],
      [{ kind: "empty" }, 200, undefined, ""],
    ];
    for (const [fault, status, type, text] of cases) {
      const queued = await h.control("POST", "/__standin/faults", { method: "GET", path: "/api/mobile/pip-status", ...fault });
      assert.equal(queued.status, 201);
      const r = await h.api("GET", "/api/mobile/pip-status", { token, origin: "quillory://localhost" });
      assert.equal(r.status, status, JSON.stringify(fault));
      assert.equal(r.headers["content-type"], type, JSON.stringify(fault));
      assert.equal(r.text, text, JSON.stringify(fault));
      assert.equal(r.headers["access-control-allow-origin"], "quillory://localhost", "a fault still passes CORS");
    }
    await h.control("POST", "/__standin/faults", { path: "/api/mobile/pip-status", kind: "html" });
    const html = await h.api("GET", "/api/mobile/pip-status", { token });
    assert.equal(html.status, 502);
    assert.match(html.headers["content-type"] ?? "", /^text\/html/);
    assert.throws(() => JSON.parse(html.text));
    assert.deepEqual((await h.api("GET", "/api/mobile/pip-status", { token })).json, { stage: "not_registered" });
  });

  test("a fault applies to its method and path only, for the given number of calls", async () => {
    const token = await h.signIn(DEMO_CLAIMANT.phone, DEMO_CLAIMANT.password);
    await h.control("POST", "/__standin/faults", { method: "PUT", path: "/api/mobile/ni-number", kind: "status", status: 503, times: 2 });
    assert.equal((await h.api("GET", "/api/mobile/ni-number", { token })).status, 200);
    const put = () => h.api("PUT", "/api/mobile/ni-number", { token, body: { niNumber: "QQ123456C" } });
    assert.deepEqual([(await put()).status, (await put()).status, (await put()).status], [503, 503, 200]);

    await h.control("POST", "/__standin/faults", { path: "/api/mobile/ni-number", kind: "status", status: 500 });
    assert.equal((await h.api("OPTIONS", "/api/mobile/ni-number", { origin: "quillory://localhost" })).status, 204, "a preflight leaves a \"*\" fault alone");
    assert.equal((await h.api("GET", "/api/mobile/ni-number", { token })).status, 500);
    await h.control("POST", "/__standin/faults", { method: "OPTIONS", path: "/api/mobile/ni-number", kind: "drop" });
    await assert.rejects(h.api("OPTIONS", "/api/mobile/ni-number", { origin: "quillory://localhost" }));
  });

  test("a dropped connection gives no reply; a delayed one answers after the delay", async () => {
    await h.control("POST", "/__standin/faults", { method: "POST", path: "/api/mobile/account/sign-in", kind: "drop" });
    await assert.rejects(
      h.api("POST", "/api/mobile/account/sign-in", { body: { phone: DEMO_CLAIMANT.phone, password: DEMO_CLAIMANT.password } }),
      /socket hang up|ECONNRESET/,
    );
    await stillAnswers();
    const log = (await h.control("GET", "/__standin/requests")).json.requests;
    assert.equal(log[0].status, null, "the log shows the dropped call without a status");

    // The delayed call is still waiting while a later call is answered.
    await h.control("POST", "/__standin/faults", { method: "GET", path: "/api/mobile/nowhere", kind: "delay", delayMs: 400 });
    let slowDone = false;
    const slow = h.api("GET", "/api/mobile/nowhere").then((r) => ((slowDone = true), r));
    assert.equal((await h.api("GET", "/api/mobile/account")).status, 401);
    assert.equal(slowDone, false);
    const r = await slow;
    assert.deepEqual([r.status, r.json], [404, { error: "Not found" }]);
  });

  test("bad fault descriptions are refused", async () => {
    const cases: Record<string, unknown>[] = [
      { path: "/api/mobile/pip-status", kind: "explode" },
      { path: "api/mobile/pip-status", kind: "status" },
      { path: "/api/mobile/pip-status", kind: "status", status: 99 },
      { path: "/api/mobile/pip-status", kind: "delay" },
      { path: "/api/mobile/pip-status", kind: "delay", delayMs: 600_000 },
      { path: "/api/mobile/pip-status", kind: "status", times: 0 },
      { method: "get", path: "/api/mobile/pip-status", kind: "status" },
    ];
    for (const fault of cases) assert.equal((await h.control("POST", "/__standin/faults", fault)).status, 400, JSON.stringify(fault));
  });
});

describe("request log", () => {
  test("records every request as received, with secrets masked and key order kept", async () => {
    await h.control("DELETE", "/__standin/requests");
    await h.api("OPTIONS", "/api/mobile/account/sign-in", { origin: "quillory://localhost" });
    const rawSignIn = `{"phone":"07700 900417","password":"${DEMO_CLAIMANT.password}"}`;
    const signIn = await h.api("POST", "/api/mobile/account/sign-in", { body: rawSignIn });
    const token: string = signIn.json.sessionToken;
    await h.api("POST", "/api/mobile/account/password-reset/confirm", {
      body: '{"phone":"07700900417", "code" : "123456","newPassword":"a \\"quoted\\" secret"}',
    });
    await h.api("GET", "/api/mobile/pip-status", { token });
    await h.api("POST", "/api/mobile/account/sign-up/confirm-phone", { body: '{"accountId":"x","code":123456}' });

    const log = (await h.control("GET", "/__standin/requests")).json.requests;
    assert.deepEqual(
      log.map((e: { method: string; path: string; status: number }) => [e.method, e.path, e.status]),
      [
        ["OPTIONS", "/api/mobile/account/sign-in", 204],
        ["POST", "/api/mobile/account/sign-in", 200],
        ["POST", "/api/mobile/account/password-reset/confirm", 400],
        ["GET", "/api/mobile/pip-status", 200],
        ["POST", "/api/mobile/account/sign-up/confirm-phone", 400],
      ],
    );
    assert.equal(log[1].body, '{"phone":"07700 900417","password":"***"}');
    assert.equal(log[2].body, '{"phone":"07700900417", "code" : "***","newPassword":"***"}');
    assert.equal(log[4].body, '{"accountId":"x","code":"***"}');
    assert.equal(log[3].body, "");
    assert.equal(log[3].headers["content-type"], "application/json");
    assert.equal(log[1].headers.authorization, undefined);
    const fingerprint = createHash("sha256").update(token).digest("hex").slice(0, 12);
    assert.equal(log[3].headers.authorization, `Bearer ***${fingerprint}`);
    const everything = JSON.stringify(log);
    for (const secret of [DEMO_CLAIMANT.password, "quoted", token]) assert.equal(everything.includes(secret), false, secret);
    assert.equal(log[0].time, "2025-03-04T10:00:00.000Z");

    assert.equal((await h.control("DELETE", "/__standin/requests")).status, 204);
    assert.deepEqual((await h.control("GET", "/__standin/requests")).json.requests, []);
  });
});

describe("bad input", () => {
  test("is answered with JSON errors and the server keeps answering", async () => {
    const token = await h.signIn(DEMO_CLAIMANT.phone, DEMO_CLAIMANT.password);
    const big = JSON.stringify({ phone: "07700900417", password: "x".repeat(70 * 1024) });
    const cases: [string, string, { body?: unknown; token?: string }, number, string][] = [
      ["malformed JSON", "/api/mobile/account/sign-in", { body: '{"phone": "0770' }, 400, "The request body is not valid JSON"],
      ["no body", "/api/mobile/account/sign-in", {}, 400, "The request body must be a JSON object"],
      ["JSON null", "/api/mobile/account/sign-in", { body: "null" }, 400, "The request body must be a JSON object"],
      ["array", "/api/mobile/account/sign-up", { body: "[1,2]" }, 400, "The request body must be a JSON object"],
      ["wrong type", "/api/mobile/account/sign-in", { body: { phone: ["07700900417"], password: "x" } }, 400, '"phone" must be a text'],
      ["missing member", "/api/mobile/account/password-reset", { body: { mobile: "07700900417" } }, 400, '"phone" must be a text'],
      ["oversized body", "/api/mobile/account/sign-in", { body: big }, 413, "Request body is too large (limit 65536 bytes)"],
      ["oversized with session", "/api/mobile/pip-form-filled", { body: big, token }, 413, "Request body is too large (limit 65536 bytes)"],
      ["bad JSON with session", "/api/mobile/pip-form-filled", { body: "{device", token }, 400, "The request body is not valid JSON"],
    ];
    for (const [name, path, options, status, error] of cases) {
      const r = await h.api("POST", path, options);
      assert.equal(r.status, status, name);
      assert.deepEqual(r.json, { error }, name);
    }
    await stillAnswers();
  });

  test("a body is read only when it is declared as JSON; any other type gets 415", async () => {
    const body = JSON.stringify({ phone: DEMO_CLAIMANT.phone, password: DEMO_CLAIMANT.password });
    const cases: [string, number][] = [
      ["text/plain", 415],
      ["text/plain;charset=UTF-8", 415],
      ["application/x-www-form-urlencoded", 415],
      ["multipart/form-data; boundary=x", 415],
      ["application/json-patch+json", 415],
      ["", 415],
      ["application/json", 200],
      ["application/json; charset=utf-8", 200],
      ["Application/JSON", 200],
    ];
    for (const [type, status] of cases) {
      h.clock.now += 1;
      const r = await h.api("POST", "/api/mobile/account/sign-in", { body, headers: { "Content-Type": type } });
      assert.equal(r.status, status, `Content-Type "${type}"`);
      if (status === 415) assert.deepEqual(r.json, { error: TEXTS.jsonOnly }, type);
    }
    // A request without a body needs no type, and a refused body never reaches the handler.
    const token = await h.signIn(DEMO_CLAIMANT.phone, DEMO_CLAIMANT.password);
    assert.equal((await h.api("GET", "/api/mobile/account", { token, headers: { "Content-Type": "" } })).status, 200);
    const patch = { firstName: "Changed", lastName: "By a form", address: { line1: "1 A St", line2: "", city: "Leeds", county: "", postcode: "LS1 1AA" } };
    const refused = await h.api("PATCH", "/api/mobile/account", { token, body: patch, headers: { "Content-Type": "text/plain" } });
    assert.equal(refused.status, 415);
    const account = await h.api("GET", "/api/mobile/account", { token });
    assert.notEqual(account.json.firstName, "Changed");
  });

  test("unknown paths get 404 and wrong methods 405, as JSON", async () => {
    const cases: [string, string, number, string][] = [
      ["GET", "/api/mobile/unknown", 404, "Not found"],
      ["GET", "/", 404, "Not found"],
      ["GET", "/api/mobile/account/", 404, "Not found"],
      ["POST", "/api/mobile/pip-status", 405, "Method not allowed"],
      ["GET", "/api/mobile/account/sign-in", 405, "Method not allowed"],
      ["PUT", "/api/mobile/account", 405, "Method not allowed"],
      ["OPTIONS", "/elsewhere", 404, "Not found"],
    ];
    for (const [method, path, status, error] of cases) {
      const r = await h.api(method, path);
      assert.equal(r.status, status, `${method} ${path}`);
      assert.deepEqual(r.json, { error }, `${method} ${path}`);
    }
    assert.equal((await h.api("PUT", "/api/mobile/account")).headers.allow, "GET, PATCH, DELETE");
    const control = await h.control("GET", "/__standin/nowhere");
    assert.deepEqual([control.status, control.json], [404, { error: "Not found" }]);
    const controlMethod = await h.control("GET", "/__standin/reset");
    assert.deepEqual([controlMethod.status, controlMethod.json], [405, { error: "Method not allowed" }]);
  });

  test("a malformed HTTP request is answered with JSON", async () => {
    const port = Number(new URL(h.standIn.api).port);
    const reply = await new Promise<string>((resolve, reject) => {
      const socket = connect(port, "127.0.0.1", () => socket.write("GARBAGE\r\n\r\n"));
      let data = "";
      socket.on("data", (d) => (data += d));
      socket.on("end", () => resolve(data));
      socket.on("error", reject);
    });
    assert.match(reply, /^HTTP\/1\.1 400/);
    assert.match(reply, /\{"error":"Bad request"\}$/);
    await stillAnswers();
  });
});
