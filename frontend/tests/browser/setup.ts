import { inject } from "vitest";
import { Harness } from "./harness";

/** The harness of this run, for a browser test file. */
export function useHarness(): Harness {
  return new Harness(inject("harness"));
}

/** A small local storage for code that reads the device's; node has none. */
export class MemoryStorage {
  private items = new Map<string, string>();
  getItem(k: string) {
    return this.items.has(k) ? this.items.get(k)! : null;
  }
  setItem(k: string, v: string) {
    this.items.set(k, String(v));
  }
  removeItem(k: string) {
    this.items.delete(k);
  }
  clear() {
    this.items.clear();
  }
}
