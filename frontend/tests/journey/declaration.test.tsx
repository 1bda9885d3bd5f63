import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { longDate } from "../../journey/dates";
import { DECLARATION_KEY as BARE_KEY, parseDeclaration, useDeclaration, type Declaration } from "../../journey/declaration";
import { keyOf, OTHER_ACCOUNT, signInAs } from "../signed-in";

const DECLARATION_KEY = keyOf(BARE_KEY);

beforeEach(() => {
  localStorage.clear();
  signInAs();
});
afterEach(() => vi.useRealTimers());

describe("longDate", { timeout: 20_000 }, () => {
  it.each<[string | null | undefined, string]>([
    ["2025-03-04T10:00:00.000Z", "4 March 2025"],
    ["2024-12-25", "25 December 2024"],
    ["2026-01-09T23:30:00", "9 January 2026"],
    [null, "—"],
    [undefined, "—"],
    ["", "—"],
    ["not a date", "—"],
    ["2025-13-45", "—"],
  ])("%j gives %s", (value, expected) => {
    expect(longDate(value)).toBe(expected);
  });
});

describe("parseDeclaration", { timeout: 20_000 }, () => {
  it.each<[string, string | null, Declaration | null]>([
    ["a whole record", '{"name":"Ann Lee","signedAt":"2025-03-04T10:00:00.000Z"}', { name: "Ann Lee", signedAt: "2025-03-04T10:00:00.000Z" }],
    ["nothing stored", null, null],
    ["an empty text", "", null],
    ["text that is not JSON", "{name: Ann", null],
    ["a number", "42", null],
    ["null", "null", null],
    ["a list", '["Ann Lee"]', null],
    ["an empty record", "{}", null],
    ["a name that is not a text", '{"name":7,"signedAt":"2025-03-04T10:00:00.000Z"}', null],
    ["a blank name", '{"name":"  ","signedAt":"2025-03-04T10:00:00.000Z"}', null],
    ["no moment of signing", '{"name":"Ann Lee"}', null],
  ])("%s", (_what, stored, expected) => {
    expect(parseDeclaration(stored)).toEqual(expected);
  });
});

type Hook = ReturnType<typeof useDeclaration>;

function mount() {
  const seen: Hook[] = [];
  function Probe() {
    seen.push(useDeclaration());
    return null;
  }
  const view = render(<Probe />);
  return { seen, latest: () => seen[seen.length - 1], view };
}

describe("useDeclaration", { timeout: 20_000 }, () => {
  it("reads the stored record once when the screen opens", async () => {
    localStorage.setItem(DECLARATION_KEY, '{"name":"Ann Lee","signedAt":"2025-03-04T10:00:00.000Z"}');
    const { latest } = mount();
    expect(latest().declaration).toBeNull();
    await vi.waitFor(() => expect(latest().declaration).toEqual({ name: "Ann Lee", signedAt: "2025-03-04T10:00:00.000Z" }));
  });

  it("reads a stored value that is not a declaration as none", async () => {
    localStorage.setItem(DECLARATION_KEY, "{}");
    const getItem = vi.spyOn(Storage.prototype, "getItem");
    const { latest } = mount();
    await vi.waitFor(() => expect(getItem).toHaveBeenCalledWith(DECLARATION_KEY));
    await act(async () => undefined);
    expect(latest().declaration).toBeNull();
  });

  it("signs with the trimmed name and the time in UTC, replacing an earlier record", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const { latest } = mount();
    vi.setSystemTime(new Date("2025-03-04T10:00:00.123Z"));
    await act(() => latest().sign("  Ann  Marie Lee "));
    vi.setSystemTime(new Date("2025-03-05T08:15:00.000Z"));
    await act(() => latest().sign("Bo Chen"));
    const stored = localStorage.getItem(DECLARATION_KEY);
    expect(stored).toBe('{"name":"Bo Chen","signedAt":"2025-03-05T08:15:00.000Z"}');
    expect(latest().declaration).toEqual({ name: "Bo Chen", signedAt: "2025-03-05T08:15:00.000Z" });
  });

  it("keeps blanks inside the name and ends the time in Z", async () => {
    const { latest } = mount();
    await act(() => latest().sign(" Ann  Marie Lee\t"));
    const stored = JSON.parse(localStorage.getItem(DECLARATION_KEY)!);
    expect(Object.keys(stored)).toEqual(["name", "signedAt"]);
    expect(stored.name).toBe("Ann  Marie Lee");
    expect(stored.signedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  it("rejects when the record cannot be written and keeps what was shown", async () => {
    const { latest } = mount();
    await act(async () => undefined);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("The quota has been exceeded.");
    });
    await expect(act(() => latest().sign("Ann Lee"))).rejects.toThrow("The quota has been exceeded.");
    expect(latest().declaration).toBeNull();
  });
});

describe("the declaration belongs to the account that signed it", { timeout: 20_000 }, () => {
  it("another account reads none, the signer signed in again reads theirs, and one from before records were per account is nobody's", async () => {
    localStorage.setItem(BARE_KEY, '{"name":"Somebody Earlier","signedAt":"2025-03-01T10:00:00.000Z"}');
    const first = mount();
    await act(async () => undefined);
    expect(first.latest().declaration).toBeNull();
    await act(() => first.latest().sign("Ann Lee"));
    first.view.unmount();

    signInAs(OTHER_ACCOUNT);
    const other = mount();
    await act(async () => undefined);
    expect(other.latest().declaration).toBeNull();
    other.view.unmount();

    signInAs();
    const again = mount();
    await vi.waitFor(() => expect(again.latest().declaration?.name).toBe("Ann Lee"));
  });
});
