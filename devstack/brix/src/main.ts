#!/usr/bin/env node
// Command-line start of the stand-in back end. Prints one JSON line with both addresses once
// listening, and stops cleanly on SIGTERM or SIGINT.
import { isOrigin, startStandIn, type StandInOptions } from "./server";

const USAGE =
  "usage: main.js --port <p> --control-port <c> [--allow-origin <origin>]... [--demo]\n" +
  "       [--scrypt-cost <N>] [--form-origin <origin>] [--form-access-key <key>] [--live-origin <origin>]\n" +
  "       [--session-idle-minutes <m>] [--call-topics <n>]";

function fail(message: string): never {
  process.stderr.write(`${message}\n${USAGE}\n`);
  process.exit(2);
}

function parsePort(name: string, text: string | undefined): number {
  const n = Number(text);
  if (text === undefined || !/^\d+$/.test(text) || n > 65535) fail(`${name} needs a port number (0 for any free port)`);
  return n;
}

function positive(name: string, text: string | undefined): number {
  const n = Number(text);
  if (text === undefined || !Number.isInteger(n) || n <= 0) fail(`${name} needs a whole number above 0`);
  return n;
}

export function parseArgs(argv: string[]): StandInOptions {
  const options: StandInOptions = { allowOrigins: [] };
  let port: number | undefined;
  let controlPort: number | undefined;
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = (): string | undefined => argv[++i];
    switch (arg) {
      case "--port": port = parsePort(arg, value()); break;
      case "--control-port": controlPort = parsePort(arg, value()); break;
      case "--allow-origin": {
        const origin = value();
        if (!origin || !isOrigin(origin)) fail("--allow-origin needs an origin such as http://127.0.0.1:5173 (never * or null)");
        options.allowOrigins!.push(origin);
        break;
      }
      case "--demo": options.demo = true; break;
      case "--scrypt-cost": options.scryptCost = positive(arg, value()); break;
      case "--form-origin": options.formOrigin = value() ?? fail("--form-origin needs an origin"); break;
      case "--form-access-key": options.formAccessKey = value() ?? fail("--form-access-key needs a key"); break;
      case "--live-origin": options.liveOrigin = value() ?? fail("--live-origin needs an origin"); break;
      case "--session-idle-minutes": options.sessionIdleMs = positive(arg, value()) * 60_000; break;
      case "--call-topics": options.callTopics = positive(arg, value()); break;
      case "--help": case "-h": process.stdout.write(`${USAGE}\n`); process.exit(0);
      default: fail(`unknown argument: ${arg}`);
    }
  }
  if (port === undefined) fail("--port is required");
  if (controlPort === undefined) fail("--control-port is required");
  options.port = port;
  options.controlPort = controlPort;
  if (options.formAccessKey === undefined && process.env.SANDBOX_ACCESS_KEY) {
    options.formAccessKey = process.env.SANDBOX_ACCESS_KEY;
  }
  return options;
}

async function main(): Promise<void> {
  const options = parseArgs(process.argv.slice(2));
  if (options.demo) {
    options.onText = (phone, text) => process.stderr.write(`[text to ${phone}] ${text}\n`);
  }
  const standIn = await startStandIn(options);
  process.stdout.write(`${JSON.stringify({ api: standIn.api, control: standIn.control })}\n`);
  let stopping = false;
  const stop = (): void => {
    if (stopping) return;
    stopping = true;
    standIn.close().then(() => process.exit(0), () => process.exit(1));
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}

if (require.main === module) {
  main().catch((err: unknown) => {
    process.stderr.write(`stand-in failed to start: ${err instanceof Error ? err.message : String(err)}\n`);
    process.exit(1);
  });
}
