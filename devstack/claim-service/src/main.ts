#!/usr/bin/env node
// Command-line start of the sandbox claim service. Prints one JSON line with its origin once
// listening, and stops cleanly on SIGTERM or SIGINT.
import { DEFAULT_PORT, startSandbox } from "./server";

const USAGE = "usage: main.js [--port <p>] [--access-key <key>]\n" +
  "       the key may instead come from the environment variable SANDBOX_ACCESS_KEY; port 0 picks a free port";

function fail(message: string): never {
  process.stderr.write(`${message}\n${USAGE}\n`);
  process.exit(2);
}

export function parseArgs(argv: string[], env: NodeJS.ProcessEnv): { port: number; accessKey: string } {
  let port = DEFAULT_PORT;
  let accessKey = env.SANDBOX_ACCESS_KEY ?? "";
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    switch (arg) {
      case "--port": {
        const text = argv[++i];
        if (text === undefined || !/^\d+$/.test(text) || Number(text) > 65535) fail("--port needs a port number (0 for any free port)");
        port = Number(text);
        break;
      }
      case "--access-key": {
        const key = argv[++i];
        if (!key) fail("--access-key needs a key");
        accessKey = key;
        break;
      }
      case "--help":
      case "-h":
        process.stdout.write(`${USAGE}\n`);
        process.exit(0);
      default:
        fail(`unknown argument: ${arg}`);
    }
  }
  if (!accessKey) fail("an access key is required: --access-key <key> or SANDBOX_ACCESS_KEY");
  return { port, accessKey };
}

async function main(): Promise<void> {
  const { port, accessKey } = parseArgs(process.argv.slice(2), process.env);
  const sandbox = await startSandbox({ port, accessKey });
  process.stdout.write(`${JSON.stringify({ origin: sandbox.origin })}\n`);
  let stopping = false;
  const stop = (): void => {
    if (stopping) return;
    stopping = true;
    sandbox.close().then(() => process.exit(0), () => process.exit(1));
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}

if (require.main === module) {
  main().catch((err: unknown) => {
    process.stderr.write(`claim service sandbox failed to start: ${err instanceof Error ? err.message : String(err)}\n`);
    process.exit(1);
  });
}
