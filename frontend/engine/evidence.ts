// The claimant's evidence files, kept on this device in IndexedDB until a run uploads them, the
// "no evidence to add" choice, and the review-reminder hooks. Files and choice belong to the account
// that made them: each account has a database and a choice of its own, and another account signed in on
// the same computer sees none of them. The database and the choice kept before records were per account
// ("quillory-evidence", "pip_no_evidence") cannot be told to be any account's and are read by none.
import { requireSessionAccount } from "../foundation/account-api";
import { composedName } from "./decide/answers";
import { PIP_NO_EVIDENCE_KEY, accountKey, deleteItemAsync, getItemAsync, readSessionAccount, setItemAsync } from "../foundation/storage";
import type { EvidenceEntry, EvidenceForRun, EvidenceUpload } from "./types";

export const DB_NAME = "quillory-evidence";

/** The database of one account's files. */
export function evidenceDbName(account: string): string {
  return accountKey(DB_NAME, account);
}
export const DB_VERSION = 1;
export const STORE = "files";

/** Files must be smaller than this many bytes (5 MiB), as the claim form takes them. */
export const MAX_BYTES = 5242880;

/** The media types the claim form takes; the document picker is given the same list. */
export const ACCEPTED_TYPES: readonly string[] = [
  "application/pdf",
  "image/jpeg",
  "image/png",
  "application/msword",
  "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
];

/** The kinds of file the form takes, by the name's extension: the media type and how the content starts. */
const KINDS: ReadonlyMap<string, { kind: string; type: string; start: readonly number[] }> = (() => {
  const pdf = { kind: "PDF", type: "application/pdf", start: [0x25, 0x50, 0x44, 0x46, 0x2d] };
  const jpeg = { kind: "JPEG", type: "image/jpeg", start: [0xff, 0xd8, 0xff] };
  const png = { kind: "PNG", type: "image/png", start: [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a] };
  const doc = { kind: "Word", type: "application/msword", start: [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1] };
  const docx = { kind: "Word", type: ACCEPTED_TYPES[4], start: [0x50, 0x4b, 0x03, 0x04] };
  return new Map(Object.entries({ pdf, jpg: jpeg, jpeg, png, doc, dot: doc, docx }));
})();

/**
 * What the form would say about a file, checked before it is kept: the name (as `composedName` gives it)
 * and the media type its extension stands for, or an error naming the file and the reason. The form
 * refuses an empty file, one of 5 MiB or more, a name without one of its extensions, and content
 * that does not start as that kind of file does.
 */
export function checkPicked(picked: string, bytes: Uint8Array): { name: string; type: string } {
  const name = composedName(picked);
  const dot = name.lastIndexOf(".");
  const kind = dot >= 0 ? KINDS.get(name.slice(dot + 1).toLowerCase()) : undefined;
  if (!kind) throw new Error(`${name}: the form takes PDF, Word, JPEG or PNG`);
  if (bytes.byteLength === 0) throw new Error(`${name} is empty`);
  if (bytes.byteLength >= MAX_BYTES) throw new Error(`${name} is over 5 MB`);
  if (!kind.start.every((b, i) => bytes[i] === b)) throw new Error(`${name}: its content isn’t a ${kind.kind} file, so the form would refuse it`);
  return { name, type: kind.type };
}

/** What the claimant is told when a file cannot be kept for want of space on this computer. */
export function noSpaceText(name: string): string {
  return `There isn’t enough space on this computer to keep ${name}. Free some space (empty the bin, or delete files you no longer need), then add it again. The files already here are kept.`;
}

/**
 * A write the store refused for want of room: the engine's quota, or a disk that is full (which the
 * engine reports as an unknown error while storing the record).
 */
function isNoSpace(failure: unknown): boolean {
  const name = (failure as { name?: unknown } | null)?.name;
  return name === "QuotaExceededError" || name === "UnknownError";
}

/** One record of the store. */
export interface EvidenceFile {
  name: string;
  type: string;
  bytes: Uint8Array;
}

/** A file as the document picker hands it over: its content is read through `uri`. */
export interface PickedFile {
  uri: string;
  name: string;
  mimeType?: string | null;
}

/** The cached list and the account it is of. */
let cached: EvidenceEntry[] = [];
let cachedFor: string | null = null;

function openDb(account: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(evidenceDbName(account), DB_VERSION);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(STORE)) req.result.createObjectStore(STORE, { keyPath: "name" });
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("The evidence store could not be opened"));
  });
}

/** Runs `work` in one transaction on the store and gives the result it settles, once the transaction is committed. */
async function withStore<T>(account: string, mode: IDBTransactionMode, work: (store: IDBObjectStore, settle: (value: T) => void) => void): Promise<T> {
  const db = await openDb(account);
  try {
    return await new Promise<T>((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      let result: T;
      // The transaction's error is set only once it has aborted; before, the failing request has it.
      const fail = (event?: Event) =>
        reject(tx.error ?? ((event?.target as IDBRequest | null)?.error || null) ?? new Error("The evidence store request failed"));
      tx.oncomplete = () => resolve(result);
      tx.onerror = fail;
      tx.onabort = fail;
      try {
        work(tx.objectStore(STORE), (value) => (result = value));
      } catch (e) {
        try {
          tx.abort();
        } catch {
          // already finished
        }
        reject(e);
      }
    });
  } finally {
    db.close();
  }
}

function readAll(account: string): Promise<EvidenceFile[]> {
  return withStore<EvidenceFile[]>(account, "readonly", (store, settle) => {
    const req = store.getAll();
    req.onsuccess = () => settle(req.result as EvidenceFile[]);
  });
}

function entryOf(file: EvidenceFile): EvidenceEntry {
  return { name: file.name, size: file.bytes.byteLength, type: file.type, uri: `evidence:${file.name}` };
}

const byName = (a: EvidenceEntry, b: EvidenceEntry) => a.name.localeCompare(b.name);

async function refresh(account: string): Promise<void> {
  const files = await readAll(account);
  cached = files.map(entryOf).sort(byName);
  cachedFor = account;
}

/**
 * The first free name: the picked name, else "stem (n).ext" with n = 2, 3, … Names are compared in
 * their composed form (NFC), so a name stored in another form still counts as taken.
 */
export function uniqueName(name: string, stored: Iterable<string>): string {
  const taken = new Set(Array.from(stored, (n) => n.normalize("NFC")));
  if (!taken.has(name)) return name;
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const ext = dot > 0 ? name.slice(dot) : "";
  for (let n = 2; ; n++) {
    const candidate = `${stem} (${n})${ext}`;
    if (!taken.has(candidate)) return candidate;
  }
}

async function readPicked(file: PickedFile): Promise<Uint8Array> {
  const res = await fetch(file.uri);
  if (!res.ok) throw new Error(`${file.name} could not be read`);
  return new Uint8Array(await (await res.blob()).arrayBuffer());
}

/** The cached list of the signed-in account's files, sorted by name, as the last refresh left it. */
export function listEvidence(): EvidenceEntry[] {
  return cachedFor !== null && cachedFor === readSessionAccount() ? cached : [];
}

/** A picked file for a browser `File` (the document picker's result on this platform). */
export function pickedFromFile(file: File): PickedFile {
  return { uri: URL.createObjectURL(file), name: file.name, mimeType: file.type || null };
}

/**
 * Stores a picked file under a name no stored file has, then refreshes the cached list. The free name is
 * chosen and the record written in one read-write transaction, so two adds that overlap never pick the
 * same name and neither file replaces the other.
 */
export async function addEvidence(file: PickedFile): Promise<void> {
  const bytes = await readPicked(file);
  const { name, type } = checkPicked(file.name, bytes);
  const account = await requireSessionAccount();
  try {
    await withStore<void>(account, "readwrite", (store) => {
      const keys = store.getAllKeys();
      keys.onsuccess = () => {
        store.put({ name: uniqueName(name, (keys.result as IDBValidKey[]).map(String)), type, bytes } satisfies EvidenceFile);
      };
    });
  } catch (failure) {
    // The transaction is undone as a whole: every file stored before stays as it was.
    throw isNoSpace(failure) ? new Error(noSpaceText(name)) : failure;
  }
  await refresh(account);
}

/**
 * Removes a stored file. The entry leaves the cached list at once; the promise settles when the record is
 * deleted. When the deletion fails the list is read back from the store (so the file shows again) and the
 * promise fails with the error's message, so the screen can say the file is still there.
 */
export function removeEvidence(entry: EvidenceEntry): Promise<void> {
  cached = cached.filter((e) => e.name !== entry.name);
  return requireSessionAccount().then((account) =>
    withStore<void>(account, "readwrite", (store) => {
      store.delete(entry.name);
    }).then(
      () => refresh(account),
      async (e: unknown) => {
        await refresh(account).catch(() => undefined);
        throw new Error(e instanceof Error ? e.message : String(e));
      },
    ),
  );
}

/** Refreshes the cached list, then gives the claimant's "no evidence to add" choice. */
export async function readNoEvidence(): Promise<boolean> {
  const account = await requireSessionAccount();
  await refresh(account);
  return (await getItemAsync(accountKey(PIP_NO_EVIDENCE_KEY, account))) === "true";
}

export async function writeNoEvidence(none: boolean): Promise<void> {
  const account = await requireSessionAccount();
  await setItemAsync(accountKey(PIP_NO_EVIDENCE_KEY, account), none ? "true" : "false");
}

/** Removes what is kept for an account: its files' database and its "no evidence" choice. */
export async function forgetEvidenceOf(account: string): Promise<void> {
  if (cachedFor === account) {
    cached = [];
    cachedFor = null;
  }
  await deleteItemAsync(accountKey(PIP_NO_EVIDENCE_KEY, account));
  await new Promise<void>((resolve, reject) => {
    // Waits for any open connection of the account's to close, as every transaction here closes its own.
    const req = indexedDB.deleteDatabase(evidenceDbName(account));
    req.onsuccess = () => resolve();
    req.onerror = () => reject(req.error ?? new Error("The evidence store could not be removed"));
  });
}

/** Standard Base64 of a byte array, built in slices so a large file does not overflow the argument list. */
export function toBase64(bytes: Uint8Array): string {
  const SLICE = 32768;
  let text = "";
  for (let i = 0; i < bytes.length; i += SLICE) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + SLICE) as unknown as number[]);
  }
  return btoa(text);
}

/** The SHA-256 of a file's content in hexadecimal; null where the platform offers no digest. */
export async function sha256Hex(bytes: Uint8Array): Promise<string | null> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) return null;
  const digest = new Uint8Array(await subtle.digest("SHA-256", bytes as Uint8Array<ArrayBuffer>));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

/**
 * The stored files for a run, in key order, each with its size and SHA-256 (so a file on the form can be
 * told from another of the same name); ready when files are stored or the claimant chose to add none.
 */
export async function loadEvidenceForRun(): Promise<EvidenceForRun> {
  const files = await readAll(await requireSessionAccount());
  if (files.length === 0) return { ready: await readNoEvidence(), files: [] };
  const uploads: EvidenceUpload[] = [];
  for (const f of files) {
    const bytes = new Uint8Array(f.bytes);
    uploads.push({ name: f.name, type: f.type, base64: toBase64(bytes), size: bytes.byteLength, sha256: await sha256Hex(bytes) ?? undefined });
  }
  return { ready: true, files: uploads };
}

export async function scheduleReviewReminders(): Promise<void> {
  console.log("[REMINDERS] form ready on web");
  console.log("[REMINDERS] no local notifications on this platform");
}

export async function cancelReviewReminders(): Promise<void> {
  // No reminders are scheduled on this platform.
}
