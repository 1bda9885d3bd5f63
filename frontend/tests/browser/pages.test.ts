// The static pages of the build: one per route, two built-in pages sharing one body, each naming its
// scripts in load order, all with the same pre-rendered frame and style sheet.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, test } from "vitest";
import { useHarness } from "./setup";

const { dist } = useHarness().info;
const ROUTES = ["call-marlo", "dev", "index", "manage-account", "pip", "pip-declaration", "pip-form", "pip-submitted", "register-dwp", "tour"];
const read = (name: string) => readFileSync(path.join(dist, name), "utf8");
const scripts = (html: string) => [...html.matchAll(/<script type="module" src="([^"]+)"><\/script>/g)].map((m) => m[1]);
const preloads = (html: string) => [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]);
const base = (file: string) => path.basename(file).replace(/-[\w-]{8}\.js$/, "");

describe("static pages", () => {
  test("one page per route plus the not-found and site-map pages, which are the same bytes", () => {
    const pages = readdirSync(dist).filter((f) => f.endsWith(".html")).sort();
    expect(pages).toEqual(["+not-found.html", "_sitemap.html", ...ROUTES.map((r) => `${r}.html`)].sort());
    expect(read("+not-found.html")).toBe(read("_sitemap.html"));
  });

  test.each(ROUTES)("%s.html preloads and runs the layout, its route, the common and the entry file in order", (route) => {
    const html = read(`${route}.html`);
    const order = scripts(html).map(base);
    expect(preloads(html)).toEqual(scripts(html));
    expect(order).toEqual(["runtime", "_layout", route, "__common", "entry"].filter((n) => n !== "runtime" || order.includes("runtime")));
    expect(html).toContain('<div id="root"><div style="flex:1;display:flex"><!--$--><!--/$--></div></div>');
    expect(html.indexOf("window.__QUILLORY_HYDRATE__=true")).toBeGreaterThan(html.lastIndexOf("<script type=\"module\""));
    expect(html).not.toMatch(/<title>/);
    expect(html).toContain("<style id=\"reset\">#root,body,html{height:100%}body{overflow:hidden}#root{display:flex}</style>");
  });

  test("the built-in pages load no route file and hold a frame without a slot", () => {
    const html = read("_sitemap.html");
    expect(scripts(html).map(base)).not.toEqual(expect.arrayContaining(ROUTES));
    expect(html).toContain('<div id="root"><div style="flex:1;display:flex"></div></div>');
  });

  test("every page differs only in the lines that name the route's script file", () => {
    const strip = (html: string) => html.split("\n").filter((l) => !/\/assets\/(?!runtime|_layout|__common|entry)[^"]+\.js/.test(l)).join("\n");
    const first = strip(read("index.html"));
    for (const r of ROUTES) expect(strip(read(`${r}.html`))).toBe(first);
  });

  test("the entry carries the route map, keys sorted by full file name", () => {
    const entryFile = scripts(read("index.html")).find((s) => base(s) === "entry")!;
    const entry = readFileSync(path.join(dist, entryFile), "utf8");
    const keys = [...entry.matchAll(/\[[`"'](_layout|[a-z-]+)[`"'],\(\)=>/g)].map((m) => m[1]);
    expect(keys).toEqual(["_layout", "call-marlo", "dev", "index", "manage-account", "pip-declaration", "pip-form", "pip-submitted", "pip", "register-dwp", "tour"]);
  });
});
