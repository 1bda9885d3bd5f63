// The checks every field of a page makes.
import { list, text, type Values } from "../claim";
import { checkRule, readDate, startOfDay, TEXTAREA_LIMIT, yearsBetween } from "../rules";
import { COUNTRIES } from "./lists";
import type { Ctx, Errors, Field } from "./types";

/** The eligibility, registration and health-information checks every field of a page makes. */
export function validateFields(fields: Field[], values: Values, ctx: Ctx): Errors {
  const errors: Errors = {};
  for (const f of fields) {
    switch (f.kind) {
      case "radios": {
        const v = text(values, f.name);
        if (!f.items.some((i) => i.value === v) && !(f.optional && v === "")) errors[f.name] = "Select an answer";
        break;
      }
      case "checkboxes": {
        const vs = list(values, f.name);
        if (vs.some((v) => !f.items.some((i) => i.value === v))) errors[f.name] = "Select from the list";
        else if (vs.length === 0 && !f.optional) errors[f.name] = "Select all that apply, or select none of these";
        else if (vs.includes("none") && vs.length > 1) errors[f.name] = "Select none of these on its own";
        break;
      }
      case "text": {
        const v = text(values, f.name).trim();
        if (v === "") {
          if (!f.optional) errors[f.name] = f.label.endsWith("?") ? "Enter your answer" : `Enter ${f.label.toLowerCase()}`;
        } else if ([...v].length > TEXT_LIMIT) {
          errors[f.name] = `${f.label} must be ${TEXT_LIMIT} characters or fewer`;
        } else if (f.rule) {
          const e = checkRule(f.rule, v);
          if (e) errors[f.name] = e;
        }
        break;
      }
      case "textarea": {
        const v = text(values, f.name);
        if (v.trim() === "") {
          if (!f.optional) errors[f.name] = "Enter your answer";
        } else if (textareaLengthOf(v) > TEXTAREA_LIMIT) {
          errors[f.name] = `Your answer must be ${TEXTAREA_LIMIT} characters or fewer`;
        }
        break;
      }
      case "date": {
        const parts = { dd: text(values, `${f.name}[dd]`), mm: text(values, `${f.name}[mm]`), yyyy: text(values, `${f.name}[yyyy]`) };
        const d = readDate(parts, f.what);
        const today = startOfDay(ctx.now);
        if ("error" in d) errors[f.name] = d.error;
        else if (f.notFuture && d.date.getTime() > today.getTime()) errors[f.name] = `${f.what.charAt(0).toUpperCase()}${f.what.slice(1)} must be today or in the past`;
        else if (f.minAge !== undefined && yearsBetween(d.date, today) < f.minAge) errors[f.name] = "You must be 16 or over";
        break;
      }
      case "address": {
        const line = (part: string, label: string, optional: boolean): void => {
          const key = `${f.name}[${part}]`;
          const v = text(values, key).trim();
          if (v === "") {
            if (!optional) errors[key] = `Enter ${label}`;
            return;
          }
          const e = checkRule("addressLine", v);
          if (e) errors[key] = e;
        };
        line("address1", "the building and street", false);
        line("address2", "address line 2", true);
        line("address3", "the town or city", false);
        line("address4", "the county", false);
        const country = text(values, `${f.name}[country]`);
        if (country === "" ? f.countryRequired : !COUNTRIES.includes(country)) errors[`${f.name}[country]`] = "Select a country";
        const pc = text(values, `${f.name}[postcode]`).trim();
        if (pc === "") errors[`${f.name}[postcode]`] = "Enter a postcode";
        else {
          const e = checkRule("postcode", pc);
          if (e) errors[`${f.name}[postcode]`] = e;
        }
        break;
      }
      case "select": {
        const v = text(values, f.name);
        if (!f.options.includes(v)) errors[f.name] = `Select your ${f.label.toLowerCase()}`;
        break;
      }
      case "file":
        break;
    }
  }
  return errors;
}

/** Longest answer a one-line text box takes. */
export const TEXT_LIMIT = 500;

function textareaLengthOf(value: string): number {
  return [...value.replace(/\r\n|\r|\n/g, "\n")].length;
}
