// The front end's form-window start-up script and page scripts, bundled from their sources with the
// front end's own build tool and loaded here, so a full-app test sends the app's exact script texts.
// The bundling runs in a child process of its own, so nothing of the build tool stays in the test's.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import vm from 'node:vm';

import { REPO } from './app.js';

const FRONTEND = join(REPO, 'frontend');

const BUNDLER = `
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
const [frontend, ...pairs] = process.argv.slice(1);
const pkg = JSON.parse(readFileSync(join(frontend, 'node_modules', 'vite', 'package.json'), 'utf8'));
const main = pkg.exports['.'].import?.default ?? pkg.exports['.'].import ?? pkg.exports['.'];
const { build } = await import(pathToFileURL(join(frontend, 'node_modules', 'vite', main)).href);
const codes = {};
for (let i = 0; i < pairs.length; i += 2) {
  const [entry, name] = [pairs[i], pairs[i + 1]];
  const out = await build({
    configFile: false, logLevel: 'silent', root: frontend,
    build: { write: false, minify: true, lib: { entry: join(frontend, entry), formats: ['iife'], name, fileName: () => name + '.js' } },
  });
  codes[name] = (Array.isArray(out) ? out : [out]).flatMap((r) => r.output).find((o) => o.type === 'chunk').code;
}
process.stdout.write(JSON.stringify(codes), () => process.exit(0));
`;

/** { FORM_PAGE_INIT_SCRIPT, LOOK, TIDY_PAGE, accessGate(key, origin), doScript(actions, handle, origin) } */
export function engineScripts() {
  const out = execFileSync(
    process.execPath,
    ['--input-type=module', '-e', BUNDLER, FRONTEND, 'engine/form-window.ts', 'formWindow', 'engine/page-scripts.ts', 'pageScripts'],
    { cwd: FRONTEND, encoding: 'utf8', timeout: 120000, maxBuffer: 16 * 1024 * 1024, stdio: ['ignore', 'pipe', 'inherit'] },
  );
  const codes = JSON.parse(out);
  const context = vm.createContext({});
  vm.runInContext(codes.formWindow, context);
  vm.runInContext(codes.pageScripts, context);
  const { formWindow, pageScripts } = context;
  return {
    FORM_PAGE_INIT_SCRIPT: formWindow.FORM_PAGE_INIT_SCRIPT,
    LOOK: pageScripts.LOOK,
    TIDY_PAGE: pageScripts.TIDY_PAGE,
    accessGate: pageScripts.accessGate,
    doScript: pageScripts.doScript,
  };
}
