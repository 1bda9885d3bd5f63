import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import {
  confirmPhone,
  createAccount,
  deleteAccount,
  fetchAccount,
  requestPasswordReset,
  requireSessionAccount,
  resetPassword,
  signIn,
  signOut,
  updateAccount,
} from "../../foundation/account-api";
import { BrixError } from "../../foundation/brix";

type Call = { url: string; method: string; body: string | undefined; auth: string | undefined };

let calls: Call[];
let replies: Array<[number, string | null] | "unreachable">;

beforeEach(() => {
  localStorage.clear();
  calls = [];
  replies = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      const headers = init.headers as Record<string, string>;
      calls.push({ url, method: init.method!, body: init.body as string | undefined, auth: headers.Authorization });
      const next = replies.shift() ?? [204, null];
      if (next === "unreachable") throw new TypeError("Failed to fetch");
      return new Response(next[1], { status: next[0] });
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

const ADDRESS = { line1: "1 Lane", line2: "", city: "Leeds", county: "", postcode: "LS1 1AA" };

describe("account endpoints without a session", () => {
  test.each([
    ["createAccount", () => createAccount({ password: "p", phone: "07700900321", email: "", lastName: "Q", firstName: "A" } as never), "/api/mobile/account/sign-up", '{"firstName":"A","lastName":"Q","email":"","phone":"07700900321","password":"p"}', '{"accountId":"acc-1"}', "acc-1"],
    ["requestPasswordReset", () => requestPasswordReset("07700900321"), "/api/mobile/account/password-reset", '{"phone":"07700900321"}', null, undefined],
  ])("%s sends its body in order and gives the reply's value", async (_n, op, path, body, replyBody, expected) => {
    replies.push(replyBody === null ? [204, null] : [200, replyBody]);
    await expect(op()).resolves.toBe(expected);
    expect(calls).toEqual([{ url: `http://brix.test${path}`, method: "POST", body, auth: undefined }]);
    expect(localStorage.getItem("brix_session_token")).toBeNull();
  });

  test.each([
    ["confirmPhone", () => confirmPhone("acc-1", "123456"), "/api/mobile/account/sign-up/confirm-phone", '{"accountId":"acc-1","code":"123456"}'],
    ["signIn", () => signIn("07700900321", "pw"), "/api/mobile/account/sign-in", '{"phone":"07700900321","password":"pw"}'],
    ["resetPassword", () => resetPassword("07700900321", "654321", "new pw"), "/api/mobile/account/password-reset/confirm", '{"phone":"07700900321","code":"654321","newPassword":"new pw"}'],
  ])("%s stores the session token before it gives the leadRef", async (_n, op, path, body) => {
    replies.push([200, '{"leadRef":"QL-1","sessionToken":"tok-9"}']);
    await expect(op()).resolves.toBe("QL-1");
    expect(localStorage.getItem("brix_session_token")).toBe("tok-9");
    expect(calls[0]).toEqual({ url: `http://brix.test${path}`, method: "POST", body, auth: undefined });
  });

  test.each([
    ["no sessionToken", '{"leadRef":"QL-1"}'],
    ["no leadRef", '{"sessionToken":"tok-9"}'],
    ["an empty sessionToken", '{"leadRef":null,"sessionToken":""}'],
    ["a non-text sessionToken", '{"leadRef":null,"sessionToken":7}'],
  ])("a session reply with %s fails and stores nothing", async (_n, body) => {
    replies.push([200, body]);
    await expect(signIn("07700900321", "pw")).rejects.toEqual(new BrixError("BRIX returned 200", 200));
    expect(localStorage.getItem("brix_session_token")).toBeNull();
  });

  test("a refused sign-in passes the BrixError on and stores nothing", async () => {
    replies.push([401, '{"error":"Wrong number or password"}']);
    await expect(signIn("07700900321", "pw")).rejects.toEqual(new BrixError("Wrong number or password", 401));
    expect(localStorage.getItem("brix_session_token")).toBeNull();
  });
});

describe("a reply without the member an operation reads", () => {
  const operations: [string, () => Promise<unknown>][] = [
    ["createAccount", () => createAccount({ firstName: "A", lastName: "Q", email: "", phone: "07700900321", password: "p" })],
    ["confirmPhone", () => confirmPhone("acc-1", "123456")],
    ["signIn", () => signIn("07700900321", "pw")],
    ["resetPassword", () => resetPassword("07700900321", "654321", "new pw")],
    ["fetchAccount", () => fetchAccount()],
    ["updateAccount", () => updateAccount({ firstName: "A", lastName: "B", address: ADDRESS })],
  ];
  const emptyReplies: [string, [number, string | null]][] = [
    ["204", [204, null]],
    ["an empty 200", [200, ""]],
    ["a JSON null", [200, "null"]],
    ["an empty object from 201", [201, "{}"]],
    ["an array", [200, '[{"accountId":"acc-1","leadRef":null,"sessionToken":"tok"}]']],
    ["a text", [200, '"acc-1"']],
  ];
  const cases = operations.flatMap(([name, op]) => emptyReplies.map(([what, r]) => [name, what, op, r] as const));

  test.each(cases)("%s given %s fails with the status and stores nothing", async (_n, _what, op, r) => {
    localStorage.setItem("brix_session_token", "tok-1");
    replies.push(r);
    await expect(op()).rejects.toEqual(new BrixError(`BRIX returned ${r[0]}`, r[0]));
    expect(localStorage.getItem("brix_session_token")).toBe("tok-1");
  });

  test.each([
    ["createAccount without accountId", () => createAccount({ firstName: "A", lastName: "Q", email: "", phone: "07700900321", password: "p" }), '{"id":"acc-1"}'],
    ["fetchAccount without leadRef", () => fetchAccount(), JSON.stringify({ firstName: "A", lastName: "B", phone: "07700900321", address: ADDRESS })],
    ["fetchAccount with a null address", () => fetchAccount(), JSON.stringify({ firstName: "A", lastName: "B", phone: "07700900321", address: null, leadRef: "QL-1" })],
    ["updateAccount without a phone", () => updateAccount({ firstName: "A", lastName: "B", address: ADDRESS }), JSON.stringify({ firstName: "A", lastName: "B", address: ADDRESS, leadRef: null })],
  ])("%s fails with the status", async (_n, op, body) => {
    localStorage.setItem("brix_session_token", "tok-1");
    replies.push([200, body]);
    await expect(op()).rejects.toEqual(new BrixError("BRIX returned 200", 200));
  });
});

describe("account endpoints with a session", () => {
  test.each([
    ["fetchAccount", () => fetchAccount(), "GET", undefined],
    ["updateAccount", () => updateAccount({ firstName: "A", lastName: "B", address: ADDRESS }), "PATCH", JSON.stringify({ firstName: "A", lastName: "B", address: ADDRESS })],
  ])("%s sends the bearer token and gives the whole reply", async (_n, op, method, body) => {
    localStorage.setItem("brix_session_token", "tok-1");
    const account = { firstName: "A", lastName: "B", phone: "07700900321", address: ADDRESS, leadRef: null, role: "claimant", pipForm: { origin: "http://x" } };
    replies.push([200, JSON.stringify(account)]);
    await expect(op()).resolves.toEqual(account);
    expect(calls).toEqual([{ url: "http://brix.test/api/mobile/account", method, body, auth: "Bearer tok-1" }]);
  });

  test.each([
    ["fetchAccount", () => fetchAccount()],
    ["updateAccount", () => updateAccount({ firstName: "A", lastName: "B", address: ADDRESS })],
    ["deleteAccount", () => deleteAccount()],
  ])("%s without a stored token fails with \"Sign in first\" and sends nothing", async (_n, op) => {
    localStorage.setItem("brix_session_token", "");
    await expect(op()).rejects.toThrow(new Error("Sign in first"));
    expect(calls).toEqual([]);
  });

  test.each([
    ["accepted", [204, null] as const, null, null],
    ["refused", [500, '{"error":"Try later"}'] as const, "Try later", "tok-1"],
    ["unreachable", "unreachable" as const, "Can't reach BRIX at http://brix.test", "tok-1"],
  ])("deleteAccount %s: the token is cleared only on success", async (_n, r, failure, left) => {
    localStorage.setItem("brix_session_token", "tok-1");
    replies.push(r as never);
    const result = deleteAccount();
    if (failure) await expect(result).rejects.toThrow(failure);
    else await expect(result).resolves.toBeUndefined();
    expect(calls[0]).toMatchObject({ method: "DELETE", url: "http://brix.test/api/mobile/account", auth: "Bearer tok-1" });
    expect(localStorage.getItem("brix_session_token")).toBe(left);
  });

  test.each([
    ["with a token, accepted", "tok-1", [204, null] as const, null, 1],
    ["with a token, refused", "tok-1", [401, '{"error":"Your session has ended. Sign in again."}'] as const, "Your session has ended. Sign in again.", 1],
    ["with a token, unreachable", "tok-1", "unreachable" as const, "Can't reach BRIX at http://brix.test", 1],
    ["without a token", null, [204, null] as const, null, 0],
  ])("signOut %s clears the token in every case", async (_n, stored, r, failure, sent) => {
    if (stored) localStorage.setItem("brix_session_token", stored);
    localStorage.setItem("tour_seen", "yes");
    replies.push(r as never);
    const result = signOut();
    if (failure) await expect(result).rejects.toThrow(failure);
    else await expect(result).resolves.toBeUndefined();
    expect(calls.length).toBe(sent);
    if (sent) expect(calls[0]).toMatchObject({ method: "DELETE", url: "http://brix.test/api/mobile/account/session", auth: "Bearer tok-1", body: undefined });
    expect(localStorage.getItem("brix_session_token")).toBeNull();
    expect(localStorage.getItem("tour_seen")).toBe("yes");
  });
});

describe("the signed-in account that records on this computer belong to", () => {
  const reply = (phone: string) => [200, JSON.stringify({ firstName: "A", lastName: "B", phone, address: ADDRESS, leadRef: null })] as [number, string];

  test("is learned once from the account and forgotten with the session; a new session learns its own", async () => {
    localStorage.setItem("brix_session_token", "tok-1");
    replies.push(reply("07700900001"));
    await expect(requireSessionAccount()).resolves.toBe("07700900001");
    await expect(requireSessionAccount()).resolves.toBe("07700900001");
    expect(calls).toHaveLength(1);
    replies.push([200, '{"leadRef":null,"sessionToken":"tok-2"}'], reply("07700900002"));
    await signIn("07700900002", "pw");
    await expect(requireSessionAccount()).resolves.toBe("07700900002");
    await signOut();
    await expect(requireSessionAccount()).rejects.toThrow("Sign in first");
  });

  test("an account reply for a session that has since ended is not taken for the new session's", async () => {
    localStorage.setItem("brix_session_token", "tok-1");
    // A new session begins while the account is asked for.
    vi.mocked(fetch).mockImplementationOnce(async () => {
      localStorage.setItem("brix_session_token", "tok-2");
      return new Response(reply("07700900001")[1], { status: 200 });
    });
    await fetchAccount();
    expect(localStorage.getItem("brix_session_account")).toBeNull();
  });
});
