// The parts of the claim the claimant edits in the app: the National Insurance number, the GP and the
// adjustments needed at an assessment. The back end keeps them with the claim.
import { useCallback, useRef, useState } from "react";
import { callBrix, shownMessage } from "../foundation/brix";
import { useFocusEffect } from "../foundation/navigation";
import { requireSessionToken } from "../foundation/storage";

export interface GpPractice {
  odsCode: string;
  surgery: string;
  postcode: string;
  phone: string;
}

export interface GpChoice {
  odsCode: string;
  gpName: string;
  lastSpokeToThem: string;
}

export interface SavedGp {
  gpName: string;
  surgery: string;
  postcode: string;
  phone: string;
  lastSpokeToThem: string;
}

export interface Adjustments {
  needed: boolean;
  details: string;
}

export interface AdditionalInformation {
  gp: SavedGp | null;
  adjustments: Adjustments | null;
}

export const NI_NUMBER_PATH = "/api/mobile/ni-number";
export const ADDITIONAL_INFORMATION_PATH = "/api/mobile/pip-additional-information";
export const SAVE_FAILED = "We couldn't save that";

/** The message of a failure as the screens show it, or `fallback` when what failed is not an error object. */
export function failureText(err: unknown, fallback: string): string {
  return err instanceof Error ? shownMessage(err) : fallback;
}

async function authorised<T>(path: string, method: "GET" | "PUT", body?: unknown): Promise<T> {
  const sessionToken = await requireSessionToken();
  return callBrix<T>(path, { method, body, sessionToken });
}

export async function fetchNiNumber(): Promise<string | null> {
  const reply = await authorised<{ niNumber?: string | null } | null>(NI_NUMBER_PATH, "GET");
  return reply?.niNumber ?? null;
}

/** Sends the number exactly as typed; gives the number as the back end stored it. */
export async function saveNiNumber(niNumber: string): Promise<string> {
  const reply = await authorised<{ niNumber: string }>(NI_NUMBER_PATH, "PUT", { niNumber });
  return reply.niNumber;
}

export async function fetchAdditionalInformation(): Promise<AdditionalInformation> {
  return authorised<AdditionalInformation>(ADDITIONAL_INFORMATION_PATH, "GET");
}

export async function searchGpPractices(text: string): Promise<GpPractice[]> {
  const reply = await authorised<{ practices: GpPractice[] }>(`${ADDITIONAL_INFORMATION_PATH}/gp-search?q=${encodeURIComponent(text)}`, "GET");
  return reply.practices;
}

export async function saveGp(choice: GpChoice): Promise<SavedGp> {
  const body: GpChoice = { odsCode: choice.odsCode, gpName: choice.gpName, lastSpokeToThem: choice.lastSpokeToThem };
  const reply = await authorised<{ gp: SavedGp }>(`${ADDITIONAL_INFORMATION_PATH}/gp`, "PUT", body);
  return reply.gp;
}

export async function saveAdjustments(adjustments: Adjustments): Promise<Adjustments> {
  const body: Adjustments = { needed: adjustments.needed, details: adjustments.details };
  const reply = await authorised<{ adjustments: Adjustments }>(`${ADDITIONAL_INFORMATION_PATH}/adjustments`, "PUT", body);
  return reply.adjustments;
}

/** The number in groups for display (QQ123456C becomes QQ 12 34 56 C); any other text unchanged. */
export function spacedNiNumber(text: string): string {
  const m = /^(\w{2})(\d{2})(\d{2})(\d{2})(\w)$/.exec(text);
  return m ? m.slice(1).join(" ") : text;
}

/**
 * A flag per focus of the calling screen: `current()` is true only while the focus that read it lasts,
 * so replies of an earlier focus can be dropped.
 */
function useFocusGeneration(onFocus: (isCurrent: () => boolean) => void): void {
  const generation = useRef(0);
  const handler = useRef(onFocus);
  handler.current = onFocus;
  useFocusEffect(
    useCallback(() => {
      const mine = ++generation.current;
      handler.current(() => generation.current === mine);
      return () => {
        generation.current++;
      };
    }, []),
  );
}

export type SaveState = "idle" | "saving" | "failed";

export interface NiNumberHook {
  niNumber: string | null;
  saveState: SaveState;
  saveError: string;
  save: (text: string) => Promise<boolean>;
}

export function useNiNumber(): NiNumberHook {
  const [niNumber, setNiNumber] = useState<string | null>(null);
  const [saveState, setSaveState] = useState<SaveState>("idle");
  const [saveError, setSaveError] = useState("");

  useFocusGeneration((isCurrent) => {
    fetchNiNumber().then(
      (n) => isCurrent() && setNiNumber(n),
      () => isCurrent() && setNiNumber(null),
    );
  });

  const save = useCallback(async (text: string) => {
    setSaveState("saving");
    setSaveError("");
    try {
      const stored = await saveNiNumber(text);
      setNiNumber(stored);
      setSaveState("idle");
      return true;
    } catch (err) {
      setSaveError(failureText(err, SAVE_FAILED));
      setSaveState("failed");
      return false;
    }
  }, []);

  return { niNumber, saveState, saveError, save };
}

export interface AdditionalInformationHook extends AdditionalInformation {
  saveGp: (choice: GpChoice) => Promise<void>;
  saveAdjustments: (adjustments: Adjustments) => Promise<void>;
}

export function useAdditionalInformation(): AdditionalInformationHook {
  const [info, setInfo] = useState<AdditionalInformation>({ gp: null, adjustments: null });

  useFocusGeneration((isCurrent) => {
    fetchAdditionalInformation().then(
      (reply) => {
        if (isCurrent()) setInfo({ gp: reply?.gp ?? null, adjustments: reply?.adjustments ?? null });
      },
      () => undefined,
    );
  });

  const saveGpHere = useCallback(async (choice: GpChoice) => {
    const gp = await saveGp(choice);
    setInfo((i) => ({ ...i, gp }));
  }, []);
  const saveAdjustmentsHere = useCallback(async (adjustments: Adjustments) => {
    const saved = await saveAdjustments(adjustments);
    setInfo((i) => ({ ...i, adjustments: saved }));
  }, []);

  return { gp: info.gp, adjustments: info.adjustments, saveGp: saveGpHere, saveAdjustments: saveAdjustmentsHere };
}
