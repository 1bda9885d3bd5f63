import { afterEach, describe, expect, test, vi } from "vitest";
import { BRIX_BASE, BrixError, callBrix } from "../../foundation/brix";

function reply(status: number, body: string | null, headers: Record<string, string> = {}) {
  return vi.fn(async (..._args: unknown[]) => new Response(body, { status, headers }));
}

afterEach(() => vi.unstubAllGlobals());

describe("callBrix requests", () => {
  test.each([
    ["GET without body or token", { method: "GET" as const }, undefined, undefined],
    ["DELETE with a token", { method: "DELETE" as const, sessionToken: "abc" }, undefined, "Bearer abc"],
    ["POST with a body and an empty token", { method: "POST" as const, body: { b: 2, a: 1 }, sessionToken: "" }, '{"b":2,"a":1}', undefined],
    ["PATCH with body and token", { method: "PATCH" as const, body: { x: null }, sessionToken: "t" }, '{"x":null}', "Bearer t"],
  ])("%s", async (_name, options, body, auth) => {
    const fetch = reply(200, "{}");
    vi.stubGlobal("fetch", fetch);
    await callBrix("/api/mobile/account", options);
    const [url, init] = fetch.mock.calls[0] as [string, RequestInit];
    expect(url).toBe(`${BRIX_BASE}/api/mobile/account`);
    expect(init.method).toBe(options.method);
    expect(init.body).toBe(body);
    const headers = init.headers as Record<string, string>;
    expect(headers["Content-Type"]).toBe("application/json");
    expect(headers.Authorization).toBe(auth);
    expect(Object.keys(headers).sort()).toEqual(auth ? ["Authorization", "Content-Type"] : ["Content-Type"]);
  });

  test("the base origin comes from the build and has no trailing slash", () => {
    expect(BRIX_BASE).toBe("http://brix.test");
  });
});

describe("callBrix replies", () => {
  test.each([
    ["200 JSON object", 200, '{"accountId":"a1"}', { accountId: "a1" }],
    ["201 JSON array", 201, "[1,2]", [1, 2]],
    ["200 JSON null", 200, "null", null],
    ["204 with no body", 204, null, null],
    // An empty body means nothing to read, not a broken reply.
    ["200 with an empty body", 200, "", null],
  ])("%s gives its value", async (_name, status, body, expected) => {
    vi.stubGlobal("fetch", reply(status, body));
    await expect(callBrix("/api/mobile/x", { method: "POST" })).resolves.toEqual(expected);
  });

  test.each([
    ["401 with an error text", 401, '{"error":"Your session has ended. Sign in again."}', "Your session has ended. Sign in again."],
    ["403 with a non-text error", 403, '{"error":42}', "42"],
    ["500 with error null", 500, '{"error":null}', "BRIX returned 500"],
    ["500 with an empty error text", 500, '{"error":""}', "BRIX returned 500"],
    ["404 without an error member", 404, '{"message":"x"}', "BRIX returned 404"],
    ["400 with a JSON array", 400, "[]", "BRIX returned 400"],
    ["502 with an HTML page", 502, "<html><body>Bad Gateway</body></html>", "BRIX returned 502"],
    ["401 with an empty body", 401, "", "BRIX returned 401"],
    ["503 with plain text", 503, "Service Unavailable", "BRIX returned 503"],
  ])("%s fails with a BrixError", async (_name, status, body, message) => {
    vi.stubGlobal("fetch", reply(status, body));
    const error = await callBrix("/api/mobile/x", { method: "GET" }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(BrixError);
    expect(error).toBeInstanceOf(Error);
    expect((error as BrixError).message).toBe(message);
    expect((error as BrixError).status).toBe(status);
  });

  test("a 200 whose body is not JSON fails with the parser's error", async () => {
    vi.stubGlobal("fetch", reply(200, "<html>ok</html>"));
    const error = await callBrix("/api/mobile/x", { method: "GET" }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SyntaxError);
    expect(error).not.toBeInstanceOf(BrixError);
  });

  test.each([
    ["the request cannot be sent", () => Promise.reject(new TypeError("Failed to fetch"))],
    ["the reply's body breaks off", () => Promise.resolve({ status: 200, text: () => Promise.reject(new TypeError("network")) })],
  ])("%s: \"Can't reach BRIX at {base}\" without the platform's error", async (_name, impl) => {
    vi.stubGlobal("fetch", vi.fn(impl));
    await expect(callBrix("/api/mobile/x", { method: "GET" })).rejects.toThrow(new Error("Can't reach BRIX at http://brix.test"));
  });
});
