// The app's evidence database as a test reaches it in the page: records put or removed directly, as
// they would stand after the claimant's own additions and removals.
import type { Page } from "playwright-core";

export interface StoredEvidence {
  name: string;
  type: string;
  bytes: Uint8Array;
}

/** Puts and removes records of the evidence database `db` (created as the app creates it when absent). */
export async function changeStoredEvidence(page: Page, db: string, change: { add?: StoredEvidence[]; remove?: string[] }): Promise<void> {
  const add = (change.add ?? []).map((f) => ({ name: f.name, type: f.type, bytes: [...f.bytes] }));
  await page.evaluate(
    ({ db, add, remove }) =>
      new Promise<void>((resolve, reject) => {
        const req = indexedDB.open(db, 1);
        req.onupgradeneeded = () => req.result.createObjectStore("files", { keyPath: "name" });
        req.onsuccess = () => {
          const tx = req.result.transaction("files", "readwrite");
          for (const name of remove) tx.objectStore("files").delete(name);
          for (const f of add) tx.objectStore("files").put({ name: f.name, type: f.type, bytes: new Uint8Array(f.bytes) });
          tx.oncomplete = () => {
            req.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
        req.onerror = () => reject(req.error);
      }),
    { db, add, remove: change.remove ?? [] },
  );
}
