// The evidence kept on the device, as the call step and the claim hub show it.
import { useCallback, useEffect, useRef, useState } from "react";
import { ACCEPTED_TYPES, addEvidence, listEvidence, readNoEvidence, removeEvidence, writeNoEvidence } from "../engine/evidence";
import type { EvidenceEntry } from "../engine/types";
import { shownMessage } from "../foundation/brix";
import { useIsFocused } from "../foundation/navigation";
import { pickDocuments, type PickResult } from "./document-picker";

export interface EvidenceHook {
  files: EvidenceEntry[];
  noEvidence: boolean;
  error: string;
  add: () => Promise<void>;
  remove: (file: EvidenceEntry) => void;
  toggleNoEvidence: () => void;
  ready: boolean;
}

const textOf = shownMessage;

export interface EvidenceOptions {
  /** Read the store again each time the screen comes back into view, not only when it opens. */
  onEveryFocus?: boolean;
  /** The picker to open; the system's file dialog by default. */
  pick?: (types: readonly string[]) => Promise<PickResult>;
}

export function useEvidence({ onEveryFocus = false, pick = pickDocuments }: EvidenceOptions = {}): EvidenceHook {
  const [files, setFiles] = useState<EvidenceEntry[]>(() => listEvidence());
  const [noEvidence, setNoEvidence] = useState(false);
  const [error, setError] = useState("");
  const live = useRef(true);
  const focused = useIsFocused();
  const readOnce = useRef(false);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(() => {
    if (!focused) return;
    if (readOnce.current && !onEveryFocus) return;
    readOnce.current = true;
    readNoEvidence().then(
      (none) => {
        if (!live.current) return;
        setFiles(listEvidence());
        setNoEvidence(none);
      },
      (err: unknown) => {
        if (live.current) setError(textOf(err));
      },
    );
  }, [focused, onEveryFocus]);

  const add = useCallback(async () => {
    setError("");
    const picked = await pick(ACCEPTED_TYPES);
    if (picked.canceled) return;
    // Every acceptable file is added; each refused one is named with its reason, one to a line.
    const refused: string[] = [];
    let added = 0;
    for (const asset of picked.assets) {
      try {
        await addEvidence(asset);
        added++;
      } catch (err) {
        refused.push(textOf(err));
      }
    }
    if (added > 0) {
      try {
        await writeNoEvidence(false);
        if (live.current) setNoEvidence(false);
      } catch (err) {
        refused.push(textOf(err));
      }
    }
    if (live.current && refused.length > 0) setError(refused.join("\n"));
    if (live.current) setFiles(listEvidence());
  }, [pick]);

  const remove = useCallback((file: EvidenceEntry) => {
    setError("");
    // The entry leaves the list at once; a failed deletion brings it back with the reason.
    removeEvidence(file).then(
      () => live.current && setFiles(listEvidence()),
      (err: unknown) => {
        if (!live.current) return;
        setError(textOf(err));
        setFiles(listEvidence());
      },
    );
    setFiles(listEvidence());
  }, []);

  const noEvidenceNow = useRef(noEvidence);
  noEvidenceNow.current = noEvidence;
  const toggleNoEvidence = useCallback(() => {
    const was = noEvidenceNow.current;
    const next = !was;
    noEvidenceNow.current = next;
    setNoEvidence(next);
    // A choice that could not be stored is taken back, so the item never shows ready while the next
    // run would find nothing settled.
    writeNoEvidence(next).catch((err: unknown) => {
      if (!live.current) return;
      noEvidenceNow.current = was;
      setNoEvidence(was);
      setError(textOf(err));
    });
  }, []);

  return { files, noEvidence, error, add, remove, toggleNoEvidence, ready: files.length > 0 || noEvidence };
}
