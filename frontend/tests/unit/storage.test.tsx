import { act, render, renderHook, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { SessionProvider, useSession } from "../../foundation/session";
import {
  clearSessionToken,
  deleteItemAsync,
  getItemAsync,
  markTourSeen,
  readSessionToken,
  requireSessionToken,
  saveSessionToken,
  setItemAsync,
  tourSeen,
} from "../../foundation/storage";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("key-value store", () => {
  test("writes are visible to a read started before the write was awaited", async () => {
    void setItemAsync("pip_no_evidence", "true");
    await expect(getItemAsync("pip_no_evidence")).resolves.toBe("true");
    void deleteItemAsync("pip_no_evidence");
    await expect(getItemAsync("pip_no_evidence")).resolves.toBeNull();
    await expect(deleteItemAsync("never-set")).resolves.toBeUndefined();
  });

  test("a storage failure rejects with the platform's error and keeps nothing in memory", async () => {
    const quota = new DOMException("full", "QuotaExceededError");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw quota;
    });
    await expect(setItemAsync("dwp_prep_ticks", "[]")).rejects.toBe(quota);
    vi.mocked(Storage.prototype.setItem).mockRestore();
    await expect(getItemAsync("dwp_prep_ticks")).resolves.toBeNull();
  });
});

describe("session token and tour flag", () => {
  test("the token lives under brix_session_token and clearing keeps the other keys", async () => {
    localStorage.setItem("tour_seen", "yes");
    localStorage.setItem("pip_declaration", "{}");
    await saveSessionToken("tok");
    expect(localStorage.getItem("brix_session_token")).toBe("tok");
    await expect(readSessionToken()).resolves.toBe("tok");
    await expect(requireSessionToken()).resolves.toBe("tok");
    await clearSessionToken();
    await expect(readSessionToken()).resolves.toBeNull();
    expect(localStorage.getItem("tour_seen")).toBe("yes");
    expect(localStorage.getItem("pip_declaration")).toBe("{}");
  });

  test.each([
    ["no token", null],
    ["an empty token", ""],
  ])("requireSessionToken with %s fails with \"Sign in first\"", async (_name, stored) => {
    if (stored !== null) localStorage.setItem("brix_session_token", stored);
    await expect(requireSessionToken()).rejects.toThrow(new Error("Sign in first"));
  });

  test.each([
    ["yes", true],
    ["Yes", false],
    ["true", false],
    ["", false],
    [null, false],
  ])("tourSeen for %j is %s", async (stored, expected) => {
    if (stored !== null) localStorage.setItem("tour_seen", stored);
    await expect(tourSeen()).resolves.toBe(expected);
  });

  test("markTourSeen stores yes", async () => {
    await markTourSeen();
    expect(localStorage.getItem("tour_seen")).toBe("yes");
  });
});

describe("session state", () => {
  function Probe() {
    const { signedIn, setSignedIn } = useSession();
    return (
      <button type="button" onClick={() => setSignedIn(!signedIn)}>
        {String(signedIn)}
      </button>
    );
  }

  test.each([
    ["a stored token", "tok", "true"],
    ["no token", null, "false"],
    ["an empty token (counted as none)", "", "false"],
  ])("with %s signedIn leaves null for the stored answer", async (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem("brix_session_token", stored);
    let first: string | null = null;
    function First() {
      const { signedIn } = useSession();
      first ??= String(signedIn);
      return null;
    }
    render(
      <SessionProvider>
        <First />
        <Probe />
      </SessionProvider>,
    );
    expect(first).toBe("null");
    await screen.findByText(expected);
  });

  test("a failed read counts as signed out; later changes come only from setSignedIn", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    render(
      <SessionProvider>
        <Probe />
      </SessionProvider>,
    );
    const button = await screen.findByText("false");
    vi.mocked(Storage.prototype.getItem).mockRestore();
    localStorage.setItem("brix_session_token", "tok");
    await new Promise((r) => setTimeout(r, 10));
    expect(button.textContent).toBe("false");
    act(() => button.click());
    expect(button.textContent).toBe("true");
  });

  test("a provider unmounted before the read ends drops the result", async () => {
    const errors = vi.spyOn(console, "error");
    const { unmount } = render(
      <SessionProvider>
        <Probe />
      </SessionProvider>,
    );
    unmount();
    await waitFor(() => expect(errors).not.toHaveBeenCalled());
  });

  test("useSession outside a provider fails with its message", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => renderHook(() => useSession())).toThrow("SessionProvider is missing above this screen");
  });
});
