import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, it, vi } from "vitest";

const router = { push: vi.fn(), replace: vi.fn(), back: vi.fn(), canGoBack: () => false };
const session = { signedIn: true as boolean | null, setSignedIn: vi.fn() };

vi.mock("../../foundation/navigation", () => ({ useRouter: () => router }));
vi.mock("../../foundation/session", async () => {
  const react = await import("react");
  return {
    useSession: () => {
      const [signedIn, set] = react.useState(session.signedIn);
      session.setSignedIn.mockImplementation((v: boolean) => set(v));
      return { signedIn, setSignedIn: session.setSignedIn };
    },
  };
});
vi.mock("../../foundation/account-api", () => ({
  confirmPhone: vi.fn(),
  createAccount: vi.fn(),
  deleteAccount: vi.fn(),
  fetchAccount: vi.fn(),
  requestPasswordReset: vi.fn(),
  requireSessionAccount: vi.fn(),
  resetPassword: vi.fn(),
  signIn: vi.fn(),
  signOut: vi.fn(),
  updateAccount: vi.fn(),
}));

import * as api from "../../foundation/account-api";
import ManageAccountScreen from "../../account/AccountScreen";

const account = {
  firstName: "Ada",
  lastName: "Byron",
  phone: "07700900111",
  address: { line1: "1 Lane", line2: "", city: "Leeds", county: "", postcode: "LS6 1AA-TOO-LONG" },
  leadRef: null,
  role: "claimant",
  pipForm: { origin: "http://sandbox" },
};

const press = (name: string) => act(async () => fireEvent.click(screen.getByRole("button", { name })));
// The live regions stay on the page while empty; only those with text are shown.
const alerts = () => screen.queryAllByRole("alert").map((n) => n.textContent).filter(Boolean);
const deferred = <T,>() => {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
};

beforeEach(() => {
  vi.resetAllMocks();
  localStorage.clear();
  vi.stubGlobal("indexedDB", new IDBFactory());
  session.signedIn = true;
});

async function openSignedIn(changes: Partial<typeof account> = {}) {
  localStorage.setItem("brix_session_token", "tok");
  vi.mocked(api.fetchAccount).mockResolvedValue({ ...structuredClone(account), ...changes });
  render(<ManageAccountScreen />);
  await screen.findByRole("heading", { name: "Your account" });
  await screen.findByText("Edit my details");
}

describe("signed-in account", () => {
  it("saves the address unchanged when it is hidden, even with a stored postcode too long to pass", async () => {
    await openSignedIn();
    expect(screen.queryByText("Address")).toBeNull();
    expect(screen.getByText(/couldn't match it to your claim/)).toBeTruthy();
    vi.mocked(api.updateAccount).mockResolvedValue({ ...account, firstName: "Adah" });
    await press("Edit my details");
    fireEvent.change(screen.getByLabelText("First name"), { target: { value: "Adah" } });
    await press("Save");
    expect(api.updateAccount).toHaveBeenCalledWith({ firstName: "Adah", lastName: "Byron", address: account.address });
    expect(screen.getByText("Your details are saved.")).toBeTruthy();
    expect(screen.getByText("Edit my details")).toBeTruthy();
  });

  it.each([
    ["Ada", "", "Ada "],
    ["", "", "Not given"],
    [" ", "  ", "Not given"],
  ])("shows the name %j %j as %j", async (firstName, lastName, shown) => {
    await openSignedIn({ firstName, lastName });
    const value = screen.getByText("Name").nextElementSibling!;
    expect(value.textContent).toBe(shown);
  });

  it.each([
    ["", false],
    ["QL-7", true],
  ])("with the claim reference %j shows the address: %s", async (leadRef, shown) => {
    await openSignedIn({ leadRef: leadRef as unknown as null });
    expect(screen.queryByText("Address") !== null).toBe(shown);
  });

  it("keeps the token-less half state after a failed sign-out, and completes on a second press", async () => {
    await openSignedIn();
    vi.mocked(api.signOut).mockRejectedValueOnce(new Error("Can't reach BRIX at http://brix.test"));
    await press("Sign out");
    expect(alerts()).toEqual(["Can't reach BRIX at http://brix.test"]);
    expect(session.setSignedIn).not.toHaveBeenCalledWith(false);
    vi.mocked(api.signOut).mockResolvedValueOnce(undefined);
    await press("Sign out");
    expect(session.setSignedIn).toHaveBeenLastCalledWith(false);
    expect(screen.getByText("You are signed out.")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Welcome back." })).toBeTruthy();
  });

  // What this computer keeps for the signed-in account and for another one, by key.
  const OTHER = "07700900222";
  const records = (phone: string) => [`pip_no_evidence:${phone}`, `pip_declaration:${phone}`, `dwp_prep_ticks:${phone}`, `pip_form_record:${phone}`];
  const storedEvidence = async (phone: string) => {
    const { evidenceDbName } = await import("../../engine/evidence");
    return (await indexedDB.databases()).some((d) => d.name === evidenceDbName(phone));
  };
  const keepRecords = async () => {
    const { evidenceDbName } = await import("../../engine/evidence");
    for (const phone of [account.phone, OTHER]) {
      for (const key of records(phone)) localStorage.setItem(key, "kept");
      await new Promise((done) => {
        const req = indexedDB.open(evidenceDbName(phone), 1);
        req.onsuccess = () => done(req.result.close());
      });
    }
  };
  const confirmDeletion = async () => {
    await press("Delete my account");
    const confirm = screen.getAllByRole("button", { name: "Delete my account" }).at(-1)!;
    await act(async () => fireEvent.click(confirm));
  };

  it("keeps the confirmation open, and the account's records, when deleting fails", async () => {
    await openSignedIn();
    await keepRecords();
    vi.mocked(api.requireSessionAccount).mockResolvedValue(account.phone);
    vi.mocked(api.deleteAccount).mockRejectedValueOnce(new Error("BRIX returned 500"));
    await confirmDeletion();
    expect(alerts()).toEqual(["BRIX returned 500"]);
    expect(screen.getByRole("heading", { name: "Delete your account?" })).toBeTruthy();
    for (const key of records(account.phone)) expect(localStorage.getItem(key), key).toBe("kept");
    expect(await storedEvidence(account.phone)).toBe(true);
  });

  it("a deleted account's records on this computer are gone, and another account's stay", async () => {
    await openSignedIn();
    await keepRecords();
    vi.mocked(api.requireSessionAccount).mockResolvedValue(account.phone);
    vi.mocked(api.deleteAccount).mockResolvedValue();
    await confirmDeletion();
    expect(await screen.findByText("Your account has been deleted.")).toBeTruthy();
    for (const key of records(account.phone)) expect(localStorage.getItem(key), key).toBeNull();
    for (const key of records(OTHER)) expect(localStorage.getItem(key), key).toBe("kept");
    expect(await storedEvidence(account.phone)).toBe(false);
    expect(await storedEvidence(OTHER)).toBe(true);
  });
});

describe("live regions are on the page before their text arrives", () => {
  it("the problem line is the same alert before and after a failure, and empties again", async () => {
    render(<ManageAccountScreen />);
    await screen.findByRole("heading", { name: "Welcome back." });
    const line = screen.getAllByRole("alert").find((n) => n.tagName === "P")!;
    expect(line.textContent).toBe("");
    vi.mocked(api.signIn).mockRejectedValueOnce(new Error("That mobile number or password isn’t right."));
    fireEvent.change(screen.getByLabelText("Mobile number"), { target: { value: "07700900417" } });
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "wrong-password" } });
    await press("Sign in");
    expect(line.isConnected).toBe(true);
    expect(line.textContent).toBe("That mobile number or password isn’t right.");
    await press("Forgot your password?");
    expect(line.isConnected && line.textContent).toBe("");
  });

  it("the delete box opens inside a polite live region that was already there", async () => {
    await openSignedIn();
    const region = screen.getByRole("button", { name: "Delete my account" }).closest('[aria-live="polite"]')!;
    expect(region).not.toBeNull();
    await press("Delete my account");
    expect(region.isConnected).toBe(true);
    expect(region.contains(screen.getByRole("heading", { name: "Delete your account?" }))).toBe(true);
  });
});

describe("after a new session", () => {
  it.each([
    [null, "/tour"],
    ["yes", "/"],
  ])("with tour_seen %j goes to %s once the session flag is up", async (flag, path) => {
    session.signedIn = false;
    if (flag) localStorage.setItem("tour_seen", flag);
    vi.mocked(api.signIn).mockResolvedValue("QL-1");
    render(<ManageAccountScreen />);
    await screen.findByRole("heading", { name: "Welcome back." });
    fireEvent.change(screen.getByLabelText("Mobile number"), { target: { value: " 07700900111 " } });
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "pw" } });
    await press("Sign in");
    expect(api.signIn).toHaveBeenCalledWith(" 07700900111 ", "pw");
    expect(session.setSignedIn).toHaveBeenCalledWith(true);
    expect(router.replace).toHaveBeenCalledWith(path);
  });

  it("drops a sign-in that completes after the screen was left", async () => {
    session.signedIn = false;
    const reply = deferred<string | null>();
    vi.mocked(api.signIn).mockReturnValue(reply.promise);
    render(<ManageAccountScreen />);
    await screen.findByRole("heading", { name: "Welcome back." });
    fireEvent.change(screen.getByLabelText("Mobile number"), { target: { value: "07700900111" } });
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "pw" } });
    await press("Sign in");
    cleanup();
    await act(async () => reply.resolve("QL-1"));
    expect(session.setSignedIn).not.toHaveBeenCalled();
    expect(router.replace).not.toHaveBeenCalled();
  });

  it("brings back every field on Change details, then confirms with the account id", async () => {
    session.signedIn = false;
    vi.mocked(api.createAccount).mockResolvedValue("acc-9");
    vi.mocked(api.confirmPhone).mockResolvedValue(null);
    render(<ManageAccountScreen />);
    await screen.findByRole("heading", { name: "Welcome back." });
    await press("Create an account instead");
    const entries: Record<string, string> = {
      "First name": "Ada",
      Surname: "Byron",
      "Email (optional)": "",
      "Mobile number": "07700 900111",
      Password: "abcdefgh",
      "Confirm password": "abcdefgh",
    };
    for (const [label, value] of Object.entries(entries)) fireEvent.change(screen.getByLabelText(label), { target: { value } });
    await press("Create account");
    expect(screen.getByText("We've texted a 6-digit code to 07700 900111.")).toBeTruthy();
    await press("Change details");
    for (const [label, value] of Object.entries(entries)) expect((screen.getByLabelText(label) as HTMLInputElement).value).toBe(value);
    await press("Create account");
    fireEvent.change(screen.getByLabelText("Code"), { target: { value: "1234567" } });
    expect((screen.getByLabelText("Code") as HTMLInputElement).value).toBe("123456");
    await press("Verify");
    expect(api.confirmPhone).toHaveBeenCalledWith("acc-9", "123456");
    expect(router.replace).toHaveBeenCalledWith("/tour");
  });
});
