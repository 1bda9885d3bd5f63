// Server-side rendering through the design system's own Nunjucks macros and page template.
import { existsSync } from "node:fs";
import path from "node:path";
import nunjucks from "nunjucks";
import { COUNTRIES, fieldsOf, SECTIONS, readyToSubmit, type Button, type Ctx, type Errors, type Field, type PageDef } from "./pages";
import { list, text, type Values } from "./claim";

export const GOVUK_DIST = path.join(path.dirname(require.resolve("govuk-frontend")), "..");
/** The package folder: the nearest folder above the compiled code that holds package.json. */
function packageRoot(from: string): string {
  let dir = from;
  while (!existsSync(path.join(dir, "package.json"))) {
    const up = path.dirname(dir);
    if (up === dir) throw new Error("package folder not found");
    dir = up;
  }
  return dir;
}
export const ROOT = packageRoot(__dirname);
export const VIEWS = path.join(ROOT, "views");
export const PUBLIC = path.join(ROOT, "public");

const env = new nunjucks.Environment(new nunjucks.FileSystemLoader([VIEWS, GOVUK_DIST]), {
  autoescape: true,
  throwOnUndefined: false,
});

/** The id a control gets from its name: brackets become "-", with no trailing "-". */
export function idOf(name: string): string {
  return name.replace(/[[\]]/g, "-").replace(/-+$/, "");
}

/** Where an error summary entry for a field points. */
function anchorOf(field: Field | undefined, key: string): string {
  if (!field) return `#${idOf(key)}`;
  switch (field.kind) {
    case "radios": return `#${field.idPrefix ?? field.name}`;
    case "checkboxes": return `#${field.idPrefix}`;
    case "date": return `#${idOf(field.name)}-day`;
    default: return `#${idOf(key)}`;
  }
}

interface ViewModel {
  title: string;
  heading: string;
  hasErrors: boolean;
  errorList: { text: string; href: string }[];
  paragraphs: string[];
  bullets?: string[];
  summary?: { key: { text: string }; value: { text: string }; actions?: { items: { href: string; text: string; visuallyHiddenText: string }[] } }[];
  taskList?: unknown[];
  panel?: { title: string; text: string };
  startLink?: { href: string; text: string };
  form?: { multipart: boolean; fields: unknown[]; buttons: Button[] };
  links: { href: string; text: string }[];
}

function fieldView(f: Field, values: Values, errors: Errors, enhancedUpload: boolean): unknown {
  const error = errors[f.name];
  switch (f.kind) {
    case "radios":
      return { ...f, value: text(values, f.name), error };
    case "checkboxes":
      return {
        ...f,
        values: list(values, f.name),
        error,
        items: f.items.flatMap((i): Record<string, string>[] =>
          i.exclusive ? [{ divider: "or" }, { value: i.value, text: i.text, behaviour: "exclusive" }] : [{ value: i.value, text: i.text }],
        ),
      };
    case "text":
    case "textarea":
      return { ...f, id: idOf(f.name), value: text(values, f.name), error };
    case "select":
      return {
        ...f,
        id: idOf(f.name),
        error,
        value: text(values, f.name),
        items: [{ value: "", text: "Select" }, ...f.options.map((o) => ({ value: o, text: o }))],
      };
    case "date": {
      const item = (part: string, label: string, width: string) => ({
        name: `${f.name}[${part}]`,
        id: `${idOf(f.name)}-${label.toLowerCase()}`,
        label,
        value: text(values, `${f.name}[${part}]`),
        classes: `govuk-input--width-${width}${error ? " govuk-input--error" : ""}`,
        inputmode: "numeric",
      });
      return { ...f, id: idOf(f.name), error, items: [item("dd", "Day", "2"), item("mm", "Month", "2"), item("yyyy", "Year", "4")] };
    }
    case "address": {
      const part = (p: string, label: string, extra: Record<string, unknown> = {}) => {
        const name = `${f.name}[${p}]`;
        return { name, id: idOf(name), label, value: text(values, name), error: errors[name], ...extra };
      };
      return {
        ...f,
        parts: [
          part("address1", "Building and street", { autocomplete: "address-line1" }),
          part("address2", "Address line 2 (optional)", { autocomplete: "address-line2" }),
          part("address3", "Town or city", { classes: "govuk-!-width-two-thirds", autocomplete: "address-level2" }),
          part("address4", "County", { classes: "govuk-!-width-two-thirds" }),
          part("country", "Country", {
            select: true,
            items: [{ value: "", text: "Select a country" }, ...COUNTRIES.map((c) => ({ value: c, text: c }))],
          }),
          part("postcode", "Postcode", { classes: "govuk-input--width-10", autocomplete: "postal-code" }),
        ],
      };
    }
    case "file":
      return { ...f, id: idOf(f.name), error, enhanced: enhancedUpload };
  }
}

export function taskRows(ctx: Ctx): unknown[] {
  const ready = readyToSubmit(ctx.claim);
  return SECTIONS.map((s, i) => {
    const last = i === SECTIONS.length - 1;
    if (last && !ready) {
      return { title: { text: s.name }, status: { text: "Cannot start yet", classes: "govuk-task-list__status--cannot-start-yet" } };
    }
    const status = ctx.claim.sections[s.key] ?? "Not started";
    return {
      title: { text: s.name },
      href: s.href,
      status:
        status === "Completed"
          ? { text: "Completed" }
          : { tag: { text: status, classes: status === "In progress" ? "govuk-tag--light-blue" : "govuk-tag--blue" } },
    };
  });
}

export interface RenderOptions {
  errors?: Errors;
  enhancedUpload?: boolean;
}

export function renderPage(page: PageDef, ctx: Ctx, options: RenderOptions = {}): string {
  const errors = options.errors ?? {};
  const fields = fieldsOf(page, ctx);
  const heading = typeof page.heading === "function" ? page.heading(ctx) : page.heading;
  const errorList = Object.entries(errors).map(([key, message]) => ({
    text: message,
    href: anchorOf(fields.find((f) => f.name === key || key.startsWith(`${f.name}[`)), key),
  }));
  const buttons = typeof page.buttons === "function" ? page.buttons(ctx) : page.buttons ?? [{ text: "Continue", id: "continue-button" }];
  const vm: ViewModel = {
    title: heading,
    heading,
    hasErrors: errorList.length > 0,
    errorList,
    paragraphs: typeof page.paragraphs === "function" ? page.paragraphs(ctx) : page.paragraphs ?? [],
    bullets: page.bullets?.(ctx),
    summary: page.summary?.(ctx).map((r) => ({
      key: { text: r.key },
      value: { text: r.value },
      ...(r.actions && r.actions.length > 0 ? { actions: { items: r.actions.map((a) => ({ href: a.href, text: a.text, visuallyHiddenText: a.hidden })) } } : {}),
    })),
    taskList: page.taskList ? taskRows(ctx) : undefined,
    panel: page.panel?.(ctx),
    startLink: page.startLink,
    form: page.noForm
      ? undefined
      : { multipart: page.multipart === true, fields: fields.map((f) => fieldView(f, ctx.values, errors, options.enhancedUpload === true)), buttons },
    links: page.links ?? [],
  };
  return env.render("page.njk", vm);
}

/** A page of the service's own furniture with a heading, text and, optionally, one error. */
export function renderMessage(options: {
  title: string;
  heading?: string;
  paragraphs?: string[];
  error?: { text: string; href: string };
  form?: { fields: unknown[]; buttons: Button[] };
  titleIsError?: boolean;
}): string {
  const vm: ViewModel = {
    title: options.title,
    heading: options.heading ?? options.title,
    hasErrors: options.titleIsError === true,
    errorList: options.error ? [options.error] : [],
    paragraphs: options.paragraphs ?? [],
    form: options.form ? { multipart: false, ...options.form } : undefined,
    links: [],
  };
  return env.render("page.njk", vm);
}
