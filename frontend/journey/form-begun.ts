// Whether this computer keeps a claim begun on the online form for the signed-in account: the screens
// that say where the claim stands then say the form is begun, not that the answers are only ready.
import { useCallback, useState } from "react";
import { claimBegun } from "../engine/form-record";
import { useSharedPipRunner } from "../engine/pip-runner";
import { readSessionAccount } from "../foundation/storage";
import { useFocusEffect } from "../foundation/navigation";

/** Read again each time the screen gains focus; false until read, and when no account is known. */
export function useFormBegun(): boolean {
  const { claimBegun: runBegun } = useSharedPipRunner();
  const [kept, setKept] = useState(false);
  useFocusEffect(
    useCallback(() => {
      let live = true;
      const account = readSessionAccount();
      if (!account) {
        setKept(false);
        return undefined;
      }
      claimBegun(account).then(
        (begun) => live && setKept(begun),
        () => undefined,
      );
      return () => {
        live = false;
      };
    }, []),
  );
  return kept || runBegun !== null;
}
