// The gate, the control surface and bad requests: the server answers each with a page or a status,
// never a crash, a redirect loop or another origin.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { connect } from "node:net";
import { client, errorSummary, HI, KEY, multipart, raw, sandbox, type Client } from "./helpers";
import type { Sandbox } from "../src/server";

const FORM = { "Content-Type": "application/x-www-form-urlencoded" };

describe("the access gate", () => {
  let sb: Sandbox;
  before(async () => {
    sb = await sandbox();
  });
  after(async () => {
    await sb.close();
  });

  test("the right key sets an HttpOnly, SameSite=Strict cookie and answers 204 (the gate script replaces the page itself)", async () => {
    const r = await raw(sb.origin, "POST", "/sandbox-access", FORM, `key=${encodeURIComponent(KEY)}`);
    assert.equal(r.status, 204);
    assert.equal(r.location, undefined);
    assert.match(String(r.headers["set-cookie"]), /^sandbox_claim=[A-Za-z0-9_-]{20,}; Path=\/; HttpOnly; SameSite=Strict$/);
  });

  test("a wrong or missing key: 403 with an error on the gate page, no cookie, no redirect", async () => {
    for (const body of ["key=wrong", "key=", "", `key=${encodeURIComponent(KEY)}x`, "other=1"]) {
      const r = await raw(sb.origin, "POST", "/sandbox-access", FORM, body);
      assert.equal(r.status, 403, body);
      assert.equal(r.headers["set-cookie"], undefined, body);
      assert.equal(r.location, undefined, body);
      assert.equal(errorSummary(r.doc)[0].href, "#key", body);
      assert.match(r.doc.querySelector("title")!.text, /^Error: Sandbox access/);
    }
  });

  test("a service error armed for the gate's POST answers it with the error page, then the gate lets in again", async () => {
    await raw(sb.origin, "POST", "/__sandbox/faults", { "Content-Type": "application/json" }, JSON.stringify({ serviceError: { path: "/sandbox-access", method: "POST", count: 1 } }));
    const failed = await raw(sb.origin, "POST", "/sandbox-access", FORM, `key=${encodeURIComponent(KEY)}`);
    assert.equal(failed.status, 500);
    assert.equal(failed.headers["set-cookie"], undefined);
    assert.equal((await raw(sb.origin, "POST", "/sandbox-access", FORM, `key=${encodeURIComponent(KEY)}`)).status, 204);
  });

  test("an ended session: its claim stays, the gate keeps its cookie, its pages lead to the note, whose button alone begins a new claim", async () => {
    const c = await client(sb.origin);
    await c.answer("/eligibility/check-if-eligible", { continue: "" }).catch(() => undefined);
    const before = JSON.parse((await c.control("GET", "/__sandbox/claims")).text).claims.length;
    assert.equal((await c.control("POST", "/__sandbox/end-sessions")).status, 204);
    // Passing the gate again with the ended cookie begins nothing.
    const again = await raw(sb.origin, "POST", "/sandbox-access", { ...FORM, Cookie: c.cookie }, `key=${encodeURIComponent(KEY)}`);
    assert.equal(again.status, 204);
    assert.equal(String(again.headers["set-cookie"]).split(";")[0], c.cookie);
    for (const [method, path] of [["GET", `${HI}/task-list`], ["GET", "/eligibility/check-if-eligible"], ["POST", "/eligibility/check-if-eligible"]] as const) {
      const r = method === "GET" ? await c.get(path) : await c.post(path, {});
      assert.deepEqual([r.status, r.location], [303, "/session-ended"], `${method} ${path}`);
    }
    const note = await c.get("/session-ended");
    assert.equal(note.status, 200);
    assert.equal(note.doc.querySelector("h1")!.text.trim(), "Your session has ended");
    assert.equal(JSON.parse((await c.control("GET", "/__sandbox/claims")).text).claims.length, before, "no claim was begun");
    // The note's own button begins a new claim, with a cookie of its own, at the start page.
    const started = await c.post("/session-ended", {});
    assert.deepEqual([started.status, started.location], [303, "/eligibility/check-if-eligible"]);
    const cookie = String(started.headers["set-cookie"]).split(";")[0];
    assert.notEqual(cookie, c.cookie);
    assert.equal((await raw(sb.origin, "GET", "/eligibility/check-if-eligible", { Cookie: cookie })).status, 200);
    assert.equal(JSON.parse((await c.control("GET", "/__sandbox/claims")).text).claims.length, before + 1);
  });

  test("the hand form goes on to its next path on this origin only", async () => {
    const cases: [string, string][] = [
      ["/health-information/task-list", "/health-information/task-list"],
      ["//other.example/x", "/eligibility/check-if-eligible"],
      ["/\\other.example", "/eligibility/check-if-eligible"],
      ["http://other.example/", "/eligibility/check-if-eligible"],
      ["", "/eligibility/check-if-eligible"],
    ];
    for (const [next, expected] of cases) {
      const r = await raw(sb.origin, "POST", "/sandbox-access", FORM, `key=${encodeURIComponent(KEY)}&next=${encodeURIComponent(next)}`);
      assert.equal(r.status, 303, next);
      assert.equal(r.location, expected, next);
    }
  });

  test("without the cookie every page is a 403 at its own address pointing to the gate; the gate page itself is open", async () => {
    for (const path of ["/eligibility/check-if-eligible", `${HI}/task-list`, "/home", "/no/such/page"]) {
      for (const cookie of [undefined, "sandbox_claim=forged", "other=1"]) {
        const r = await raw(sb.origin, "GET", path, cookie ? { Cookie: cookie } : {});
        assert.equal(r.status, 403, path);
        assert.equal(r.location, undefined);
        assert.deepEqual(errorSummary(r.doc), [{ href: "/sandbox-access", text: "Enter the sandbox access key to use this service" }]);
        assert.equal(r.doc.querySelector("main h1")!.text.trim(), "You need a sandbox access key");
      }
    }
    const post = await raw(sb.origin, "POST", "/home", FORM, "a=1");
    assert.equal(post.status, 403);
    const gate = await raw(sb.origin, "GET", "/sandbox-access");
    assert.equal(gate.status, 200);
    assert.ok(gate.doc.querySelector('main input[name="key"]'));
    // The design system's files need no cookie, so the 403 page is styled.
    assert.equal((await raw(sb.origin, "GET", "/govuk-frontend.min.css")).status, 200);
  });

  test("passing the gate again keeps the claim (a resumed run starts at the gate)", async () => {
    const c = await client(sb.origin);
    await c.answer("/eligibility/what-do-you-want-to-do", { eligibilityRouting: "option2" });
    const again = await raw(sb.origin, "POST", "/sandbox-access", { ...FORM, Cookie: c.cookie }, `key=${encodeURIComponent(KEY)}`);
    assert.equal(String(again.headers["set-cookie"]).split(";")[0], c.cookie);
    assert.deepEqual((await c.claim()).answers["/eligibility/what-do-you-want-to-do"], { eligibilityRouting: "option2" });
  });
});

describe("bad requests", () => {
  let sb: Sandbox;
  let c: Client;
  before(async () => {
    sb = await sandbox();
    c = await client(sb.origin);
  });
  after(async () => {
    await sb.close();
  });

  test("malformed, huge and odd bodies get a status and a page; the server stays up", async () => {
    const path = "/eligibility/what-is-your-postcode";
    const cases: { name: string; headers: Record<string, string>; body: string | Buffer; status: number }[] = [
      { name: "bad percent-encoding", headers: FORM, body: "postcode=%E0%A4%A", status: 400 },
      { name: "lone surrogate encoding", headers: FORM, body: "postcode=%ED%A0%80", status: 400 },
      { name: "huge form", headers: FORM, body: `postcode=${"A".repeat(2 * 1024 * 1024)}`, status: 413 },
      { name: "multipart without boundary", headers: { "Content-Type": "multipart/form-data" }, body: "x", status: 400 },
      { name: "multipart cut short", headers: { "Content-Type": "multipart/form-data; boundary=zz" }, body: '--zz\r\nContent-Disposition: form-data; name="postcode"\r\n\r\nNE1', status: 400 },
      { name: "JSON body", headers: { "Content-Type": "application/json" }, body: '{"postcode":"NE1 1AA"}', status: 415 },
      { name: "prototype name", headers: FORM, body: "__proto__=x&constructor=y", status: 200 },
    ];
    for (const k of cases) {
      const r = await raw(sb.origin, "POST", path, { ...k.headers, Cookie: c.cookie }, k.body);
      assert.equal(r.status, k.status, k.name);
      assert.ok(r.doc.querySelector("main"), `${k.name}: a page`);
    }
    const up = await c.get(path);
    assert.equal(up.status, 200);
    assert.deepEqual((await c.claim()).answers, {});
  });

  test("a huge multipart body is refused with 413", async () => {
    const m = multipart([{ name: "file", filename: "a.pdf", type: "application/pdf", data: Buffer.alloc(9 * 1024 * 1024) }]);
    const r = await raw(sb.origin, "POST", "/eligibility/what-is-your-postcode", { "Content-Type": m.type, Cookie: c.cookie }, m.body);
    assert.equal(r.status, 413);
  });

  test("unknown paths and methods", async () => {
    for (const path of ["/nope", "/health-information/add-condition/not-an-id/what-condition", "/eligibility/check-if-eligible/", "/assets/../package.json", "/%2e%2e/package.json"]) {
      const r = await c.get(path);
      assert.equal(r.status, 404, path);
      assert.equal(r.doc.querySelector("main h1")!.text.trim(), "Page not found", path);
    }
    assert.equal((await raw(sb.origin, "DELETE", "/home", { Cookie: c.cookie })).status, 405);
    assert.equal((await raw(sb.origin, "POST", "/eligibility/check-if-eligible", { ...FORM, Cookie: c.cookie }, "")).status, 405);
  });

  test("a request with a broken head is dropped without taking the server down", async () => {
    await new Promise<void>((resolve) => {
      const socket = connect(Number(new URL(sb.origin).port), "127.0.0.1", () => socket.end("GET / HTTP/1.1\r\nHost\r\n\r\n"));
      socket.on("data", () => undefined);
      socket.on("close", () => resolve());
      socket.on("error", () => resolve());
    });
    assert.equal((await c.get("/home")).status, 200);
  });

  test("text is escaped wherever answers are shown again", async () => {
    const evil = `<script>alert(1)</script>"'&`;
    const to = await c.answer(`${HI}/your-health/check-your-conditions`, { action: "add" });
    const about = await c.answer(to, { conditionName: evil, approximateStartDate: "x" });
    const page = await c.get(about);
    assert.ok(!page.text.includes("<script>alert(1)"));
    assert.equal(page.doc.querySelector("main h1")!.text, `Tell us about ${evil}`);
    const list = await c.get(`${HI}/your-health/check-your-conditions`);
    assert.equal(list.doc.querySelector("main dl dt")!.text.trim(), evil);
  });
});

describe("the control surface", () => {
  let sb: Sandbox;
  let c: Client;
  before(async () => {
    sb = await sandbox();
  });
  after(async () => {
    await sb.close();
  });

  test("refuses requests from other origins and takes its own", async () => {
    c = await client(sb.origin);
    for (const origin of ["http://localhost:" + new URL(sb.origin).port, "null", "http://127.0.0.1:1", "https://example.com"]) {
      for (const [method, path, body] of [["POST", "/__sandbox/reset", {}], ["GET", "/__sandbox/claim", undefined], ["POST", "/__sandbox/config", { upperCaseIds: true }]] as const) {
        const r = await c.control(method, path, body, origin);
        assert.equal(r.status, 403, `${origin} ${path}`);
      }
    }
    assert.equal((await c.claim()).gate.accepted, 1, "nothing was reset");
    assert.equal((await c.control("GET", "/__sandbox/config", undefined, sb.origin)).status, 200);
  });

  test("refuses bad settings and faults", async () => {
    const bad: [string, unknown][] = [
      ["/__sandbox/config", { upperCaseIds: "yes" }],
      ["/__sandbox/config", { onlineDistricts: "NE1" }],
      ["/__sandbox/config", { colour: "red" }],
      ["/__sandbox/faults", { serviceError: { path: "home", count: 1 } }],
      ["/__sandbox/faults", { serviceError: { path: "/home", count: -1 } }],
      ["/__sandbox/faults", { serviceError: { path: "/home", method: "PUT" } }],
      ["/__sandbox/faults", { validationError: { path: "/home" } }],
    ];
    for (const [path, body] of bad) assert.equal((await c.control("POST", path, body)).status, 400, JSON.stringify(body));
    assert.equal((await raw(sb.origin, "POST", "/__sandbox/config", { "Content-Type": "application/json" }, "{nope")).status, 400);
  });

  test("service errors for the next n loads of a path, at the requested address", async () => {
    c = await client(sb.origin);
    const path = `${HI}/task-list`;
    await c.control("POST", "/__sandbox/faults", { serviceError: { path, count: 2 } });
    for (let i = 0; i < 2; i++) {
      const r = await c.get(path);
      assert.equal(r.status, 500);
      assert.equal(r.location, undefined);
      assert.match(r.doc.querySelector("title")!.text, /problem with the service/i);
      assert.equal(errorSummary(r.doc).length, 0);
    }
    assert.equal((await c.get(path)).status, 200);
  });

  test("a service error answering a form submission records nothing, and reloading by GET shows the page again", async () => {
    const path = `${HI}/interpreter/interpreter-service`;
    await c.control("POST", "/__sandbox/faults", { serviceError: { path, count: 1, method: "POST" } });
    const r = await c.post(path, { interpreter: "yes" });
    assert.equal(r.status, 500);
    let claim = await c.claim();
    assert.equal(claim.answers[path], undefined);
    assert.deepEqual(claim.posts.at(-1), { path, outcome: "service-error" });
    assert.equal((await c.get(path)).status, 200);
    // A reload that repeats the POST instead would be counted as a second submission.
    await c.answer(path, { interpreter: "yes" });
    claim = await c.claim();
    assert.deepEqual(claim.posts.filter((p: any) => p.path === path).map((p: any) => p.outcome), ["service-error", "accepted"]);
  });

  test("forced validation errors for the next n submissions", async () => {
    const path = "/registration/personal-details-name";
    await c.control("POST", "/__sandbox/faults", { validationError: { path, field: "surname", message: "Enter a last name the bank knows", count: 1 } });
    const r = await c.post(path, { firstname: "Alex", surname: "Jones" });
    assert.equal(r.status, 200);
    assert.deepEqual(errorSummary(r.doc), [{ href: "#surname", text: "Enter a last name the bank knows" }]);
    assert.equal((await c.claim()).answers[path], undefined);
    await c.answer(path, { firstname: "Alex", surname: "Jones" });
  });

  test("the claim is reported per cookie, or the one used last; reset forgets every claim and switch", async () => {
    const a = await client(sb.origin);
    const b = await client(sb.origin);
    await a.answer("/eligibility/what-is-your-postcode", { postcode: "NE1 1AA" });
    await b.answer("/eligibility/what-is-your-postcode", { postcode: "BH1 1AA" });
    assert.equal((await a.claim()).answers["/eligibility/what-is-your-postcode"].postcode, "NE1 1AA");
    const latest = JSON.parse((await raw(sb.origin, "GET", "/__sandbox/claim")).text);
    assert.equal(latest.answers["/eligibility/what-is-your-postcode"].postcode, "BH1 1AA");
    const all = JSON.parse((await raw(sb.origin, "GET", "/__sandbox/claims")).text);
    // Every claim, in the order begun: the two clients' are the last two.
    assert.deepEqual(all.claims.slice(-2).map((c: { answers: Record<string, { postcode: string }> }) => c.answers["/eligibility/what-is-your-postcode"].postcode), ["NE1 1AA", "BH1 1AA"]);
    await a.control("POST", "/__sandbox/config", { onlineDistricts: ["LS1"] });
    assert.equal((await a.control("POST", "/__sandbox/reset", {})).status, 204);
    assert.equal((await a.get("/home")).status, 403);
    assert.equal((await raw(sb.origin, "GET", "/__sandbox/claim")).status, 404);
    assert.ok(JSON.parse((await a.control("GET", "/__sandbox/config")).text).onlineDistricts.includes("NE1"));
  });
});
