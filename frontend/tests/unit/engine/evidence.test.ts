// The evidence store over an in-memory IndexedDB: names, types, the size limit, order, removal,
// the no-evidence flag and what a run is handed.
import { createHash } from "node:crypto";
import { IDBFactory, IDBObjectStore } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { ACCOUNT, keyOf, OTHER_ACCOUNT, signInAs } from "../../signed-in";

type Evidence = typeof import("../../../engine/evidence");
let ev: Evidence;

// How each kind of file the form takes starts.
const STARTS: Record<string, number[]> = {
  pdf: [...Buffer.from("%PDF-")],
  png: [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
  jpg: [0xff, 0xd8, 0xff],
  doc: [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1],
  docx: [0x50, 0x4b, 0x03, 0x04],
};

/** `size` bytes that begin with `start` (as much of it as fits), then `fill`. */
function bytes(start: number[] | string, size = 16, fill = 0x20): Uint8Array {
  const b = new Uint8Array(size).fill(fill);
  b.set([...(typeof start === "string" ? Buffer.from(start) : start)].slice(0, size));
  return b;
}

/** `size` bytes that start as a file of the name's kind does (a PDF for other names), then 7s. */
const contentFor = (name: string, size = 8) => bytes(STARTS[name.trim().split(".").pop()!.toLowerCase()] ?? STARTS.pdf, size, 7);

// Picked files are read through their address; here each address names bytes and a content type.
const contents = new Map<string, { bytes: Uint8Array; type: string }>();
let nextUri = 1;
function pick(name: string, bytes: Uint8Array | number = 8, type = "application/pdf", mimeType: string | null = type) {
  const data = typeof bytes === "number" ? contentFor(name, bytes) : bytes;
  const uri = `picked:${nextUri++}`;
  contents.set(uri, { bytes: data, type });
  return { uri, name, mimeType };
}

beforeEach(async () => {
  vi.stubGlobal("indexedDB", new IDBFactory());
  vi.stubGlobal("fetch", async (uri: string) => {
    const c = contents.get(uri);
    if (!c) throw new TypeError("Failed to fetch");
    return new Response(c.bytes as BodyInit, { headers: { "Content-Type": c.type } });
  });
  localStorage.clear();
  signInAs();
  vi.resetModules();
  ev = await import("../../../engine/evidence");
});

afterEach(() => {
  vi.unstubAllGlobals();
  contents.clear();
});

async function storedNames(): Promise<string[]> {
  return (await ev.loadEvidenceForRun()).files.map((f) => f.name);
}

describe("adding files", () => {
  test.each([
    ["letter.pdf three times", ["letter.pdf", "letter.pdf", "letter.pdf"], ["letter (2).pdf", "letter (3).pdf", "letter.pdf"]],
    ["a name with two dots", ["a.b.pdf", "a.b.pdf"], ["a.b (2).pdf", "a.b.pdf"]],
    ["a free counter is reused", ["x.pdf", "x (2).pdf", "x.pdf"], ["x (2).pdf", "x (3).pdf", "x.pdf"]],
    // One name in composed and decomposed form is one name, kept composed, as an exact repeat is.
    ["café.pdf composed, then decomposed", ["caf\u00e9.pdf", "cafe\u0301.pdf"], ["caf\u00e9 (2).pdf", "caf\u00e9.pdf"]],
    ["café.pdf decomposed, then composed", ["cafe\u0301.pdf", "caf\u00e9.pdf"], ["caf\u00e9 (2).pdf", "caf\u00e9.pdf"]],
    ["a trailing space is trimmed, as the form trims it", ["letter.pdf ", "letter.pdf"], ["letter (2).pdf", "letter.pdf"]],
  ])("%s", async (_what, names, expected) => {
    for (const n of names) await ev.addEvidence(pick(n));
    expect(ev.listEvidence().map((e) => e.name)).toEqual(expected);
  });

  test.each([
    ["a name without a dot", "scan", ["scan"], "scan (2)"],
    ["a name that starts with its only dot", ".profile", [".profile"], ".profile (2)"],
    ["a name stored decomposed before names were composed", "caf\u00e9.pdf", ["cafe\u0301.pdf"], "caf\u00e9 (2).pdf"],
    ["a free name", "new.pdf", ["cafe\u0301.pdf"], "new.pdf"],
  ])("the free name: %s", (_what, name, stored, expected) => {
    expect(ev.uniqueName(name, stored)).toBe(expected);
  });

  const WORD_X = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  // What the form refuses is refused when the file is picked, named with the reason.
  test.each([
    ["a PDF", "letter.pdf", bytes("%PDF-1.7"), { name: "letter.pdf", type: "application/pdf" }],
    ["a PNG, its extension in capitals", "scan.PNG", bytes(STARTS.png), { name: "scan.PNG", type: "image/png" }],
    ["a JPEG as .jpg", "photo.jpg", bytes(STARTS.jpg), { name: "photo.jpg", type: "image/jpeg" }],
    ["a JPEG as .jpeg", "photo.jpeg", bytes(STARTS.jpg), { name: "photo.jpeg", type: "image/jpeg" }],
    ["an old Word document", "report.doc", bytes(STARTS.doc), { name: "report.doc", type: "application/msword" }],
    ["a Word template", "report.dot", bytes(STARTS.doc), { name: "report.dot", type: "application/msword" }],
    ["a Word document", "report.docx", bytes(STARTS.docx), { name: "report.docx", type: WORD_X }],
    ["a trailing space, trimmed, not taken for another type", "letter.pdf ", bytes("%PDF-"), { name: "letter.pdf", type: "application/pdf" }],
    ["a decomposed name, kept composed", "cafe\u0301.pdf", bytes("%PDF-"), { name: "caf\u00e9.pdf", type: "application/pdf" }],
    ["one byte under 5 MiB", "big.pdf", bytes("%PDF-", 5 * 1024 * 1024 - 1), { name: "big.pdf", type: "application/pdf" }],
    ["exactly 5 MiB", "big.pdf", bytes("%PDF-", 5 * 1024 * 1024), "big.pdf is over 5 MB"],
    ["an empty file", "empty.pdf", new Uint8Array(0), "empty.pdf is empty"],
    ["plain text", "notes.txt", bytes("plain words"), "notes.txt: the form takes PDF, Word, JPEG or PNG"],
    ["no extension", "scan", bytes(STARTS.png), "scan: the form takes PDF, Word, JPEG or PNG"],
    ["text bytes named .pdf", "letter.pdf", bytes("plain words"), "letter.pdf: its content isn’t a PDF file, so the form would refuse it"],
    ["a PNG named .jpg", "photo.jpg", bytes(STARTS.png), "photo.jpg: its content isn’t a JPEG file, so the form would refuse it"],
    ["a PDF named .docx", "report.docx", bytes("%PDF-"), "report.docx: its content isn’t a Word file, so the form would refuse it"],
    ["a file shorter than its kind's start", "tiny.png", bytes(STARTS.png.slice(0, 4), 4), "tiny.png: its content isn’t a PNG file, so the form would refuse it"],
    ["an empty file with a trailing space", "empty.pdf ", new Uint8Array(0), "empty.pdf is empty"],
  ])("checking a picked file: %s", (_what, name, content, expected) => {
    if (typeof expected === "string") expect(() => ev.checkPicked(name, content)).toThrow(new Error(expected));
    else expect(ev.checkPicked(name, content)).toEqual(expected);
  });

  test("a refused file stores nothing and earlier files stay; the kept type is the one its content and name show", async () => {
    await ev.addEvidence(pick("kept.docx", 8, "", null));
    await expect(ev.addEvidence(pick("letter.pdf", Buffer.from("plain words")))).rejects.toThrow("letter.pdf: its content isn’t a PDF file, so the form would refuse it");
    await expect(ev.addEvidence(pick("big.pdf", ev.MAX_BYTES))).rejects.toThrow(/^big\.pdf is over 5 MB$/);
    expect(ev.listEvidence()).toEqual([{ name: "kept.docx", size: 8, type: WORD_X, uri: "evidence:kept.docx" }]);
  }, 30_000);

  test.each([
    ["a full disk, which the engine reports as an unknown error", "UnknownError"],
    ["the engine's quota", "QuotaExceededError"],
  ])("a file refused for want of space (%s) is said so with what to do; the files kept before stay", async (_n, errorName) => {
    await ev.addEvidence(pick("kept.pdf"));
    // The write fails as the engine fails it: its request errs once the store has tried, and the
    // transaction is undone.
    const add = IDBObjectStore.prototype.add;
    const put = vi.spyOn(IDBObjectStore.prototype, "put").mockImplementation(function (this: IDBObjectStore, value: unknown) {
      const request = add.call(this, { ...(value as object), name: "kept.pdf" });
      let failed: unknown = null;
      const error = new DOMException("Unable to store record in object store", errorName);
      Object.defineProperty(request, "error", { get: () => (failed ? error : null), set: (e) => (failed = e) });
      return request;
    });
    await expect(ev.addEvidence(pick("scan.pdf"))).rejects.toThrow(ev.noSpaceText("scan.pdf"));
    put.mockRestore();
    expect(await storedNames()).toEqual(["kept.pdf"]);
  });

  test("a file that cannot be read fails with the read's message and stores nothing", async () => {
    await expect(ev.addEvidence({ uri: "picked:gone", name: "gone.pdf", mimeType: "application/pdf" })).rejects.toThrow("Failed to fetch");
    expect(await storedNames()).toEqual([]);
  });

  test("two overlapping adds of one name keep both files with their own contents", async () => {
    const letter = (n: string) => Buffer.from(`%PDF-${n}`);
    await ev.addEvidence(pick("letter.pdf", letter("1")));
    await Promise.all([ev.addEvidence(pick("letter.pdf", letter("2"))), ev.addEvidence(pick("letter.pdf", letter("3")))]);
    const run = await ev.loadEvidenceForRun();
    expect(run.files.map((f) => f.name)).toEqual(["letter (2).pdf", "letter (3).pdf", "letter.pdf"]);
    expect(run.files.map((f) => Buffer.from(f.base64, "base64").toString()).sort()).toEqual(["%PDF-1", "%PDF-2", "%PDF-3"]);
  });
});

describe("listing and removing", () => {
  test("the list is empty before any refresh even when files are stored", async () => {
    await ev.addEvidence(pick("a.pdf"));
    vi.resetModules();
    const fresh: Evidence = await import("../../../engine/evidence");
    expect(fresh.listEvidence()).toEqual([]);
    await fresh.readNoEvidence();
    expect(fresh.listEvidence().map((e) => e.name)).toEqual(["a.pdf"]);
  });

  test("the list sorts by locale, a run gets key order", async () => {
    for (const n of ["B.pdf", "a.pdf", "c.pdf"]) await ev.addEvidence(pick(n));
    expect(ev.listEvidence().map((e) => e.name)).toEqual(["a.pdf", "B.pdf", "c.pdf"]);
    expect(await storedNames()).toEqual(["B.pdf", "a.pdf", "c.pdf"]);
  });

  test("a removal leaves the list at once and the store when its promise settles", async () => {
    for (const n of ["a.pdf", "b.pdf"]) await ev.addEvidence(pick(n));
    const [a] = ev.listEvidence();
    const removal = ev.removeEvidence(a);
    expect(ev.listEvidence().map((e) => e.name)).toEqual(["b.pdf"]);
    await removal;
    expect(await storedNames()).toEqual(["b.pdf"]);
  });

  test("a failed removal fails with its message and the file shows again, so it is never uploaded unseen", async () => {
    await ev.addEvidence(pick("a.pdf"));
    const [a] = ev.listEvidence();
    const realOpen = indexedDB.open.bind(indexedDB);
    let opens = 0;
    vi.spyOn(indexedDB, "open").mockImplementation((name: string, version?: number) => {
      if (opens++ === 0) throw new Error("disk is full");
      return realOpen(name, version);
    });
    const removal = ev.removeEvidence(a);
    expect(ev.listEvidence()).toEqual([]);
    await expect(removal).rejects.toThrow("disk is full");
    expect(ev.listEvidence().map((e) => e.name)).toEqual(["a.pdf"]);
    expect(await storedNames()).toEqual(["a.pdf"]);
  });
});

// A run gets each file with its size and SHA-256, so a file on the form can be told from another of its name.
const A_PDF = {
  name: "a.pdf",
  type: "application/pdf",
  base64: "JVBERi0HBwc=",
  size: 8,
  sha256: createHash("sha256").update(Buffer.from("JVBERi0HBwc=", "base64")).digest("hex"),
};

describe("the no-evidence flag and the run's evidence", () => {
  test.each([
    ["no files, flag true", [], "true", { ready: true, files: [] }],
    ["no files, flag false", [], "false", { ready: false, files: [] }],
    ["no files, no flag", [], null, { ready: false, files: [] }],
    ["files, flag true", ["a.pdf"], "true", { ready: true, files: [A_PDF] }],
    ["files, no flag", ["a.pdf"], null, { ready: true, files: [A_PDF] }],
  ])("%s", async (_what, names, flag, expected) => {
    for (const n of names) await ev.addEvidence(pick(n));
    if (flag !== null) localStorage.setItem(keyOf("pip_no_evidence"), flag);
    expect(await ev.loadEvidenceForRun()).toEqual(expected);
  });

  test("the flag is written as text and read back", async () => {
    await ev.writeNoEvidence(true);
    expect(localStorage.getItem(keyOf("pip_no_evidence"))).toBe("true");
    expect(await ev.readNoEvidence()).toBe(true);
    await ev.writeNoEvidence(false);
    expect(await ev.readNoEvidence()).toBe(false);
  });

  test("a file of several Base64 slices and a remainder is encoded whole and byte for byte", async () => {
    const bytes = new Uint8Array(3 * 32768 + 7);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7919) & 255;
    bytes.set(STARTS.png);
    await ev.addEvidence(pick("scan.png", bytes, "image/png"));
    const [file] = (await ev.loadEvidenceForRun()).files;
    expect(file.base64).toBe(Buffer.from(bytes).toString("base64"));
  });
});

describe("records kept per account", () => {
  async function fillAccount(): Promise<void> {
    await ev.addEvidence(pick("mine.pdf"));
    await ev.writeNoEvidence(true);
  }

  test("another account sees no file and no choice of the first; the first, signed in again, keeps both", async () => {
    await fillAccount();
    localStorage.removeItem("brix_session_token");
    signInAs(OTHER_ACCOUNT);
    expect(ev.listEvidence()).toEqual([]);
    expect(await ev.readNoEvidence()).toBe(false);
    expect(await ev.loadEvidenceForRun()).toEqual({ ready: false, files: [] });
    await ev.addEvidence(pick("theirs.pdf"));
    signInAs(ACCOUNT);
    expect(ev.listEvidence()).toEqual([]);
    expect(await ev.readNoEvidence()).toBe(true);
    expect(ev.listEvidence().map((e) => e.name)).toEqual(["mine.pdf"]);
    expect((await ev.loadEvidenceForRun()).files.map((f) => f.name)).toEqual(["mine.pdf"]);
  });

  test("records from before they were kept per account are handed to no account", async () => {
    localStorage.setItem("pip_no_evidence", "true");
    await new Promise<void>((resolve, reject) => {
      const req = indexedDB.open("quillory-evidence", 1);
      req.onupgradeneeded = () => req.result.createObjectStore("files", { keyPath: "name" });
      req.onsuccess = () => {
        const tx = req.result.transaction("files", "readwrite");
        tx.objectStore("files").put({ name: "left.pdf", type: "application/pdf", bytes: new Uint8Array([1]) });
        tx.oncomplete = () => (req.result.close(), resolve());
        tx.onerror = () => reject(tx.error);
      };
      req.onerror = () => reject(req.error);
    });
    expect(await ev.readNoEvidence()).toBe(false);
    expect(ev.listEvidence()).toEqual([]);
    expect(await ev.loadEvidenceForRun()).toEqual({ ready: false, files: [] });
  });

  test("signed out, nothing is read or stored", async () => {
    localStorage.removeItem("brix_session_token");
    await expect(ev.loadEvidenceForRun()).rejects.toThrow("Sign in first");
    await expect(ev.addEvidence(pick("a.pdf"))).rejects.toThrow("Sign in first");
    await expect(ev.writeNoEvidence(true)).rejects.toThrow("Sign in first");
    expect(ev.listEvidence()).toEqual([]);
  });
});

test("scheduling the reminders writes its two lines each time; cancelling writes nothing", async () => {
  const log = vi.spyOn(console, "log").mockImplementation(() => undefined);
  await ev.scheduleReviewReminders();
  await ev.scheduleReviewReminders();
  await ev.cancelReviewReminders();
  const line = ["[REMINDERS] form ready on web", "[REMINDERS] no local notifications on this platform"];
  expect(log.mock.calls.map((c) => c.join(" "))).toEqual([...line, ...line]);
});
