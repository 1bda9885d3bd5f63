// Developer tools: run the journey again from the start, or skip the call with a complete answer object.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { cancelReviewReminders, listEvidence, readNoEvidence, removeEvidence, writeNoEvidence } from "../engine/evidence";
import { fetchAccount, requireSessionAccount } from "../foundation/account-api";
import { brand } from "../foundation/brand";
import { AccountButton } from "../foundation/form-kit";
import { accountKey, deleteItemAsync, DWP_PREP_TICKS_KEY } from "../foundation/storage";
import { rem, ScrollView, Spinner } from "../foundation/ui";
import { forgetDeclaration } from "./declaration";
import { fillAnswerObject, resetPipProgress } from "./requests";
import { useSharedPipRunner } from "../engine/pip-runner";

export const TEST_CLAIMANT_NAME = "Rowena Jane Fairweather";
export const DEV_ONLY = "Developer tools are for developer accounts only";
export const FRESH = "Fresh: PIP progress wiped in BRIX and on this device";

/**
 * Removes what the journey keeps on the device: the signed-in account's evidence files, "no evidence"
 * choice and declaration, the register step's ticks, and the review reminders. It finishes only when every file
 * is gone, so a removal that fails is reported rather than hidden behind a success line.
 */
export async function wipeDeviceProgress(): Promise<void> {
  await readNoEvidence();
  await Promise.all(listEvidence().map((entry) => removeEvidence(entry)));
  await writeNoEvidence(false);
  await forgetDeclaration();
  await deleteItemAsync(accountKey(DWP_PREP_TICKS_KEY, await requireSessionAccount()));
  await cancelReviewReminders();
}

/** Runs one action with a busy flag; the result line shows its progress, then its outcome. */
export function useDevAction() {
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState("");
  const runDevAction = useCallback(async (label: string, action: () => Promise<string>) => {
    setBusy(true);
    setResult(`${label}…`);
    try {
      setResult(await action());
    } catch (err) {
      setResult(`${label} failed: ${err instanceof Error ? err.message : String(err)}`);
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, result, runDevAction };
}

type Access = "checking" | "allowed" | { refused: string };

export default function DevScreen() {
  const { resetRun } = useSharedPipRunner();
  const { busy, result, runDevAction } = useDevAction();
  const [access, setAccess] = useState<Access>("checking");

  // Only developer accounts get the tools; the back end refuses everyone else as well.
  useEffect(() => {
    let live = true;
    fetchAccount().then(
      (account) => live && setAccess(account.role === "dev" ? "allowed" : { refused: DEV_ONLY }),
      (err: unknown) => live && setAccess({ refused: err instanceof Error ? err.message : String(err) }),
    );
    return () => {
      live = false;
    };
  }, []);

  const reset = () =>
    runDevAction("Reset", async () => {
      await resetPipProgress();
      await wipeDeviceProgress();
      resetRun();
      return FRESH;
    });
  const fill = () => runDevAction("Fill answer object", async () => `Answer object ${await fillAnswerObject()} is complete`);

  return (
    <ScrollView style={{ background: brand.paper }} contentStyle={{ padding: 16, gap: 12 }}>
      {access === "checking" ? (
        <div style={{ display: "flex", justifyContent: "center", padding: 24 }}>
          <Spinner color={brand.navy} size={24} label="Checking your account" />
        </div>
      ) : access === "allowed" ? (
        <>
          <DevRow title="Fresh account" note="Wipes the PIP progress in BRIX and on this device. You stay signed in.">
            <AccountButton title="Reset" onPress={() => void reset()} disabled={busy} />
          </DevRow>
          <DevRow title="Answer object" note={`Adds a complete answer object (${TEST_CLAIMANT_NAME}) to your claim.`}>
            <AccountButton title="Fill" onPress={() => void fill()} disabled={busy} />
          </DevRow>
          {result ? (
            <p data-part="dev-result" role="status" style={{ margin: 0, color: brand.navy, fontSize: rem(14), padding: "0 4px" }}>
              {result}
            </p>
          ) : null}
        </>
      ) : (
        <p role="alert" style={{ margin: 0, color: brand.navy, fontSize: rem(16), padding: "0 4px" }}>
          {access.refused}
        </p>
      )}
    </ScrollView>
  );
}

export function DevRow({ title, note, children }: { title: string; note: string; children?: ReactNode }) {
  return (
    <div style={{ display: "flex", flexDirection: "row", alignItems: "center", gap: 12, padding: 16, borderRadius: 12, border: `1px solid ${brand.rule}`, background: brand.white }}>
      <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 4 }}>
        <h2 style={{ margin: 0, color: brand.navy, fontSize: rem(17), fontWeight: 700 }}>{title}</h2>
        <p style={{ margin: 0, color: brand.muted, fontSize: rem(14) }}>{note}</p>
      </div>
      {children}
    </div>
  );
}
