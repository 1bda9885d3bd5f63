// The front end's endpoint functions against the running stand-in, its failure modes included.
import { beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { MemoryStorage, useHarness } from "./setup";

const harness = useHarness();
const DEMO = { phone: "07700900417", password: "quillory-demo-claimant" };

const storage = new MemoryStorage();

type Api = typeof import("../../foundation/account-api");
type Client = typeof import("../../foundation/brix");
let api: Api;
let client: Client;

beforeAll(async () => {
  vi.stubGlobal("window", { localStorage: storage });
  vi.stubEnv("QUILLORY_BRIX_ORIGIN", harness.info.api);
  vi.resetModules();
  client = await import("../../foundation/brix");
  api = await import("../../foundation/account-api");
});

beforeEach(async () => {
  storage.clear();
  await harness.reset();
});

const token = () => storage.getItem("brix_session_token");

describe("account endpoints against the stand-in", () => {
  test("sign in, read and change the account; requests carry the agreed headers and bodies", async () => {
    expect(client.BRIX_BASE).toBe(harness.info.api);
    await expect(api.signIn("07700 900417", DEMO.password)).resolves.toBe("QL-204417");
    expect(token()).toMatch(/.{20,}/);
    const account = await api.fetchAccount();
    expect(account).toMatchObject({ firstName: "Rowena", lastName: "Fairweather", phone: DEMO.phone, leadRef: "QL-204417" });
    expect(Object.keys(account.address).sort()).toEqual(["city", "county", "line1", "line2", "postcode"]);
    const address = { ...account.address, line2: "Flat 2" };
    const updated = await api.updateAccount({ firstName: "Ro", lastName: account.lastName, address });
    expect(updated).toMatchObject({ firstName: "Ro", address: { line2: "Flat 2" } });

    const log = (await harness.requests()).filter((r) => r.method !== "OPTIONS");
    expect(log.map((r) => `${r.method} ${r.path} ${r.status}`)).toEqual([
      "POST /api/mobile/account/sign-in 200",
      "GET /api/mobile/account 200",
      "PATCH /api/mobile/account 200",
    ]);
    for (const r of log) expect(r.headers["content-type"]).toBe("application/json");
    expect(log[0].headers.authorization).toBeUndefined();
    expect(log[0].body).toBe('{"phone":"07700 900417","password":"***"}');
    expect(log[1].body).toBe("");
    expect(log[1].headers.authorization).toMatch(/^Bearer \*\*\*[0-9a-f]{12}$/);
    expect(Object.keys(JSON.parse(log[2].body))).toEqual(["firstName", "lastName", "address"]);
  });

  test("create an account and confirm the texted code", async () => {
    const phone = "07700 900888";
    const accountId = await api.createAccount({ firstName: "Ada", lastName: "Quill", email: "", phone, password: "a long password" });
    expect(typeof accountId).toBe("string");
    expect(token()).toBeNull();
    const [sms] = await harness.outbox(phone);
    await expect(api.confirmPhone(accountId, sms.code)).resolves.toBeNull();
    expect(token()).not.toBeNull();
    await expect(api.fetchAccount()).resolves.toMatchObject({ firstName: "Ada", phone: "07700900888" });
  });

  test("reset the password with the texted code, then sign in with the new one", async () => {
    await expect(api.requestPasswordReset(DEMO.phone)).resolves.toBeUndefined();
    const [sms] = await harness.outbox(DEMO.phone);
    await expect(api.resetPassword(DEMO.phone, sms.code, "a brand new password")).resolves.toBe("QL-204417");
    storage.clear();
    await expect(api.signIn(DEMO.phone, DEMO.password)).rejects.toMatchObject({ name: "BrixError", status: 401 });
    await expect(api.signIn(DEMO.phone, "a brand new password")).resolves.toBe("QL-204417");
  });

  test("sign out ends the session on the back end; the old token then gets 401", async () => {
    await api.signIn(DEMO.phone, DEMO.password);
    const old = token()!;
    await api.signOut();
    expect(token()).toBeNull();
    await expect(api.fetchAccount()).rejects.toThrow("Sign in first");
    storage.setItem("brix_session_token", old);
    const error = await api.fetchAccount().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(client.BrixError);
    expect(error).toMatchObject({ status: 401, message: "Your session has ended. Sign in again." });
  });

  test("delete the account; signing in again is refused", async () => {
    await api.signIn(DEMO.phone, DEMO.password);
    await api.deleteAccount();
    expect(token()).toBeNull();
    await expect(api.signIn(DEMO.phone, DEMO.password)).rejects.toBeInstanceOf(client.BrixError);
  });
});

describe("failure modes", () => {
  const path = "/api/mobile/account/password-reset";
  test.each([
    ["a refusal with an error text", { kind: "status", status: 429, body: { error: "Slow down" } }, "BrixError", "Slow down", 429],
    ["a refusal with error null", { kind: "error-null", status: 500 }, "BrixError", "BRIX returned 500", 500],
    ["a refusal with an empty error", { kind: "error-empty", status: 500 }, "BrixError", "BRIX returned 500", 500],
    ["a gateway's HTML page", { kind: "html", status: 502 }, "BrixError", "BRIX returned 502", 502],
    ["a 401 with an empty body", { kind: "empty", status: 401 }, "BrixError", "BRIX returned 401", 401],
    ["a dropped connection", { kind: "drop" }, "Error", "Can't reach BRIX at {base}", undefined],
  ])("%s", async (_name, fault, kind, message, status) => {
    await harness.fault({ method: "POST", path, ...fault });
    const error = (await api.requestPasswordReset(DEMO.phone).catch((e: unknown) => e)) as Error & { status?: number };
    expect(error.name).toBe(kind);
    expect(error.message).toBe(message.replace("{base}", harness.info.api));
    expect(error.status).toBe(status);
  });

  test("an empty 200 counts as done; a slow reply still arrives", async () => {
    await harness.fault({ method: "POST", path, kind: "empty", status: 200 });
    await expect(api.requestPasswordReset(DEMO.phone)).resolves.toBeUndefined();
    await harness.fault({ method: "POST", path, kind: "delay", delayMs: 300 });
    await expect(api.requestPasswordReset(DEMO.phone)).resolves.toBeUndefined();
  });

  test("a sign-in reply the client cannot read stores no token", async () => {
    await harness.fault({ method: "POST", path: "/api/mobile/account/sign-in", kind: "empty", status: 200 });
    await expect(api.signIn(DEMO.phone, DEMO.password)).rejects.toThrow("BRIX returned 200");
    expect(token()).toBeNull();
  });

  test("an unreachable host fails with \"Can't reach BRIX at {base}\"", async () => {
    const net = await import("node:net");
    const server = net.createServer();
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
    const port = (server.address() as import("node:net").AddressInfo).port;
    await new Promise((r) => server.close(r));
    vi.stubEnv("QUILLORY_BRIX_ORIGIN", `http://127.0.0.1:${port}`);
    vi.resetModules();
    const offline = await import("../../foundation/brix");
    await expect(offline.callBrix("/api/mobile/pip-status", { method: "GET" })).rejects.toThrow(new Error(`Can't reach BRIX at http://127.0.0.1:${port}`));
    vi.stubEnv("QUILLORY_BRIX_ORIGIN", harness.info.api);
  });
});
