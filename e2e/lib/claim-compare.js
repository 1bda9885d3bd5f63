// The front end's claim comparison (frontend/scripts/claim-compare.ts), loaded from its TypeScript
// source through the front end's own build tool, so a full-app test compares the sandbox's recorded
// claim with an answer object exactly as the command and the browser tests do.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { REPO } from './app.js';

const FRONTEND = join(REPO, 'frontend');

/**
 * Compares `recorded` (the sandbox's claim record) with `answers`; gives how many fields were
 * checked, one line per difference (answer path, page, field name, expected and recorded value) and
 * the pages that were not on this claim's road.
 */
export async function compareRecordedClaim(recorded, answers) {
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
    const { compareClaim, describeDifference } = await vite.ssrLoadModule('/scripts/claim-compare.ts');
    const { checked, differences, notVisited } = compareClaim(recorded, answers);
    return { checked, differences: differences.map(describeDifference), notVisited };
  } finally {
    await vite.close();
  }
}
