// The front end's form-window start-up script and page scripts, bundled from their sources with the
// front end's own build tool and loaded here, so a full-app test sends the app's exact script texts.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import vm from 'node:vm';

import { REPO } from './app.js';

const FRONTEND = join(REPO, 'frontend');

async function load(entry, name) {
  const vitePkg = JSON.parse(readFileSync(join(FRONTEND, 'node_modules', 'vite', 'package.json'), 'utf8'));
  const viteEntry = join(FRONTEND, 'node_modules', 'vite', vitePkg.exports['.'].import?.default ?? vitePkg.exports['.'].import ?? vitePkg.exports['.']);
  const { build } = await import(pathToFileURL(viteEntry).href);
  const out = await build({
    configFile: false,
    logLevel: 'silent',
    root: FRONTEND,
    build: { write: false, minify: true, lib: { entry: join(FRONTEND, entry), formats: ['iife'], name, fileName: () => `${name}.js` } },
  });
  const chunk = (Array.isArray(out) ? out : [out]).flatMap((r) => r.output).find((o) => o.type === 'chunk');
  const context = vm.createContext({});
  vm.runInContext(chunk.code, context);
  return context[name];
}

/** { FORM_PAGE_INIT_SCRIPT, LOOK, TIDY_PAGE, accessGate(key, origin), doScript(actions) } */
export async function engineScripts() {
  const [bridge, scripts] = await Promise.all([load('engine/form-window.ts', 'formWindow'), load('engine/page-scripts.ts', 'pageScripts')]);
  return {
    FORM_PAGE_INIT_SCRIPT: bridge.FORM_PAGE_INIT_SCRIPT,
    LOOK: scripts.LOOK,
    TIDY_PAGE: scripts.TIDY_PAGE,
    accessGate: scripts.accessGate,
    doScript: scripts.doScript,
  };
}
