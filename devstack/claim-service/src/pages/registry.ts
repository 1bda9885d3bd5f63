// Lookup of a requested path: fixed paths by name, loop pages (":id" in the path) by pattern.
import type { PageDef } from "./types";

const defs: PageDef[] = [];
export const PAGES = new Map<string, PageDef>();
const TEMPLATES: { pattern: RegExp; page: PageDef }[] = [];

/** Adds a section's pages, in order. */
export function addPages(list: readonly PageDef[]): void {
  for (const d of list) {
    defs.push(d);
    if (d.path.includes(":id")) {
      const pattern = new RegExp(`^${d.path.replace(/[.*+?^${}()|[\]\\]/g, "\\$&").replace(":id", "([^/]+)")}$`);
      TEMPLATES.push({ pattern, page: d });
    } else {
      if (PAGES.has(d.path)) throw new Error(`page defined twice: ${d.path}`);
      PAGES.set(d.path, d);
    }
  }
}

export const ALL_PAGES: readonly PageDef[] = defs;

export function findPage(path: string): { page: PageDef; id?: string } | null {
  const fixed = PAGES.get(path);
  if (fixed) return { page: fixed };
  for (const t of TEMPLATES) {
    const m = t.pattern.exec(path);
    if (m) return { page: t.page, id: m[1] };
  }
  return null;
}
