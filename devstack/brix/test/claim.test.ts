import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { TEXTS } from "../src/api";
import { answersFixture } from "../src/fixtures";
import { DEFAULT_LIVE_ORIGIN } from "../src/server";
import { T0, harness, type Harness } from "./helpers";

let h: Harness;
before(async () => (h = await harness()));
after(() => h.close());
beforeEach(async () => {
  h.clock.now = T0;
  await h.control("POST", "/__standin/reset");
});

const status = async (token: string) => (await h.api("GET", "/api/mobile/pip-status", { token })).json;

async function prepare(token: string): Promise<void> {
  assert.equal((await h.api("PUT", "/api/mobile/ni-number", { token, body: { niNumber: "qq 12 34 56 c" } })).status, 200);
  const gp = { odsCode: "B86901", gpName: "Dr Patel", lastSpokeToThem: "Last month" };
  assert.equal((await h.api("PUT", "/api/mobile/pip-additional-information/gp", { token, body: gp })).status, 200);
  const adjustments = { needed: false, details: "" };
  assert.equal((await h.api("PUT", "/api/mobile/pip-additional-information/adjustments", { token, body: adjustments })).status, 200);
}

describe("stage machine", () => {
  test("registration, the call, its progress and its end move the claim to ready", async () => {
    const { phone, token } = await h.seed();
    assert.deepEqual(await status(token), { stage: "not_registered" });
    const dialTooSoon = await h.api("POST", "/api/mobile/pip-dial", { token });
    assert.equal(dialTooSoon.status, 409);

    assert.equal((await h.api("POST", "/api/mobile/dwp-registered", { token })).status, 204);
    assert.deepEqual(await status(token), { stage: "not_started", dwpRegisteredAt: "2025-03-04T10:00:00.000Z" });
    h.clock.now += 60_000;
    await h.api("POST", "/api/mobile/dwp-registered", { token });
    assert.equal((await status(token)).dwpRegisteredAt, "2025-03-04T10:00:00.000Z", "the first registration time stays");

    const unprepared = await h.api("POST", "/api/mobile/pip-dial", { token });
    assert.equal(unprepared.status, 409);
    assert.match(unprepared.json.error, /National Insurance number, GP and adjustments/);
    await prepare(token);

    const dial = await h.api("POST", "/api/mobile/pip-dial", { token });
    assert.equal(dial.status, 200);
    assert.equal(typeof dial.json.conversationId, "string");
    assert.deepEqual(await status(token), {
      stage: "in_progress",
      completed: 0,
      total: 12,
      dwpRegisteredAt: "2025-03-04T10:00:00.000Z",
      lastCallAt: "2025-03-04T10:01:00.000Z",
    });
    const ringing = await h.api("POST", "/api/mobile/pip-dial", { token });
    assert.equal(ringing.status, 429);
    assert.equal((await h.api("GET", "/api/mobile/answer-object", { token })).json.error, TEXTS.answersNotReady);

    assert.equal((await h.control("POST", `/__standin/call/${phone}/advance`, { completed: 5 })).status, 200);
    assert.equal((await status(token)).completed, 5);
    assert.equal((await h.control("POST", `/__standin/call/${phone}/advance`, { completed: 13 })).status, 400);

    h.clock.now += 30 * 60_000;
    const callBack = await h.api("POST", "/api/mobile/pip-dial", { token });
    assert.equal(callBack.status, 200, "a call back keeps the counts");
    assert.deepEqual({ ...(await status(token)), dwpRegisteredAt: undefined }, {
      stage: "in_progress", completed: 5, total: 12, dwpRegisteredAt: undefined, lastCallAt: "2025-03-04T10:31:00.000Z",
    });

    assert.equal((await h.control("POST", `/__standin/call/${phone}/finish`, { answers: "sparse" })).status, 200);
    assert.equal((await status(token)).stage, "ready");
    const answers = await h.api("GET", "/api/mobile/answer-object", { token });
    assert.deepEqual(answers.json, { answers: answersFixture("sparse") });
    const noCall = await h.api("POST", "/api/mobile/pip-dial", { token });
    assert.equal(noCall.status, 409);
    await h.api("POST", "/api/mobile/dwp-registered", { token });
    assert.equal((await status(token)).stage, "ready", "registering again does not move a claim back");
    assert.equal((await h.control("POST", `/__standin/call/${phone}/advance`, { completed: 1 })).status, 409);
  });

  test("the control surface sets a claim state and refuses ones that make no sense", async () => {
    const { phone, token } = await h.seed();
    const set = await h.control("PATCH", `/__standin/accounts/${phone}/claim`, {
      stage: "in_progress", completed: 3, total: 8, lastCallAt: "2025-03-01T09:00:00Z", answers: "complete",
    });
    assert.equal(set.status, 200);
    assert.deepEqual(await status(token), { stage: "in_progress", completed: 3, total: 8, lastCallAt: "2025-03-01T09:00:00.000Z" });
    const bad: [Record<string, unknown>, RegExp][] = [
      [{ stage: "submitted" }, /"stage" must be one of/],
      [{ completed: 9 }, /cannot be above/],
      [{ total: -1 }, /whole number/],
      [{ answers: "huge" }, /"answers" must be/],
      [{ answers: ["a"] }, /"answers" must be/],
      [{ answers: 7 }, /"answers" must be/],
      [{ lastCallAt: "yesterday" }, /date-time/],
      [{ colour: "red" }, /Unknown claim member/],
    ];
    for (const [patch, error] of bad) {
      const r = await h.control("PATCH", `/__standin/accounts/${phone}/claim`, patch);
      assert.equal(r.status, 400, JSON.stringify(patch));
      assert.match(r.json.error, error);
    }
    assert.equal((await h.control("PATCH", "/__standin/accounts/07700900998/claim", { stage: "ready" })).status, 404);
    const refusedSeed = await h.control("POST", "/__standin/accounts", { phone, password: "another-password", claim: { stage: "in_progress", total: 0 } });
    assert.equal(refusedSeed.status, 400);
    assert.equal((await h.api("GET", "/api/mobile/pip-status", { token })).status, 200, "a refused seed leaves the account as it was");
  });
});

describe("answers given whole", () => {
  const own = { claimant: { surname: "Quist", title: "Mx" }, conditions_medication_treatment: { conditions: [{ name: "Asthma" }] } };

  test("a test's own answer object is served as sent, by the claim patch and by the end of a call", async () => {
    const { phone, token } = await h.seed();
    assert.equal((await h.control("PATCH", `/__standin/accounts/${phone}/claim`, { stage: "ready", answers: own })).status, 200);
    assert.deepEqual((await h.api("GET", "/api/mobile/answer-object", { token })).json, { answers: own });

    const other = await h.seed();
    await h.control("PATCH", `/__standin/accounts/${other.phone}/claim`, { stage: "in_progress", total: 4 });
    const second = { ...own, claimant: { surname: "Rowe" } };
    assert.equal((await h.control("POST", `/__standin/call/${other.phone}/finish`, { answers: second })).status, 200);
    assert.deepEqual((await h.api("GET", "/api/mobile/answer-object", { token: other.token })).json, { answers: second });
  });

  test("an account aimed at the live claim service is given no test answers", async () => {
    const { phone, token } = await h.seed();
    const live = (await h.control("PATCH", `/__standin/accounts/${phone}`, { pipForm: { origin: DEFAULT_LIVE_ORIGIN } }));
    assert.equal(live.status, 200);
    for (const answers of [own, "complete"]) {
      const r = await h.control("PATCH", `/__standin/accounts/${phone}/claim`, { stage: "ready", answers });
      assert.equal(r.status, 409);
      assert.equal(r.json.error, TEXTS.liveTarget);
    }
    assert.equal((await h.api("GET", "/api/mobile/answer-object", { token })).status, 404);
  });
});

describe("National Insurance number", () => {
  test("numbers are stored compact and upper-case; others are refused", async () => {
    const { token } = await h.seed();
    assert.deepEqual((await h.api("GET", "/api/mobile/ni-number", { token })).json, { niNumber: null });
    const cases: [unknown, number, unknown][] = [
      ["QQ 12 34 56 C", 200, { niNumber: "QQ123456C" }],
      ["ab123456d", 200, { niNumber: "AB123456D" }],
      [" QQ\t123456A ", 200, { niNumber: "QQ123456A" }],
      ["QQ123456E", 422, { error: TEXTS.niNumberFormat }],
      ["Q1123456C", 422, { error: TEXTS.niNumberFormat }],
      ["QQ12345C", 422, { error: TEXTS.niNumberFormat }],
      ["", 422, { error: TEXTS.niNumberFormat }],
      [123456, 422, { error: '"niNumber" must be a text' }],
    ];
    for (const [niNumber, code, reply] of cases) {
      const r = await h.api("PUT", "/api/mobile/ni-number", { token, body: { niNumber } });
      assert.equal(r.status, code, String(niNumber));
      assert.deepEqual(r.json, reply, String(niNumber));
    }
    assert.deepEqual((await h.api("GET", "/api/mobile/ni-number", { token })).json, { niNumber: "QQ123456A" });
  });
});

describe("GP and adjustments", () => {
  test("the search matches names and postcode prefixes", async () => {
    const { token } = await h.seed();
    const search = async (q: string) => h.api("GET", `/api/mobile/pip-additional-information/gp-search?q=${encodeURIComponent(q)}`, { token });
    const cases: [string, string[]][] = [
      ["LS6", ["B86901", "B86902", "B86903"]],
      ["ls 6", ["B86901", "B86902", "B86903"]],
      ["  surgery ", ["B86901", "J81901", "A87902"]],
      ["ne1 3", ["A87901"]],
      ["zz", []],
    ];
    for (const [q, codes] of cases) {
      const r = await search(q);
      assert.equal(r.status, 200, q);
      assert.deepEqual(r.json.practices.map((p: { odsCode: string }) => p.odsCode), codes, q);
    }
    const first = (await search("Headingley")).json.practices[0];
    assert.deepEqual(Object.keys(first), ["odsCode", "surgery", "postcode", "phone"]);
    for (const q of ["", " a ", "x"]) assert.equal((await search(q)).status, 400, JSON.stringify(q));
    assert.equal((await h.api("GET", "/api/mobile/pip-additional-information/gp-search", { token })).status, 400);
  });

  test("saving a GP and adjustments shows in the additional information", async () => {
    const { token } = await h.seed();
    const info = async () => (await h.api("GET", "/api/mobile/pip-additional-information", { token })).json;
    assert.deepEqual(await info(), { gp: null, adjustments: null });
    const gp = await h.api("PUT", "/api/mobile/pip-additional-information/gp", {
      token, body: { odsCode: "J81901", gpName: "", lastSpokeToThem: "About two weeks ago" },
    });
    assert.deepEqual(gp.json, {
      gp: { gpName: "", surgery: "Parkstone Green Surgery", postcode: "BH14 8QT", phone: "01632 960201", lastSpokeToThem: "About two weeks ago" },
    });
    const adj = await h.api("PUT", "/api/mobile/pip-additional-information/adjustments", { token, body: { needed: false, details: "kept as sent" } });
    assert.deepEqual(adj.json, { adjustments: { needed: false, details: "kept as sent" } });
    assert.deepEqual(await info(), { gp: gp.json.gp, adjustments: adj.json.adjustments });
  });

  test("bad GP choices and adjustments are refused with 422", async () => {
    const { token } = await h.seed();
    const gpCases: [Record<string, unknown>, RegExp][] = [
      [{ odsCode: "XXXXXX", gpName: "", lastSpokeToThem: "May" }, /Choose your GP practice/],
      [{ odsCode: "B86901", gpName: "x".repeat(57), lastSpokeToThem: "May" }, /56 characters/],
      [{ odsCode: "B86901", gpName: "", lastSpokeToThem: "   " }, /when you last spoke/],
      [{ odsCode: "B86901", gpName: "", lastSpokeToThem: "x".repeat(51) }, /50 characters/],
      [{ odsCode: "B86901", gpName: null, lastSpokeToThem: "May" }, /"gpName" must be a text/],
    ];
    for (const [body, error] of gpCases) {
      const r = await h.api("PUT", "/api/mobile/pip-additional-information/gp", { token, body });
      assert.equal(r.status, 422, JSON.stringify(body).slice(0, 80));
      assert.match(r.json.error, error);
    }
    const adjCases: [Record<string, unknown>, RegExp][] = [
      [{ needed: "yes", details: "" }, /Choose yes or no/],
      [{ needed: true }, /"details" must be a text/],
      [{ needed: true, details: "x".repeat(5001) }, /5000 characters/],
    ];
    for (const [body, error] of adjCases) {
      const r = await h.api("PUT", "/api/mobile/pip-additional-information/adjustments", { token, body });
      assert.equal(r.status, 422);
      assert.match(r.json.error, error);
    }
    assert.deepEqual((await h.api("GET", "/api/mobile/pip-additional-information", { token })).json, { gp: null, adjustments: null });
  });
});

describe("form reports", () => {
  test("filled and submitted reports are recorded per account and do not move the stage", async () => {
    const { phone, token } = await h.seed({ claim: { stage: "ready", answers: "complete" } });
    const filled = await h.api("POST", "/api/mobile/pip-form-filled", { token, body: { device: "desktop" } });
    assert.equal(filled.status, 204);
    assert.equal(filled.text, "");
    assert.equal((await h.api("POST", "/api/mobile/pip-form-submitted", { token })).status, 204);
    assert.equal((await h.api("POST", "/api/mobile/pip-form-filled", { token, body: { device: 1 } })).status, 400);
    const reports = (await h.control("GET", `/__standin/reports?phone=${phone}`)).json.reports;
    assert.deepEqual(reports, {
      [phone]: {
        filled: [{ at: "2025-03-04T10:00:00.000Z", body: '{"device":"desktop"}' }],
        submitted: [{ at: "2025-03-04T10:00:00.000Z", body: "" }],
        registered: [],
        dials: [],
      },
    });
    assert.equal((await status(token)).stage, "ready");
  });
});

describe("registration and call records", () => {
  test("each accepted registration and call is recorded; a call asked for again while ringing places none", async () => {
    const { phone, token } = await h.seed({ claim: { stage: "not_started" } });
    await prepare(token);
    await h.api("POST", "/api/mobile/dwp-registered", { token });
    h.clock.now += 1_000;
    const first = await h.api("POST", "/api/mobile/pip-dial", { token });
    h.clock.now += 59_000;
    assert.equal((await h.api("POST", "/api/mobile/pip-dial", { token })).status, 429, "still ringing");
    h.clock.now += 1_000;
    const again = await h.api("POST", "/api/mobile/pip-dial", { token });
    assert.equal(again.status, 200, "a minute later a call back is placed");
    const { reports } = (await h.control("GET", `/__standin/reports?phone=${phone}`)).json;
    assert.deepEqual(reports[phone].registered, [{ at: "2025-03-04T10:00:00.000Z", body: "" }]);
    assert.deepEqual(reports[phone].dials, [
      { at: "2025-03-04T10:00:01.000Z", body: "", conversationId: first.json.conversationId },
      { at: "2025-03-04T10:01:01.000Z", body: "", conversationId: again.json.conversationId },
    ]);
    assert.notEqual(first.json.conversationId, again.json.conversationId);
  });

  test("refused calls are not recorded", async () => {
    const { phone, token } = await h.seed();
    assert.equal((await h.api("POST", "/api/mobile/pip-dial", { token })).status, 409);
    await h.control("PATCH", `/__standin/accounts/${phone}/claim`, { stage: "ready" });
    assert.equal((await h.api("POST", "/api/mobile/pip-dial", { token })).status, 409);
    assert.deepEqual((await h.control("GET", `/__standin/reports?phone=${phone}`)).json.reports, {});
  });
});

describe("developer tools", () => {
  test("only developer accounts may use them", async () => {
    const claimant = await h.seed({ role: "claimant" });
    for (const path of ["/api/mobile/pip-dev-tools/reset", "/api/mobile/pip-dev-tools/fill-answer-object"]) {
      const r = await h.api("POST", path, { token: claimant.token });
      assert.equal(r.status, 403, path);
      assert.deepEqual(r.json, { error: TEXTS.devOnly });
    }
    assert.deepEqual(await status(claimant.token), { stage: "not_registered" });
    // A role given later through the control surface counts at once.
    await h.control("PATCH", `/__standin/accounts/${claimant.phone}`, { role: "dev" });
    assert.equal((await h.api("POST", "/api/mobile/pip-dev-tools/fill-answer-object", { token: claimant.token })).status, 200);
  });

  test("fill attaches the complete answers and reset wipes the claim but keeps the account", async () => {
    const { phone, token } = await h.seed({ role: "dev", leadRef: "QL-1" });
    const fill = await h.api("POST", "/api/mobile/pip-dev-tools/fill-answer-object", { token });
    assert.equal(fill.status, 200);
    assert.equal(typeof fill.json.answerObjectId, "string");
    assert.deepEqual(await status(token), {
      stage: "ready", dwpRegisteredAt: "2025-03-04T10:00:00.000Z", lastCallAt: "2025-03-04T10:00:00.000Z",
    });
    assert.deepEqual((await h.api("GET", "/api/mobile/answer-object", { token })).json, { answers: answersFixture("complete") });

    await prepare(token);
    await h.api("POST", "/api/mobile/pip-form-filled", { token, body: { device: "desktop" } });
    const account = (await h.api("GET", "/api/mobile/account", { token })).json;
    assert.equal((await h.api("POST", "/api/mobile/pip-dev-tools/reset", { token })).status, 204);
    assert.deepEqual(await status(token), { stage: "not_registered" });
    assert.deepEqual((await h.api("GET", "/api/mobile/ni-number", { token })).json, { niNumber: null });
    assert.deepEqual((await h.api("GET", "/api/mobile/pip-additional-information", { token })).json, { gp: null, adjustments: null });
    assert.equal((await h.api("GET", "/api/mobile/answer-object", { token })).status, 404);
    assert.deepEqual((await h.control("GET", `/__standin/reports?phone=${phone}`)).json.reports, {});
    assert.deepEqual((await h.api("GET", "/api/mobile/account", { token })).json, account, "the account and session stay");
  });

  test("fill is refused for an account aimed at the live service", async () => {
    const { token } = await h.seed({ role: "dev", pipForm: { origin: "https://apply-for-pip.service.gov.uk", accessKey: "" } });
    const r = await h.api("POST", "/api/mobile/pip-dev-tools/fill-answer-object", { token });
    assert.equal(r.status, 409);
    assert.deepEqual(r.json, { error: TEXTS.liveTarget });
    assert.deepEqual(await status(token), { stage: "not_registered" });
  });
});

describe("account changes through the control surface", () => {
  test("role, lead and form target can be set, and the form target removed", async () => {
    const { phone, token } = await h.seed();
    const r = await h.control("PATCH", `/__standin/accounts/${phone}`, { leadRef: "QL-77", pipForm: { origin: "http://127.0.0.1:4200", accessKey: "" } });
    assert.equal(r.status, 200);
    let account = (await h.api("GET", "/api/mobile/account", { token })).json;
    assert.equal(account.leadRef, "QL-77");
    assert.deepEqual(account.pipForm, { origin: "http://127.0.0.1:4200", accessKey: "" });
    await h.control("PATCH", `/__standin/accounts/${phone}`, { pipForm: null, leadRef: null });
    account = (await h.api("GET", "/api/mobile/account", { token })).json;
    assert.equal("pipForm" in account, false);
    assert.equal(account.leadRef, null);
    for (const body of [{ role: "admin" }, { pipForm: { accessKey: "k" } }, { phone: "07700900001" }]) {
      assert.equal((await h.control("PATCH", `/__standin/accounts/${phone}`, body)).status, 400, JSON.stringify(body));
    }
  });
});
