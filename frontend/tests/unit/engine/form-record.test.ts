// What this computer keeps of each claim an account began on the form: per account and form, read back
// whole after a restart, a claim counted as begun from its first run, and removed with the account.
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { claimBegun, forgetFormRecordsOf, keepClaimRecord, openClaimRecord } from "../../../engine/form-record";
import { digest, parseRecord } from "../../../engine/decide/record";
import { ACCOUNT, keyOf, OTHER_ACCOUNT, signInAs } from "../../signed-in";

const FORM = "http://127.0.0.1:4100";
const OTHER_FORM = "https://claim.example";

beforeEach(() => {
  localStorage.clear();
  signInAs(ACCOUNT);
});
afterEach(() => localStorage.clear());

describe("the record of an account's claims", () => {
  test("a first run begins the claim and keeps it at once; what a run adds is read back whole, as after a restart", async () => {
    expect(await claimBegun(ACCOUNT)).toBe(false);
    const record = await openClaimRecord(FORM);
    expect(record).toMatchObject({ files: [], sections: {}, firstPart: null });
    expect(await claimBegun(ACCOUNT)).toBe(true);
    expect(await claimBegun(ACCOUNT, OTHER_FORM)).toBe(false);
    record.files.push({ name: "GP letter.pdf", size: 12, sha256: "ab".repeat(32), state: "sent" });
    record.sections["preparing-food"] = digest(["Corrected"]);
    record.firstPart = { "/registration/personal-details-name": { firstname: "Rowena", surname: "Fairweather" } };
    await keepClaimRecord(FORM, record);
    expect(await openClaimRecord(FORM)).toEqual(record);
  });

  test("each account has its own: another account signed in sees none, and the first's stays through the sign-out", async () => {
    const mine = await openClaimRecord(FORM);
    mine.sections.x = "1";
    await keepClaimRecord(FORM, mine);
    localStorage.removeItem("brix_session_token");
    signInAs(OTHER_ACCOUNT);
    expect((await openClaimRecord(FORM)).sections).toEqual({});
    signInAs(ACCOUNT);
    expect((await openClaimRecord(FORM)).sections).toEqual({ x: "1" });
  });

  test("deleting the account removes its records and leaves another account's", async () => {
    await openClaimRecord(FORM);
    signInAs(OTHER_ACCOUNT);
    await openClaimRecord(FORM);
    await forgetFormRecordsOf(ACCOUNT);
    expect(localStorage.getItem(keyOf("pip_form_record", ACCOUNT))).toBeNull();
    expect(await claimBegun(ACCOUNT)).toBe(false);
    expect(await claimBegun(OTHER_ACCOUNT)).toBe(true);
  });

  test.each([
    ["not JSON", "{"],
    ["a list", "[]"],
    ["a claim without its files", JSON.stringify({ [FORM]: { begun: "2026-01-01T00:00:00.000Z", sections: {} } })],
    ["a file of an unknown state", JSON.stringify({ [FORM]: { begun: "x", files: [{ name: "a.pdf", state: "gone" }], sections: {} } })],
  ])("a stored record that is %s counts as none", async (_what, text) => {
    localStorage.setItem(keyOf("pip_form_record"), text);
    expect((await openClaimRecord(FORM)).files).toEqual([]);
  });

  test("signed out, nothing is read or kept", async () => {
    localStorage.removeItem("brix_session_token");
    await expect(openClaimRecord(FORM)).rejects.toThrow("Sign in first");
  });
});

describe("digests and stored records", () => {
  test("a digest changes with any change of the value, and only then", () => {
    expect(digest({ a: [1, "x"] })).toBe(digest({ a: [1, "x"] }));
    expect(digest({ a: [1, "x"] })).not.toBe(digest({ a: [1, "y"] }));
    expect(digest("x".repeat(5000))).not.toBe(digest("x".repeat(4999) + "y"));
  });

  test("a parsed record keeps only what is one", () => {
    const stored = { begun: "t", files: [{ name: "a.pdf", size: "big", sha256: 5, state: "sending" }], sections: { s: "d", n: 1 }, firstPart: { "/p": { f: "v", g: 2 } } };
    expect(parseRecord(stored)).toEqual({ begun: "t", files: [{ name: "a.pdf", size: null, sha256: null, state: "sending" }], sections: { s: "d" }, firstPart: { "/p": { f: "v" } } });
  });

  test.each([
    ["kept as they were", { completed: 3, total: 17 }, "/health-information/task-list", { progress: { completed: 3, total: 17 }, lastPage: "/health-information/task-list" }],
    ["more done than there are", { completed: 18, total: 17 }, "/x", { lastPage: "/x" }],
    ["counts that are not whole numbers", { completed: "3", total: 1.5 }, 7, {}],
    ["a page that is no path", null, "https://elsewhere.example/", {}],
  ])("the progress and the page last read: %s", (_n, progress, lastPage, expected) => {
    const parsed = parseRecord({ begun: "t", files: [], sections: {}, firstPart: null, progress, lastPage });
    expect(parsed).toEqual({ begun: "t", files: [], sections: {}, firstPart: null, ...expected });
  });
});
