// The front end's claim comparison (frontend/scripts/claim-compare.ts), loaded from its TypeScript
// source through the front end's own build tool, so a full-app test compares the sandbox's recorded
// claim with an answer object exactly as the command and the browser tests do.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { REPO } from './app.js';

const FRONTEND = join(REPO, 'frontend');

/**
 * Loads a TypeScript module of the front end through its build tool and gives it to `use`; the build
 * tool is closed again once `use` has finished.
 */
export async function withFrontEndModule(path, use) {
  const pkg = JSON.parse(readFileSync(join(FRONTEND, 'node_modules', 'vite', 'package.json'), 'utf8'));
  const main = pkg.exports['.'].import?.default ?? pkg.exports['.'].import ?? pkg.exports['.'];
  const { createServer } = await import(pathToFileURL(join(FRONTEND, 'node_modules', 'vite', main)).href);
  const vite = await createServer({
    root: FRONTEND,
    configFile: false,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, ws: false },
  });
  try {
    return await use(await vite.ssrLoadModule(path));
  } finally {
    await vite.close();
  }
}

/**
 * Compares `recorded` (the sandbox's claim record) with `answers`; gives how many fields were
 * checked, one line per difference (answer path, page, field name, expected and recorded value) and
 * the pages that were not on this claim's road.
 */
export function compareRecordedClaim(recorded, answers) {
  return withFrontEndModule('/scripts/claim-compare.ts', ({ compareClaim, describeDifference }) => {
    const { checked, differences, notVisited } = compareClaim(recorded, answers);
    return { checked, differences: differences.map(describeDifference), notVisited };
  });
}
