// What every handler of the stand-in shares: its settings, the accounts, the request log and the
// queued faults. The server builds one at start and hands it to the API and control handlers.
import type { FaultQueue } from "./faults";
import type { RequestLog } from "./requestlog";
import type { Store } from "./store";

export interface Config {
  allowOrigins: Set<string>;
  scryptCost: number;
  formOrigin: string;
  formAccessKey: string;
  liveOrigin: string;
  sessionIdleMs: number;
  callTopics: number;
  now: () => number;
  onText?: (phone: string, text: string) => void;
}

export interface ApiContext {
  config: Config;
  store: Store;
  log: RequestLog;
  faults: FaultQueue;
}
