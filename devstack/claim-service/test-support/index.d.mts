import type { IncomingHttpHeaders } from 'node:http';

export declare const PACKAGE_DIR: string;
export declare const MAIN_JS: string;
export declare function ensureBuilt(): void;

export interface Reply {
  status: number;
  headers: IncomingHttpHeaders;
  text: string;
}
export declare function call(
  origin: string,
  method: string,
  path: string,
  options?: { body?: unknown; headers?: Record<string, string> },
): Promise<Reply>;

export interface SandboxConfig {
  onlineDistricts?: string[];
  ninosWithAccount?: string[];
  failingAccountNumbers?: string[];
  upperCaseIds?: boolean;
  enhancedFileUpload?: boolean;
}

export interface FaultSettings {
  /** Service-error pages (status 500) for the next `count` requests of `path` (GET unless told). */
  serviceError?: { path: string; count?: number; method?: 'GET' | 'POST' };
  /** The next `count` POSTs of `path` are refused with `message` against `field`. */
  validationError?: { path: string; message: string; field?: string; count?: number };
}

export interface RecordedClaim {
  created: string;
  /** The answers last accepted on each page, by path, every field verbatim by name. */
  answers: Record<string, Record<string, string | string[]>>;
  /**
   * Every accepted visit of each page by its path pattern (":id" for an item's identifier), in order;
   * a page of one item keeps one entry per item with its latest fields.
   */
  visits: Record<string, { id: string | null; values: Record<string, string | string[]> }[]>;
  conditions: { id: string; conditionName?: string; approximateStartDate?: string; aboutCondition?: string }[];
  professionals: { id: string; from: 'registration' | 'health-information'; name: string; fields: Record<string, string | string[]> }[];
  uploadSlots: string[];
  uploads: { id: string; name: string; type: string; size: number; sha256: string }[];
  sections: Record<string, 'Not started' | 'In progress' | 'Completed'>;
  firstPartSubmitted: boolean;
  submitted: { at: string; reference: string } | null;
  posts: { path: string; outcome: 'accepted' | 'invalid' | 'service-error' }[];
  gate: { accepted: number; refused: number };
}

export interface RunningSandbox {
  origin: string;
  accessKey: string;
  pid: number;
  reset(): Promise<void>;
  /** Ends every session known now: their claims stay, but their pages lead to "Your session has ended". */
  endSessions(): Promise<void>;
  config(settings: SandboxConfig): Promise<Required<SandboxConfig>>;
  faults(settings: FaultSettings): Promise<unknown>;
  claim(cookie?: string): Promise<RecordedClaim>;
  /** Every claim the sandbox holds, in the order they were begun (without the gate's counts). */
  claims(): Promise<Omit<RecordedClaim, "gate">[]>;
  passGate(): Promise<string>;
  stop(): Promise<void>;
}

export declare function startSandbox(options?: { port?: number; accessKey?: string; startTimeoutMs?: number }): Promise<RunningSandbox>;
