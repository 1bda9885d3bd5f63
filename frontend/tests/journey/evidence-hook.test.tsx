// The call step's view of the evidence store, over an in-memory IndexedDB with a stand-in picker.
import { act, render } from "@testing-library/react";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keyOf, signInAs } from "../signed-in";

vi.mock("../../foundation/navigation", () => ({ useIsFocused: () => true }));

import type { PickResult } from "../../journey/document-picker";
import type { EvidenceHook } from "../../journey/evidence-hook";

type Modules = { hook: typeof import("../../journey/evidence-hook"); store: typeof import("../../engine/evidence"); dev: typeof import("../../journey/DevScreen") };
let m: Modules;

const contents = new Map<string, Uint8Array>();
let n = 0;
const PNG_START = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
/** A picked file of `size` bytes that starts as its name's kind does (PNG for .png, else PDF), unless `start` says otherwise. */
function asset(name: string, size = 300, mimeType = "application/pdf", start: number[] = name.endsWith(".png") ? PNG_START : [...Buffer.from("%PDF-")]) {
  const uri = `picked:${++n}`;
  const bytes = new Uint8Array(size).fill(1);
  bytes.set(start.slice(0, size));
  contents.set(uri, bytes);
  return { uri, name, mimeType, size };
}

beforeEach(async () => {
  vi.stubGlobal("indexedDB", new IDBFactory());
  vi.stubGlobal("fetch", async (uri: string) => {
    const bytes = contents.get(uri);
    if (!bytes) throw new TypeError("Failed to fetch");
    return new Response(bytes as BodyInit);
  });
  localStorage.clear();
  signInAs();
  vi.resetModules();
  m = { hook: await import("../../journey/evidence-hook"), store: await import("../../engine/evidence"), dev: await import("../../journey/DevScreen") };
});
afterEach(() => vi.unstubAllGlobals());

function mount(picks: PickResult[]) {
  const pick = vi.fn(async () => picks.shift() ?? { canceled: true, assets: [] });
  const seen: EvidenceHook[] = [];
  function Probe() {
    seen.push(m.hook.useEvidence({ pick }));
    return null;
  }
  render(<Probe />);
  return { pick, now: () => seen[seen.length - 1] };
}

const names = (h: EvidenceHook) => h.files.map((f) => f.name);

describe("useEvidence", { timeout: 20_000 }, () => {
  it("reads the stored files and the choice when the screen opens", async () => {
    await m.store.addEvidence(asset("b.pdf"));
    await m.store.addEvidence(asset("a.png", 10, "image/png"));
    localStorage.setItem(keyOf("pip_no_evidence"), "true");
    vi.resetModules();
    m = { hook: await import("../../journey/evidence-hook"), store: await import("../../engine/evidence"), dev: await import("../../journey/DevScreen") };
    const { now } = mount([]);
    await vi.waitFor(() => expect(names(now())).toEqual(["a.png", "b.pdf"]));
    expect(now().noEvidence).toBe(true);
    expect(now().ready).toBe(true);
  });

  // Several files picked at once: every acceptable one is stored, each refused one named with its reason.
  it.each<[string, () => ReturnType<typeof asset>[], string[], string, string]>([
    [
      "refused files among accepted ones",
      () => [asset("one.pdf"), asset("big.pdf", 5242881), asset("notes.txt", 10, "text/plain"), asset("three.pdf")],
      ["one.pdf", "three.pdf"],
      "big.pdf is over 5 MB\nnotes.txt: the form takes PDF, Word, JPEG or PNG",
      "false",
    ],
    ["every file refused", () => [asset("big.pdf", 5242881), asset("notes.txt", 10, "text/plain")], [], "big.pdf is over 5 MB\nnotes.txt: the form takes PDF, Word, JPEG or PNG", "true"],
    ["one name twice", () => [asset("a.pdf"), asset("a.pdf")], ["a (2).pdf", "a.pdf"], "", "false"],
    ["one name composed and decomposed", () => [asset("caf\u00e9.pdf"), asset("cafe\u0301.pdf")], ["caf\u00e9 (2).pdf", "caf\u00e9.pdf"], "", "false"],
    [
      "what the form would refuse: empty, exactly 5 MiB, text named .pdf; a trailing space is trimmed",
      () => [asset("empty.pdf", 0), asset("big.pdf", 5242880), asset("notes.pdf", 20, "application/pdf", [...Buffer.from("plain words")]), asset("letter.pdf ")],
      ["letter.pdf"],
      "empty.pdf is empty\nbig.pdf is over 5 MB\nnotes.pdf: its content isn’t a PDF file, so the form would refuse it",
      "false",
    ],
  ])("picking several files at once: %s", async (_what, picked, stored, error, choice) => {
    const { now } = mount([{ canceled: false, assets: picked() }]);
    await act(async () => undefined);
    act(() => now().toggleNoEvidence());
    await act(() => now().add());
    expect(names(now())).toEqual(stored);
    expect(now().error).toBe(error);
    // The "no evidence" choice is cleared only when a file was stored.
    expect(localStorage.getItem(keyOf("pip_no_evidence"))).toBe(choice);
    expect((await m.store.loadEvidenceForRun()).files.map((f) => f.name).sort()).toEqual([...stored].sort());
  });

  it("adding files clears the \"no evidence\" choice; cancelling the picker changes nothing", async () => {
    const { now, pick } = mount([{ canceled: false, assets: [asset("one.pdf")] }, { canceled: true, assets: [] }]);
    await act(async () => undefined);
    act(() => now().toggleNoEvidence());
    await act(() => now().add());
    expect(names(now())).toEqual(["one.pdf"]);
    expect(now().noEvidence).toBe(false);
    expect(localStorage.getItem(keyOf("pip_no_evidence"))).toBe("false");
    await act(() => now().add());
    expect(pick).toHaveBeenCalledTimes(2);
    expect(names(now())).toEqual(["one.pdf"]);
    expect(now().error).toBe("");
  });

  it("removing a file takes it off the list at once", async () => {
    const { now } = mount([{ canceled: false, assets: [asset("one.pdf"), asset("two.pdf")] }]);
    await act(() => now().add());
    act(() => now().remove(now().files[0]));
    expect(names(now())).toEqual(["two.pdf"]);
    await act(async () => undefined);
    await vi.waitFor(async () => expect((await m.store.loadEvidenceForRun()).files.map((f) => f.name)).toEqual(["two.pdf"]));
  });

  it("takes the \"no evidence\" choice back when it cannot be stored", async () => {
    const { now } = mount([]);
    await act(async () => undefined);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("The quota has been exceeded.");
    });
    await act(async () => now().toggleNoEvidence());
    expect(now().noEvidence).toBe(false);
    expect(now().ready).toBe(false);
    expect(now().error).toBe("The quota has been exceeded.");
  });
});

describe("wiping the device", { timeout: 20_000 }, () => {
  it("removes every file, the choice, the declaration and the ticks", async () => {
    await m.store.addEvidence(asset("one.pdf"));
    await m.store.addEvidence(asset("two.pdf"));
    localStorage.setItem(keyOf("pip_no_evidence"), "true");
    localStorage.setItem(keyOf("pip_declaration"), '{"name":"Ann","signedAt":"2025-03-04T10:00:00.000Z"}');
    localStorage.setItem(keyOf("dwp_prep_ticks"), '{"gp":true}');
    localStorage.setItem("brix_session_token", "tok-1");
    await m.dev.wipeDeviceProgress();
    expect(await m.store.loadEvidenceForRun()).toEqual({ ready: false, files: [] });
    expect(localStorage.getItem(keyOf("pip_no_evidence"))).toBe("false");
    expect(localStorage.getItem(keyOf("pip_declaration"))).toBeNull();
    expect(localStorage.getItem(keyOf("dwp_prep_ticks"))).toBeNull();
    expect(localStorage.getItem("brix_session_token")).toBe("tok-1");
  });

  it("fails, rather than reporting success, when a file cannot be removed", async () => {
    await m.store.addEvidence(asset("one.pdf"));
    const db = indexedDB as IDBFactory;
    const open = db.open.bind(db);
    // Every later connection refuses its write transactions.
    vi.spyOn(db, "open").mockImplementation((...args: Parameters<IDBFactory["open"]>) => {
      const req = open(...args);
      req.addEventListener("success", () => {
        const conn = req.result;
        const tx = conn.transaction.bind(conn);
        conn.transaction = ((names: string | string[], mode?: IDBTransactionMode) => {
          if (mode === "readwrite") throw new DOMException("The disk is full", "QuotaExceededError");
          return tx(names, mode);
        }) as IDBDatabase["transaction"];
      });
      return req;
    });
    await expect(m.dev.wipeDeviceProgress()).rejects.toThrow("The disk is full");
  });
});
