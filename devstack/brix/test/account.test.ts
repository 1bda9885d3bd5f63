import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { TEXTS } from "../src/api";
import { DEMO_CLAIMANT, DEMO_DEVELOPER, UNCLAIMED_LEAD } from "../src/seeds";
import { T0, harness, type Harness } from "./helpers";

const SIGN_UP = "/api/mobile/account/sign-up";
const CONFIRM = "/api/mobile/account/sign-up/confirm-phone";
const SIGN_IN = "/api/mobile/account/sign-in";
const RESET = "/api/mobile/account/password-reset";
const RESET_CONFIRM = "/api/mobile/account/password-reset/confirm";

function signUpBody(overrides: Record<string, unknown> = {}) {
  return { firstName: "Ada", lastName: "Quill", email: "", phone: "+44 7700-900 321", password: "correct horse", ...overrides };
}

let h: Harness;
before(async () => (h = await harness()));
after(() => h.close());
beforeEach(async () => {
  h.clock.now = T0;
  assert.equal((await h.control("POST", "/__standin/reset")).status, 204);
});

describe("sign-up and confirming the phone", () => {
  test("sign-up texts a code; confirming it opens a session on the new account", async () => {
    const up = await h.api("POST", SIGN_UP, { body: signUpBody() });
    assert.equal(up.status, 200);
    assert.equal(typeof up.json.accountId, "string");
    assert.deepEqual(Object.keys(up.json), ["accountId"], "the code is never in an API reply");

    const code = await h.latestCode("07700900321");
    assert.match(code, /^\d{6}$/);
    const confirmed = await h.api("POST", CONFIRM, { body: { accountId: up.json.accountId, code } });
    assert.equal(confirmed.status, 200);
    assert.equal(confirmed.json.leadRef, null);
    assert.match(confirmed.json.sessionToken, /^[A-Za-z0-9_-]{43}$/);

    const account = await h.api("GET", "/api/mobile/account", { token: confirmed.json.sessionToken });
    assert.equal(account.status, 200);
    assert.deepEqual(account.json, {
      firstName: "Ada",
      lastName: "Quill",
      phone: "07700900321",
      address: { line1: "", line2: "", city: "", county: "", postcode: "" },
      leadRef: null,
      role: "claimant",
      pipForm: { origin: "http://127.0.0.1:4100", accessKey: "quillory-sandbox-dev-key" },
    });
    // The code is single use.
    const again = await h.api("POST", CONFIRM, { body: { accountId: up.json.accountId, code } });
    assert.equal(again.status, 404);
  });

  test("an account created for a number with a claim lead is linked to it", async () => {
    const up = await h.api("POST", SIGN_UP, { body: signUpBody({ phone: UNCLAIMED_LEAD.phone }) });
    const code = await h.latestCode(UNCLAIMED_LEAD.phone);
    const confirmed = await h.api("POST", CONFIRM, { body: { accountId: up.json.accountId, code } });
    assert.equal(confirmed.json.leadRef, UNCLAIMED_LEAD.leadRef);
  });

  test("invalid sign-up fields are refused with readable texts", async () => {
    const cases: [string, Record<string, unknown>, number, string][] = [
      ["blank first name", { firstName: "  " }, 400, "Enter your first name"],
      ["blank surname", { lastName: "" }, 400, "Enter your surname"],
      ["bad e-mail", { email: "ada@example" }, 400, "Enter a valid email address"],
      ["landline", { phone: "0113 496 0000" }, 400, "Enter a UK mobile number starting 07"],
      ["short mobile", { phone: "07700 90032" }, 400, "Enter a UK mobile number starting 07"],
      ["short password", { password: "1234567" }, 400, "Use at least 8 characters"],
      ["long password", { password: "x".repeat(257) }, 400, "Use 256 characters or fewer"],
      ["number as phone", { phone: 7700900321 }, 400, '"phone" must be a text'],
      ["taken number", { phone: "07700 900417" }, 409, TEXTS.phoneTaken],
    ];
    for (const [name, overrides, status, error] of cases) {
      const r = await h.api("POST", SIGN_UP, { body: signUpBody(overrides) });
      assert.equal(r.status, status, name);
      assert.deepEqual(r.json, { error }, name);
    }
    const outbox = await h.control("GET", "/__standin/outbox");
    assert.equal(outbox.json.messages.length, 0, "a refused sign-up texts nothing");
  });

  test("signing up again for a pending number replaces the pending sign-up", async () => {
    const first = await h.api("POST", SIGN_UP, { body: signUpBody({ firstName: "Adda" }) });
    const code = await h.latestCode("07700900321");
    h.clock.now += 5_000;
    const second = await h.api("POST", SIGN_UP, { body: signUpBody() });
    assert.equal(second.status, 200);
    assert.notEqual(second.json.accountId, first.json.accountId);
    // Within 30 seconds no second text is sent: the first code serves the new sign-up.
    assert.equal((await h.control("GET", "/__standin/outbox?phone=07700900321")).json.messages.length, 1);
    assert.equal((await h.api("POST", CONFIRM, { body: { accountId: first.json.accountId, code } })).status, 404);
    const confirmed = await h.api("POST", CONFIRM, { body: { accountId: second.json.accountId, code } });
    assert.equal(confirmed.status, 200);
    const account = await h.api("GET", "/api/mobile/account", { token: confirmed.json.sessionToken });
    assert.equal(account.json.firstName, "Ada");
  });

  test("wrong, expired and over-tried codes are refused", async () => {
    const up = await h.api("POST", SIGN_UP, { body: signUpBody() });
    const accountId = up.json.accountId;
    const code = await h.latestCode("07700900321");
    const wrong = code === "000000" ? "111111" : "000000";

    assert.deepEqual((await h.api("POST", CONFIRM, { body: { accountId: "nobody", code } })).json, { error: TEXTS.unknownAccount });
    for (let i = 1; i <= 4; i++) {
      const r = await h.api("POST", CONFIRM, { body: { accountId, code: wrong } });
      assert.equal(r.status, 400);
      assert.equal(r.json.error, TEXTS.codeWrong);
    }
    const fifth = await h.api("POST", CONFIRM, { body: { accountId, code: wrong } });
    assert.equal(fifth.status, 429);
    // Once locked, even the right code is refused until a new one is asked for.
    assert.equal((await h.api("POST", CONFIRM, { body: { accountId, code } })).status, 429);

    h.clock.now += 31_000;
    const fresh = await h.api("POST", SIGN_UP, { body: signUpBody() });
    const newCode = await h.latestCode("07700900321");
    h.clock.now += 10 * 60_000 + 1;
    const expired = await h.api("POST", CONFIRM, { body: { accountId: fresh.json.accountId, code: newCode } });
    assert.equal(expired.status, 400);
    assert.equal(expired.json.error, TEXTS.codeExpired);
  });
});

describe("sign-in", () => {
  test("the demo accounts sign in with a normalised number", async () => {
    for (const seed of [DEMO_CLAIMANT, DEMO_DEVELOPER]) {
      const spaced = `${seed.phone.slice(0, 5)} ${seed.phone.slice(5)}`.replace(/^0/, "+44");
      const r = await h.api("POST", SIGN_IN, { body: { phone: spaced, password: seed.password } });
      assert.equal(r.status, 200, seed.phone);
      assert.equal(r.json.leadRef, seed.leadRef);
      const account = await h.api("GET", "/api/mobile/account", { token: r.json.sessionToken });
      assert.equal(account.json.role, seed.role);
    }
  });

  test("every failure gets the same refusal, and repeated failures are throttled", async () => {
    await h.api("POST", SIGN_UP, { body: signUpBody() }); // pending, never confirmed
    const cases: [string, string, string][] = [
      ["wrong password", "07700900417", "not-the-password"],
      ["unknown number", "07700900998", "whatever-password"],
      ["unconfirmed account", "07700900321", "correct horse"],
      ["password differing in case", "07700900417", DEMO_CLAIMANT.password.toUpperCase()],
    ];
    for (const [name, phone, password] of cases) {
      const r = await h.api("POST", SIGN_IN, { body: { phone, password } });
      assert.equal(r.status, 401, name);
      assert.deepEqual(r.json, { error: TEXTS.signInRefused }, name);
    }
    for (let i = 0; i < 4; i++) await h.api("POST", SIGN_IN, { body: { phone: "07700900417", password: "nope-nope" } });
    const throttled = await h.api("POST", SIGN_IN, { body: { phone: "07700900417", password: DEMO_CLAIMANT.password } });
    assert.equal(throttled.status, 429);
    assert.equal(throttled.json.error, TEXTS.signInThrottled);
    h.clock.now += 15 * 60_000 + 1;
    assert.equal((await h.api("POST", SIGN_IN, { body: { phone: "07700900417", password: DEMO_CLAIMANT.password } })).status, 200);
  });
});

describe("sign-in tries sent together", () => {
  const wrong = () => h.api("POST", SIGN_IN, { body: { phone: DEMO_CLAIMANT.phone, password: "not-the-password" } });
  const right = () => h.api("POST", SIGN_IN, { body: { phone: DEMO_CLAIMANT.phone, password: DEMO_CLAIMANT.password } });
  const tally = (statuses: number[]) =>
    statuses.reduce<Record<number, number>>((t, s) => ({ ...t, [s]: (t[s] ?? 0) + 1 }), {});

  test("40 wrong passwords at once: the limit holds and the rest are refused with 429", async () => {
    const replies = await Promise.all(Array.from({ length: 40 }, wrong));
    assert.deepEqual(tally(replies.map((r) => r.status)), { 401: 5, 429: 35 });
    for (const r of replies) assert.equal(r.json.error, r.status === 401 ? TEXTS.signInRefused : TEXTS.signInThrottled);
    assert.equal((await right()).status, 429, "the right password waits out the window too");
    h.clock.now += 15 * 60_000 + 1;
    assert.equal((await right()).status, 200);
  });

  test("a good sign-in while wrong ones are still being checked answers 200 and theirs 401, never 500", async () => {
    // Hashes slow enough that the wrong tries, sent once the good one has arrived, are still being
    // checked when it succeeds.
    const slow = await harness({ scryptCost: 1 << 15 });
    try {
      const body = (password: string) => ({ body: { phone: DEMO_CLAIMANT.phone, password } });
      const good = slow.api("POST", SIGN_IN, body(DEMO_CLAIMANT.password));
      for (;;) {
        const log = await slow.control("GET", "/__standin/requests");
        if (log.json.requests.some((e: { path: string }) => e.path === SIGN_IN)) break;
      }
      const wrongs = Array.from({ length: 4 }, () => slow.api("POST", SIGN_IN, body("not-the-password")));
      const replies = await Promise.all([good, ...wrongs]);
      assert.deepEqual(replies.map((r) => r.status), [200, 401, 401, 401, 401]);
      assert.equal((await slow.api("POST", SIGN_IN, body(DEMO_CLAIMANT.password))).status, 200);
    } finally {
      await slow.close();
    }
  });
});

describe("password reset", () => {
  test("a reset sets the new password, signs in and ends the other sessions", async () => {
    const oldToken = await h.signIn("07700900417", DEMO_CLAIMANT.password);
    const asked = await h.api("POST", RESET, { body: { phone: "07700 900417" } });
    assert.equal(asked.status, 204);
    assert.equal(asked.text, "");
    const code = await h.latestCode("07700900417");

    const short = await h.api("POST", RESET_CONFIRM, { body: { phone: "07700900417", code, newPassword: "short" } });
    assert.equal(short.status, 400);
    assert.equal(short.json.error, "Use at least 8 characters");

    const done = await h.api("POST", RESET_CONFIRM, { body: { phone: "07700 900417", code, newPassword: "a brand new secret" } });
    assert.equal(done.status, 200);
    assert.equal(done.json.leadRef, DEMO_CLAIMANT.leadRef);
    assert.equal((await h.api("GET", "/api/mobile/account", { token: done.json.sessionToken })).status, 200);
    assert.equal((await h.api("GET", "/api/mobile/account", { token: oldToken })).status, 401);
    assert.equal((await h.api("POST", SIGN_IN, { body: { phone: "07700900417", password: DEMO_CLAIMANT.password } })).status, 401);
    assert.equal((await h.api("POST", SIGN_IN, { body: { phone: "07700900417", password: "a brand new secret" } })).status, 200);
  });

  test("unknown numbers get the same answer but no text; codes are rate-limited per number", async () => {
    const unknown = await h.api("POST", RESET, { body: { phone: "07700900998" } });
    assert.equal(unknown.status, 204);
    assert.equal((await h.control("GET", "/__standin/outbox?phone=07700900998")).json.messages.length, 0);
    for (const phone of ["07700900998", "07700900417"]) {
      if (phone === "07700900417") await h.api("POST", RESET, { body: { phone } });
      const again = await h.api("POST", RESET, { body: { phone } });
      assert.equal(again.status, 429, phone);
      assert.equal(again.json.error, TEXTS.codeTooSoon);
    }
    h.clock.now += 30_000;
    assert.equal((await h.api("POST", RESET, { body: { phone: "07700900417" } })).status, 204);
    assert.equal((await h.control("GET", "/__standin/outbox?phone=07700900417")).json.messages.length, 2);
  });

  test("a sign-up code cannot reset a password, nor a reset code for another number", async () => {
    await h.api("POST", RESET, { body: { phone: "07700900123" } });
    const devCode = await h.latestCode("07700900123");
    const r = await h.api("POST", RESET_CONFIRM, { body: { phone: "07700900417", code: devCode, newPassword: "new password" } });
    assert.equal(r.status, 400);
    assert.equal(r.json.error, TEXTS.codeWrong);
  });
});

describe("sessions", () => {
  test("a session ends after 12 hours unused, and use keeps it alive", async () => {
    const token = await h.signIn("07700900417", DEMO_CLAIMANT.password);
    h.clock.now += 11 * 3600_000;
    assert.equal((await h.api("GET", "/api/mobile/pip-status", { token })).status, 200);
    h.clock.now += 11 * 3600_000;
    assert.equal((await h.api("GET", "/api/mobile/pip-status", { token })).status, 200);
    h.clock.now += 12 * 3600_000 + 1;
    const ended = await h.api("GET", "/api/mobile/pip-status", { token });
    assert.equal(ended.status, 401);
    assert.deepEqual(ended.json, { error: TEXTS.sessionEnded });
  });

  test("sign-out ends only that session and is idempotent", async () => {
    const a = await h.signIn("07700900417", DEMO_CLAIMANT.password);
    const b = await h.signIn("07700900417", DEMO_CLAIMANT.password);
    for (const token of [a, a, "never-issued-token", undefined]) {
      const r = await h.api("DELETE", "/api/mobile/account/session", { token });
      assert.equal(r.status, 204);
    }
    assert.equal((await h.api("GET", "/api/mobile/account", { token: a })).status, 401);
    assert.equal((await h.api("GET", "/api/mobile/account", { token: b })).status, 200);
  });

  test("deleting the account ends its sessions; the claim lead links a new account again", async () => {
    const token = await h.signIn("07700900417", DEMO_CLAIMANT.password);
    const other = await h.signIn("07700900417", DEMO_CLAIMANT.password);
    assert.equal((await h.api("DELETE", "/api/mobile/account", { token })).status, 204);
    assert.equal((await h.api("GET", "/api/mobile/account", { token: other })).status, 401);
    assert.equal((await h.api("POST", SIGN_IN, { body: { phone: "07700900417", password: DEMO_CLAIMANT.password } })).status, 401);

    const up = await h.api("POST", SIGN_UP, { body: signUpBody({ phone: "07700900417" }) });
    const code = await h.latestCode("07700900417");
    const confirmed = await h.api("POST", CONFIRM, { body: { accountId: up.json.accountId, code } });
    assert.equal(confirmed.json.leadRef, DEMO_CLAIMANT.leadRef);
  });

  test("every session endpoint answers 401 with a readable text without a valid token", async () => {
    const endpoints: [string, string][] = [
      ["GET", "/api/mobile/account"],
      ["PATCH", "/api/mobile/account"],
      ["DELETE", "/api/mobile/account"],
      ["GET", "/api/mobile/answer-object"],
      ["POST", "/api/mobile/pip-form-filled"],
      ["POST", "/api/mobile/pip-form-submitted"],
      ["GET", "/api/mobile/pip-status"],
      ["GET", "/api/mobile/ni-number"],
      ["PUT", "/api/mobile/ni-number"],
      ["GET", "/api/mobile/pip-additional-information"],
      ["GET", "/api/mobile/pip-additional-information/gp-search?q=LS6"],
      ["PUT", "/api/mobile/pip-additional-information/gp"],
      ["PUT", "/api/mobile/pip-additional-information/adjustments"],
      ["POST", "/api/mobile/dwp-registered"],
      ["POST", "/api/mobile/pip-dial"],
      ["POST", "/api/mobile/pip-dev-tools/reset"],
      ["POST", "/api/mobile/pip-dev-tools/fill-answer-object"],
    ];
    for (const [method, path] of endpoints) {
      for (const options of [{}, { token: "unknown-token" }, { headers: { Authorization: "Basic abc" } }, { body: "{not json" }]) {
        const r = await h.api(method, path, options);
        assert.equal(r.status, 401, `${method} ${path} ${JSON.stringify(options)}`);
        assert.deepEqual(r.json, { error: TEXTS.sessionEnded });
      }
    }
  });
});

describe("account record", () => {
  test("an update keeps the texts as sent and answers the whole account", async () => {
    const token = await h.signIn("07700900417", DEMO_CLAIMANT.password);
    const address = { line1: " 2 Heron Way ", line2: "", city: "Poole", county: "", postcode: "BH15 1AA" };
    const r = await h.api("PATCH", "/api/mobile/account", { token, body: { firstName: " Ro ", lastName: "Fair", address } });
    assert.equal(r.status, 200);
    assert.deepEqual(r.json.address, address);
    assert.equal(r.json.firstName, " Ro ");
    assert.equal(r.json.phone, "07700900417");
    assert.deepEqual((await h.api("GET", "/api/mobile/account", { token })).json, r.json);
  });

  test("bad updates are refused and change nothing", async () => {
    const token = await h.signIn("07700900417", DEMO_CLAIMANT.password);
    const before = (await h.api("GET", "/api/mobile/account", { token })).json;
    const address = { line1: "1 Road", line2: "", city: "Poole", county: "Dorset", postcode: "BH15 1AA" };
    const cases: [string, unknown, string][] = [
      ["blank first name", { firstName: " ", lastName: "Fair", address }, "Enter your first name"],
      ["blank surname", { firstName: "Ro", lastName: "", address }, "Enter your surname"],
      ["long postcode", { firstName: "Ro", lastName: "Fair", address: { ...address, postcode: "BH15 1AA 99" } }, "Enter a UK postcode"],
      ["address not an object", { firstName: "Ro", lastName: "Fair", address: "1 Road" }, '"address" must be an object with line1, line2, city, county and postcode'],
      ["line of wrong type", { firstName: "Ro", lastName: "Fair", address: { ...address, city: 5 } }, '"address.city" must be a text'],
      ["array body", [], "The request body must be a JSON object"],
    ];
    for (const [name, body, error] of cases) {
      const r = await h.api("PATCH", "/api/mobile/account", { token, body });
      assert.equal(r.status, 400, name);
      assert.deepEqual(r.json, { error }, name);
    }
    assert.deepEqual((await h.api("GET", "/api/mobile/account", { token })).json, before);
  });
});
