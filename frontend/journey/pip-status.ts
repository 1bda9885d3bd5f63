// The claim status as the back end keeps it, and the hook that screens use to stay current.
import { useCallback, useRef, useState } from "react";
import { BrixError, callBrixFor, shownMessage } from "../foundation/brix";
import { readSessionToken, requireSessionToken } from "../foundation/storage";
import { useFocusEffect } from "../foundation/navigation";

/** Stages the back end gives. */
export type BackEndStage = "not_registered" | "not_started" | "in_progress" | "ready";

/**
 * The claim status. "loading", "signed_out" and "failed" are made here; the other stages are the
 * back end's reply, kept whole (nothing renamed, converted or checked).
 */
export type PipStatus =
  | { stage: "loading" }
  | { stage: "signed_out" }
  | { stage: "failed"; message: string }
  | {
      stage: BackEndStage;
      completed?: number;
      total?: number;
      dwpRegisteredAt?: string;
      lastCallAt?: string;
      [key: string]: unknown;
    };

export const PIP_STATUS_PATH = "/api/mobile/pip-status";
export const STATUS_CHECK_FAILED = "We couldn't check your claim";

/**
 * GET the claim status with the stored session; fails with "Sign in first" without one, and with
 * "BRIX returned {status}" when the reply holds no `stage`.
 */
export async function fetchPipStatus(): Promise<PipStatus> {
  const sessionToken = await requireSessionToken();
  return callBrixFor<{ stage: BackEndStage }>(PIP_STATUS_PATH, { method: "GET", sessionToken }, ["stage"]) as Promise<PipStatus>;
}

/** What a failed status request becomes on screen. */
export function statusFromFailure(err: unknown): PipStatus {
  if (err instanceof BrixError && err.status === 401) return { stage: "signed_out" };
  if (err instanceof Error) return { stage: "failed", message: shownMessage(err) };
  return { stage: "failed", message: STATUS_CHECK_FAILED };
}

/**
 * One refresh: no stored token gives "signed_out" without a request; otherwise the reply, or the
 * failure's status.
 */
export async function loadPipStatus(): Promise<PipStatus> {
  try {
    const token = await readSessionToken();
    if (token === null) return { stage: "signed_out" };
    return await fetchPipStatus();
  } catch (err) {
    return statusFromFailure(err);
  }
}

/**
 * The claim status of one screen, fetched afresh each time the screen gains focus and on `refresh`.
 * When refreshes overlap, only the outcome of the latest one started is kept, so an older reply
 * never overwrites a newer one.
 */
export function usePipStatus(): { state: PipStatus; refresh: () => void } {
  const [state, setState] = useState<PipStatus>({ stage: "loading" });
  const latest = useRef(0);

  const refresh = useCallback(() => {
    const run = ++latest.current;
    setState({ stage: "loading" });
    void loadPipStatus().then((next) => {
      if (run === latest.current) setState(next);
    });
  }, []);

  useFocusEffect(
    useCallback(() => {
      refresh();
    }, [refresh]),
  );

  return { state, refresh };
}
