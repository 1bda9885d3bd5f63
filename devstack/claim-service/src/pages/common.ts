// Pieces every section of the form uses: path builders, the yes/no question, the postcode check
// and the summary rows of saved answers.
import { list, text, type Values } from "../claim";
import { postcodeDistrict } from "../rules";
import { PAGES } from "./registry";
import type { Ctx, Field, Item, PageDef, RowAction, SummaryRow } from "./types";

/** The pages of one section, in the order they are added. */
export function pageList(): { pages: PageDef[]; page: (def: PageDef) => void } {
  const pages: PageDef[] = [];
  return { pages, page: (def) => void pages.push(def) };
}

export const HI = "/health-information";
const yesNoItems: Item[] = [
  { value: "yes", text: "Yes" },
  { value: "no", text: "No" },
];
export const yesNo = (name: string, label: string): Field => ({ kind: "radios", name, label, items: yesNoItems });

export const R = (slug: string): string => `/registration/${slug}`;
export const E = (slug: string): string => `/eligibility/${slug}`;

export function online(ctx: Ctx, postcode: string): boolean {
  const district = postcodeDistrict(postcode);
  return district !== null && ctx.config.onlineDistricts.map((d) => d.toUpperCase()).includes(district);
}

/** Display text of a saved answer for a summary row. */
function shown(field: Field, values: Values): string {
  switch (field.kind) {
    case "radios": {
      const v = text(values, field.name);
      return field.items.find((i) => i.value === v)?.text ?? v;
    }
    case "checkboxes":
      return list(values, field.name).map((v) => field.items.find((i) => i.value === v)?.text ?? v).join(", ");
    case "date":
      return ["dd", "mm", "yyyy"].map((p) => text(values, `${field.name}[${p}]`)).join("/");
    case "address":
      return ["address1", "address2", "address3", "address4", "country", "postcode"]
        .map((p) => text(values, `${field.name}[${p}]`))
        .filter((v) => v !== "")
        .join(", ");
    case "file":
      return "";
    default:
      return text(values, field.name);
  }
}

/** A row's "Change" link back to the page that asked; the key is what a screen reader hears after "Change". */
export function changeLink(path: string, key: string): RowAction {
  return { href: path, text: "Change", hidden: key };
}

/** A row's "Remove" link to the page that asks whether to remove the item. */
export function removeLink(path: string, key: string): RowAction {
  return { href: path, text: "Remove", hidden: key };
}

/** Summary rows of the answers saved on the given pages, each with a Change link back to its page. */
export function summaryOf(paths: string[]): (ctx: Ctx) => SummaryRow[] {
  return (ctx) => {
    const rows: SummaryRow[] = [];
    for (const p of paths) {
      const page = PAGES.get(p);
      const values = ctx.claim.answers[p];
      if (!page || !values) continue;
      for (const f of fieldsOf(page, { ...ctx, values, path: p })) {
        rows.push({ key: f.label, value: shown(f, values), actions: [changeLink(p, f.label)] });
      }
    }
    return rows;
  };
}

export function fieldsOf(page: PageDef, ctx: Ctx): Field[] {
  return typeof page.fields === "function" ? page.fields(ctx) : page.fields ?? [];
}
