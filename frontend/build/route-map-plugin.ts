import { readdirSync } from "node:fs";
import path from "node:path";
import type { Plugin } from "vite";

const VIRTUAL_ID = "virtual:route-map";
const RESOLVED_ID = "\0" + VIRTUAL_ID;

/** Route files of the routes folder, sorted by their full file names ("pip-form.tsx" before "pip.tsx"). */
export function routeFiles(routesDir: string): string[] {
  return readdirSync(routesDir)
    .filter((f) => /\.tsx?$/.test(f) && !f.endsWith(".d.ts"))
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

/** Generates the route map module: one entry per route file, each loaded on demand. */
export function routeMapPlugin(routesDir: string): Plugin {
  return {
    name: "quillory-route-map",
    resolveId(id) {
      return id === VIRTUAL_ID ? RESOLVED_ID : null;
    },
    load(id) {
      if (id !== RESOLVED_ID) return null;
      const files = routeFiles(routesDir);
      for (const f of files) this.addWatchFile(path.join(routesDir, f));
      const entries = files.map((f) => {
        const key = f.replace(/\.tsx?$/, "");
        const abs = path.join(routesDir, f).split(path.sep).join("/");
        return `  [${JSON.stringify(key)}, () => import(${JSON.stringify(abs)})],`;
      });
      return [
        'import { createRouteMap } from "' + path.join(routesDir, "../foundation/route-map.ts").split(path.sep).join("/") + '";',
        "export default createRouteMap([",
        ...entries,
        "]);",
      ].join("\n");
    },
  };
}
