// The account screen: signing in, creating an account and confirming its mobile number, resetting
// the password, and, once signed in, the account's details, sign-out and deletion.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  confirmPhone,
  createAccount,
  deleteAccount,
  fetchAccount,
  requestPasswordReset,
  requireSessionAccount,
  resetPassword,
  signIn,
  signOut,
  updateAccount,
  type Account,
} from "../foundation/account-api";
import { BrixError, shownMessage } from "../foundation/brix";
import { brand } from "../foundation/brand";
import { AccountButton, AccountText } from "../foundation/form-kit";
import { useRouter } from "../foundation/navigation";
import { useSession } from "../foundation/session";
import { liveLineStyle } from "../foundation/ui";
import { clearSessionToken, readSessionToken, tourSeen } from "../foundation/storage";
import { forgetAccountRecords } from "./account-records";
import { AccountShell } from "./AccountShell";
import {
  AccountDetailsCard,
  AccountDetailsForm,
  ClaimLinkResult,
  DeleteAccountButton,
  ForgotPasswordForm,
  ResetPasswordForm,
  SignInForm,
  VerificationCodeForm,
  type AccountChangesValue,
  type Refusal,
} from "./forms";
import type { SignUpDetails } from "./validation";

type AccountStep = "loading" | "signIn" | "details" | "code" | "forgotPassword" | "resetPassword" | "done";

const RESET_DESCRIPTION = "Let’s help you get back into your account.";

const STEP_TEXTS: Record<AccountStep, { title: string; description?: string }> = {
  loading: { title: "Your account" },
  signIn: { title: "Welcome back.", description: "Sign in to continue with your benefits application." },
  details: { title: "Create account" },
  code: { title: "Create account", description: "One quick check to confirm your mobile number." },
  forgotPassword: { title: "Reset your password", description: RESET_DESCRIPTION },
  resetPassword: { title: "Reset your password", description: RESET_DESCRIPTION },
  done: { title: "Your account", description: "Your account, connected to your Quillory claim." },
};

const messageOf = shownMessage;

/** A refusal of the back end with one of these statuses concerns what was typed in the step's fields. */
const refusedWith =
  (...statuses: number[]) =>
  (failure: unknown): boolean =>
    failure instanceof BrixError && statuses.includes(failure.status);
const WRONG_SIGN_IN = refusedWith(401);
const WRONG_CODE = refusedWith(400);

export default function ManageAccountScreen() {
  const router = useRouter();
  const { setSignedIn } = useSession();

  const [step, setStep] = useState<AccountStep>("loading");
  const [previousDetails, setPreviousDetails] = useState<SignUpDetails | null>(null);
  const [accountId, setAccountId] = useState("");
  const [resetPhone, setResetPhone] = useState("");
  const [account, setAccount] = useState<Account | null>(null);
  const [leadRef, setLeadRef] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState("");
  const [notice, setNotice] = useState("");
  // A refusal that concerns the step's fields is shown at them, by the step's form.
  const [refusal, setRefusal] = useState<Refusal | null>(null);
  const refusals = useRef(0);

  // A new step takes the place of the form the claimant was in: focus goes to its title, as on a new
  // screen (the first step after opening keeps the focus the screen gave its heading).
  const titleHeading = useRef<HTMLHeadingElement>(null);
  const lastStep = useRef(step);
  useEffect(() => {
    const before = lastStep.current;
    lastStep.current = step;
    if (before !== step && before !== "loading") titleHeading.current?.focus();
  }, [step]);

  // Results that arrive after the screen has been left are dropped.
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    (async () => {
      try {
        const token = await readSessionToken();
        if (!current) return;
        if (token === null) {
          setStep("signIn");
          return;
        }
        const found = await fetchAccount();
        if (!current) return;
        setAccount(found);
        setLeadRef(found.leadRef ?? null);
        setStep("done");
      } catch (failure) {
        if (!current) return;
        if (failure instanceof BrixError && failure.status === 401) {
          await clearSessionToken().catch(() => undefined);
          if (!current) return;
          setSignedIn(false);
        } else {
          setProblem(messageOf(failure));
        }
        setStep("signIn");
      }
    })();
    return () => {
      current = false;
    };
  }, [setSignedIn]);

  /** A change of step without a back-end call. */
  const go = useCallback((next: AccountStep) => {
    setProblem("");
    setNotice("");
    setRefusal(null);
    setStep(next);
  }, []);

  /**
   * Runs one back-end step: busy while it runs, its failure on the problem line, or, when `atFields`
   * says the refusal concerns what was typed, at the step's fields.
   */
  const backEndStep = useCallback(async (calls: () => Promise<void>, atFields?: (failure: unknown) => boolean) => {
    setBusy(true);
    setProblem("");
    setNotice("");
    setRefusal(null);
    try {
      await calls();
    } catch (failure) {
      if (!live.current) return;
      if (atFields?.(failure)) setRefusal({ text: messageOf(failure), seq: ++refusals.current });
      else setProblem(messageOf(failure));
    } finally {
      if (live.current) setBusy(false);
    }
  }, []);

  /** After a new session: the tour on a device that has not seen it, else home. */
  const afterSignIn = useCallback(async () => {
    const seen = await tourSeen();
    if (!live.current) return;
    setSignedIn(true);
    router.replace(seen ? "/" : "/tour");
  }, [setSignedIn, router]);

  /** A back-end step that starts a new session, then moves on as after signing in. */
  const signInStep = (startSession: () => Promise<unknown>, atFields: (failure: unknown) => boolean) =>
    void backEndStep(async () => {
      await startSession();
      if (live.current) await afterSignIn();
    }, atFields);

  const forgetAccount = () => {
    setSignedIn(false);
    setAccount(null);
    setLeadRef(null);
  };

  const save = async (changes: AccountChangesValue): Promise<boolean> => {
    let saved = false;
    await backEndStep(async () => {
      const updated = await updateAccount(changes);
      if (!live.current) return;
      setAccount(updated);
      setLeadRef(updated.leadRef ?? null);
      setNotice("Your details are saved.");
      saved = true;
    });
    return saved;
  };

  let content: React.ReactNode = null;
  switch (step) {
    case "loading":
      content = <AccountText>Checking your account…</AccountText>;
      break;
    case "signIn":
      content = (
        <SignInForm
          busy={busy}
          onSignIn={(phone, password) => signInStep(() => signIn(phone, password), WRONG_SIGN_IN)}
          refusal={refusal}
          onForgotPassword={() => go("forgotPassword")}
          onCreateAccountInstead={() => go("details")}
        />
      );
      break;
    case "details":
      content = (
        <>
          <AccountDetailsForm
            previousDetails={previousDetails}
            busy={busy}
            onSubmit={(details) => {
              setPreviousDetails(details);
              void backEndStep(async () => {
                const id = await createAccount(details);
                if (!live.current) return;
                setAccountId(id);
                setStep("code");
              });
            }}
          />
          <AccountButton title="Already have an account? Sign in" variant="link" disabled={busy} onPress={() => go("signIn")} />
        </>
      );
      break;
    case "code":
      content = (
        <VerificationCodeForm
          phone={previousDetails?.phone ?? ""}
          busy={busy}
          onVerify={(code) => signInStep(() => confirmPhone(accountId, code), WRONG_CODE)}
          refusal={refusal}
          onChangeDetails={() => go("details")}
        />
      );
      break;
    case "forgotPassword":
      content = (
        <ForgotPasswordForm
          busy={busy}
          onSendCode={(phone) => {
            setResetPhone(phone);
            void backEndStep(async () => {
              await requestPasswordReset(phone);
              if (live.current) setStep("resetPassword");
            });
          }}
          onBackToSignIn={() => go("signIn")}
        />
      );
      break;
    case "resetPassword":
      content = (
        <ResetPasswordForm
          phone={resetPhone}
          busy={busy}
          onReset={(code, newPassword) => signInStep(() => resetPassword(resetPhone, code, newPassword), WRONG_CODE)}
          refusal={refusal}
          onSendAnotherCode={() => go("forgotPassword")}
        />
      );
      break;
    case "done":
      content = (
        <>
          {account ? <AccountDetailsCard details={account} busy={busy} onSave={save} /> : null}
          <ClaimLinkResult leadRef={leadRef} />
          <AccountButton title="Show me around" variant="link" disabled={busy} onPress={() => router.push("/tour")} />
          {account?.role === "dev" ? (
            <AccountButton title="Dev tools" variant="link" disabled={busy} onPress={() => router.push("/dev")} />
          ) : null}
          <AccountButton
            title="Sign out"
            variant="link"
            disabled={busy}
            onPress={() =>
              void backEndStep(async () => {
                await signOut();
                if (!live.current) return;
                forgetAccount();
                setStep("signIn");
                setNotice("You are signed out.");
              })
            }
          />
          <DeleteAccountButton
            busy={busy}
            onDelete={() =>
              void backEndStep(async () => {
                // The records on this computer are the account's by its phone, known only while signed in.
                const phone = await requireSessionAccount();
                await deleteAccount();
                const removed = forgetAccountRecords(phone);
                if (live.current) {
                  forgetAccount();
                  setStep("details");
                }
                // A record that could not be removed is named on the problem line.
                await removed;
                if (live.current) setNotice("Your account has been deleted.");
              })
            }
          />
        </>
      );
      break;
  }

  const { title, description } = STEP_TEXTS[step];
  return (
    <AccountShell title={title} description={description} titleRef={titleHeading}>
      {content}
      {notice ? <AccountText data-part="notice">{notice}</AccountText> : null}
      <AccountText role="alert" style={liveLineStyle(problem, { color: brand.error })}>
        {problem}
      </AccountText>
    </AccountShell>
  );
}
