// The forms and blocks of the account screen. None of them calls the back end: each hands what was
// entered to the screen through its callback, and the screen passes its busy flag back in.
import { useId, useState, type CSSProperties, type ReactNode } from "react";
import type { Account, Address } from "../foundation/account-api";
import { brand } from "../foundation/brand";
import { AccountButton, AccountInput, AccountText, ErrorSummary, type AccountInputProps, type FormProblem } from "../foundation/form-kit";
import {
  checkCode,
  checkDetails,
  checkPhoneGiven,
  checkReset,
  checkSignIn,
  checkSignUp,
  CODE_LENGTH,
  hasClaimRef,
  hasErrors,
  resetPasswordErrors,
  stillShown,
  type DetailsErrors,
  type Problems,
  type SignUpDetails,
  type SignUpErrors,
} from "./validation";
import { rem } from "../foundation/ui";

const column: CSSProperties = { display: "flex", flexDirection: "column", gap: 20 };

function Column({ children, gap = 20 }: { children: ReactNode; gap?: number }) {
  return <div style={{ ...column, gap }}>{children}</div>;
}

/**
 * A form laid out as a column: Enter in one of its fields presses its submit button, whose own press
 * does the work (and does nothing while the button is inactive); the page itself never navigates.
 */
function FormColumn({ children }: { children: ReactNode }) {
  return (
    <form noValidate onSubmit={(e) => e.preventDefault()} style={column}>
      {children}
    </form>
  );
}

// What sets one kind of field apart: its label and the hints for the keyboard and for autofill.
type FieldKind = Pick<AccountInputProps, "label" | "type" | "inputMode" | "autoCapitalize" | "autoComplete" | "secureTextEntry">;

const FIRST_NAME: FieldKind = { label: "First name", autoCapitalize: "words", autoComplete: "given-name" };
const SURNAME: FieldKind = { label: "Surname", autoCapitalize: "words", autoComplete: "family-name" };
const EMAIL: FieldKind = { label: "Email (optional)", inputMode: "email", autoCapitalize: "none", autoComplete: "email" };
const MOBILE: FieldKind = { label: "Mobile number", type: "tel", inputMode: "tel", autoComplete: "tel" };

function passwordField(label: string, autoComplete: "new-password" | "current-password"): FieldKind {
  return { label, secureTextEntry: true, autoComplete };
}

interface FieldProps extends Pick<AccountInputProps, "id" | "onChangeText" | "error" | "errorId" | "invalidBy" | "labelAction"> {
  kind: FieldKind;
  value: string;
  busy: boolean;
}

/** One text field of a form; it cannot be changed while the screen is busy. */
function Field({ kind, value, busy, ...rest }: FieldProps) {
  return <AccountInput value={value} {...kind} {...rest} readOnly={busy} />;
}

/** A refusal of the back end that concerns the form's fields (a wrong sign-in, a wrong code); `seq` tells one refusal from the next. */
export interface Refusal {
  text: string;
  seq: number;
}

/**
 * The problems a form shows, as government services show them: every problem of its fields at each
 * submit, each gone as soon as its field is put right, none added between submits; and a refusal of the
 * back end tied to the fields it concerns until one of them changes. `attempt` changes with each failed
 * submit and each new refusal, so that the summary takes focus.
 */
function useFormProblems<F extends string>(fields: readonly F[], current: Problems<F>, refusal: Refusal | null | undefined) {
  const [shown, setShown] = useState<Problems<F>>({});
  const [failedSubmits, setFailedSubmits] = useState(0);
  const [settledRefusal, setSettledRefusal] = useState(0);
  const kept = stillShown(shown, current);
  if (kept !== shown) setShown(kept);
  const base = useId();
  const ids = Object.fromEntries([...fields, "refusal"].map((f) => [f, `${base}${f}`])) as Record<F | "refusal", string>;
  const refused = refusal && refusal.seq !== settledRefusal ? refusal.text : "";
  return {
    shown: kept,
    ids,
    refused,
    attempt: failedSubmits + (refusal?.seq ?? 0),
    /** The summary's lines: each field's problem in the form's order, then the refusal, led to `refusedAt`. */
    problems(refusedAt?: F): FormProblem[] {
      const lines = fields.filter((f) => kept[f] !== undefined).map((f) => ({ field: ids[f], text: kept[f]! }));
      return refused && refusedAt ? [...lines, { field: ids[refusedAt], text: refused }] : lines;
    },
    /** Checks the whole form: true when it may be sent. */
    submit(): boolean {
      setShown(current);
      if (!hasErrors(current)) return true;
      setFailedSubmits((n) => n + 1);
      return false;
    },
    /** A field the refusal concerns has changed: the refusal no longer holds. */
    changed() {
      if (refusal) setSettledRefusal(refusal.seq);
    },
    reset() {
      setShown({});
    },
  };
}

// ---------------------------------------------------------------------------------------------------
// Create an account

export interface AccountDetailsFormProps {
  previousDetails?: SignUpDetails | null;
  busy: boolean;
  onSubmit: (details: SignUpDetails) => void;
}

const SIGN_UP_FIELDS = ["firstName", "lastName", "email", "phone", "password", "confirmPassword"] as const;

export function AccountDetailsForm({ previousDetails, busy, onSubmit }: AccountDetailsFormProps) {
  const [firstName, setFirstName] = useState(previousDetails?.firstName ?? "");
  const [lastName, setLastName] = useState(previousDetails?.lastName ?? "");
  const [email, setEmail] = useState(previousDetails?.email ?? "");
  const [phone, setPhone] = useState(previousDetails?.phone ?? "");
  const [password, setPassword] = useState(previousDetails?.password ?? "");
  const [confirmPassword, setConfirmPassword] = useState(previousDetails?.password ?? "");
  const current: SignUpErrors = checkSignUp({ firstName, lastName, email, phone, password, confirmPassword });
  const form = useFormProblems(SIGN_UP_FIELDS, current, null);
  const { shown, ids } = form;

  const submit = () => {
    if (form.submit()) onSubmit({ firstName, lastName, email, phone, password });
  };

  return (
    <FormColumn>
      <ErrorSummary problems={form.problems()} attempt={form.attempt} />
      <Field id={ids.firstName} kind={FIRST_NAME} value={firstName} onChangeText={setFirstName} error={shown.firstName} busy={busy} />
      <Field id={ids.lastName} kind={SURNAME} value={lastName} onChangeText={setLastName} error={shown.lastName} busy={busy} />
      <Field id={ids.email} kind={EMAIL} value={email} onChangeText={setEmail} error={shown.email} busy={busy} />
      <Field id={ids.phone} kind={MOBILE} value={phone} onChangeText={setPhone} error={shown.phone} busy={busy} />
      <Field
        id={ids.password}
        kind={passwordField("Password", "new-password")}
        value={password}
        onChangeText={setPassword}
        error={shown.password}
        busy={busy}
      />
      <Field
        id={ids.confirmPassword}
        kind={passwordField("Confirm password", "new-password")}
        value={confirmPassword}
        onChangeText={setConfirmPassword}
        error={shown.confirmPassword}
        busy={busy}
      />
      <AccountButton title={busy ? "Creating account…" : "Create account"} busy={busy} onPress={submit} submit />
    </FormColumn>
  );
}

// ---------------------------------------------------------------------------------------------------
// Confirm the mobile number

export interface VerificationCodeFormProps {
  phone: string;
  busy: boolean;
  onVerify: (code: string) => void;
  onChangeDetails: () => void;
  /** The back end's refusal of the code. */
  refusal?: Refusal | null;
}

function CodeInput({ id, code, setCode, busy, error }: { id: string; code: string; setCode: (code: string) => void; busy: boolean; error?: string }) {
  return (
    <AccountInput
      id={id}
      label="Code"
      value={code}
      onChangeText={(text) => setCode(text.slice(0, CODE_LENGTH))}
      inputMode="numeric"
      maxLength={CODE_LENGTH}
      autoComplete="one-time-code"
      readOnly={busy}
      error={error}
    />
  );
}

const CODE_FIELDS = ["code"] as const;

export function VerificationCodeForm({ phone, busy, onVerify, onChangeDetails, refusal }: VerificationCodeFormProps) {
  const [code, setCode] = useState("");
  const form = useFormProblems(CODE_FIELDS, checkCode(code), refusal);
  return (
    <FormColumn>
      <ErrorSummary problems={form.problems("code")} attempt={form.attempt} />
      <AccountText>We've texted a 6-digit code to {phone}.</AccountText>
      <CodeInput
        id={form.ids.code}
        code={code}
        setCode={(text) => {
          setCode(text);
          form.changed();
        }}
        busy={busy}
        error={form.shown.code ?? (form.refused || undefined)}
      />
      <AccountButton title="Verify" disabled={busy} onPress={() => form.submit() && onVerify(code)} submit />
      <AccountButton title="Change details" variant="link" disabled={busy} onPress={onChangeDetails} />
    </FormColumn>
  );
}

// ---------------------------------------------------------------------------------------------------
// Sign in

export interface SignInFormProps {
  busy: boolean;
  onSignIn: (phone: string, password: string) => void;
  onForgotPassword: () => void;
  onCreateAccountInstead: () => void;
  /** The back end's refusal of the number and password. */
  refusal?: Refusal | null;
}

const SIGN_IN_FIELDS = ["phone", "password"] as const;

export function SignInForm({ busy, onSignIn, onForgotPassword, onCreateAccountInstead, refusal }: SignInFormProps) {
  const [phone, setPhone] = useState("");
  const [password, setPassword] = useState("");
  const form = useFormProblems(SIGN_IN_FIELDS, checkSignIn(phone, password), refusal);
  const { shown, ids, refused } = form;
  // A refused sign-in concerns both fields: its line stands under the password, and the number is
  // marked with it too.
  return (
    <FormColumn>
      <ErrorSummary problems={form.problems("phone")} attempt={form.attempt} />
      <Field
        id={ids.phone}
        kind={MOBILE}
        value={phone}
        onChangeText={(text) => {
          setPhone(text);
          form.changed();
        }}
        error={shown.phone}
        invalidBy={refused ? ids.refusal : undefined}
        busy={busy}
      />
      <Field
        id={ids.password}
        kind={passwordField("Password", "current-password")}
        value={password}
        onChangeText={(text) => {
          setPassword(text);
          form.changed();
        }}
        labelAction={{ title: "Forgot your password?", onPress: onForgotPassword, disabled: busy }}
        error={shown.password ?? (refused || undefined)}
        errorId={shown.password ? undefined : ids.refusal}
        busy={busy}
      />
      <AccountButton title={busy ? "Signing in…" : "Sign in"} busy={busy} onPress={() => form.submit() && onSignIn(phone, password)} submit />
      <AccountButton title="Create an account instead" variant="link" disabled={busy} onPress={onCreateAccountInstead} />
    </FormColumn>
  );
}

// ---------------------------------------------------------------------------------------------------
// Forgotten password

export interface ForgotPasswordFormProps {
  busy: boolean;
  onSendCode: (phone: string) => void;
  onBackToSignIn: () => void;
}

const PHONE_FIELDS = ["phone"] as const;

export function ForgotPasswordForm({ busy, onSendCode, onBackToSignIn }: ForgotPasswordFormProps) {
  const [phone, setPhone] = useState("");
  const form = useFormProblems(PHONE_FIELDS, checkPhoneGiven(phone), null);
  return (
    <FormColumn>
      <ErrorSummary problems={form.problems()} attempt={form.attempt} />
      <AccountText>Enter the mobile number on your account and we'll text you a code.</AccountText>
      <Field id={form.ids.phone} kind={MOBILE} value={phone} onChangeText={setPhone} error={form.shown.phone} busy={busy} />
      <AccountButton title="Text me a code" disabled={busy} onPress={() => form.submit() && onSendCode(phone)} submit />
      <AccountButton title="Back to sign in" variant="link" disabled={busy} onPress={onBackToSignIn} />
    </FormColumn>
  );
}

// ---------------------------------------------------------------------------------------------------
// Reset the password

export interface ResetPasswordFormProps {
  phone: string;
  busy: boolean;
  onReset: (code: string, newPassword: string) => void;
  onSendAnotherCode: () => void;
  /** The back end's refusal of the code. */
  refusal?: Refusal | null;
}

const RESET_FIELDS = ["code", "newPassword", "confirm"] as const;

export function ResetPasswordForm({ phone, busy, onReset, onSendAnotherCode, refusal }: ResetPasswordFormProps) {
  const [code, setCode] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const form = useFormProblems(RESET_FIELDS, checkReset(code, newPassword, confirm), refusal);
  const { shown, ids } = form;
  // The password lines also follow the entries as they are typed.
  const typed = resetPasswordErrors(newPassword, confirm);
  return (
    <FormColumn>
      <ErrorSummary problems={form.problems("code")} attempt={form.attempt} />
      <AccountText>If {phone} has an account, we've texted it a 6-digit code.</AccountText>
      <CodeInput
        id={ids.code}
        code={code}
        setCode={(text) => {
          setCode(text);
          form.changed();
        }}
        busy={busy}
        error={shown.code ?? (form.refused || undefined)}
      />
      <Field
        id={ids.newPassword}
        kind={passwordField("New password", "new-password")}
        value={newPassword}
        onChangeText={setNewPassword}
        error={shown.newPassword ?? typed.newPassword}
        busy={busy}
      />
      <Field
        id={ids.confirm}
        kind={passwordField("Confirm new password", "new-password")}
        value={confirm}
        onChangeText={setConfirm}
        error={shown.confirm ?? typed.confirm}
        busy={busy}
      />
      <AccountButton title="Set new password" disabled={busy} onPress={() => form.submit() && onReset(code, newPassword)} submit />
      <AccountButton title="Send another code" variant="link" disabled={busy} onPress={onSendAnotherCode} />
    </FormColumn>
  );
}

// ---------------------------------------------------------------------------------------------------
// The signed-in account

const rowLabel: CSSProperties = { color: brand.muted, fontSize: rem(14), lineHeight: rem(20), fontWeight: 600, margin: 0 };
const rowValue: CSSProperties = { color: brand.navy, fontSize: rem(18), lineHeight: rem(26), margin: 0, whiteSpace: "pre-line" };
const note: CSSProperties = { color: brand.muted, fontSize: rem(14), lineHeight: rem(20), margin: 0 };

function DetailRow({ label, value }: { label: string; value: string }) {
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <p style={rowLabel}>{label}</p>
      <p style={rowValue}>{value.trim() === "" ? "Not given" : value}</p>
    </div>
  );
}

export interface AccountChangesValue {
  firstName: string;
  lastName: string;
  address: Address;
}

export interface AccountDetailsCardProps {
  details: Account;
  busy: boolean;
  onSave: (changes: AccountChangesValue) => Promise<boolean>;
}

const EMPTY_ADDRESS: Address = { line1: "", line2: "", city: "", county: "", postcode: "" };

const ADDRESS_FIELDS: { key: keyof Address; kind: FieldKind }[] = [
  { key: "line1", kind: { label: "Address line 1", autoCapitalize: "words", autoComplete: "address-line1" } },
  { key: "line2", kind: { label: "Address line 2 (optional)", autoCapitalize: "words", autoComplete: "address-line2" } },
  { key: "city", kind: { label: "Town or city", autoCapitalize: "words" } },
  { key: "county", kind: { label: "County (optional)", autoCapitalize: "words" } },
  { key: "postcode", kind: { label: "Postcode", autoCapitalize: "characters", autoComplete: "postal-code" } },
];

interface WorkingCopy {
  firstName: string;
  lastName: string;
  address: Address;
}

const DETAILS_FIELDS = ["firstName", "lastName", "postcode"] as const;

export function AccountDetailsCard({ details, busy, onSave }: AccountDetailsCardProps) {
  const [working, setWorking] = useState<WorkingCopy | null>(null);
  const addressShown = hasClaimRef(details.leadRef);
  const address = { ...EMPTY_ADDRESS, ...(details.address ?? {}) };
  const current: DetailsErrors = working
    ? checkDetails({ firstName: working.firstName, lastName: working.lastName, postcode: working.address.postcode }, addressShown)
    : {};
  const form = useFormProblems(DETAILS_FIELDS, current, null);
  const { shown: errors, ids } = form;

  if (working === null) {
    const addressLines = ADDRESS_FIELDS.map(({ key }) => address[key]).filter((part) => part !== "");
    return (
      <Column>
        <DetailRow label="Name" value={`${details.firstName} ${details.lastName}`} />
        <DetailRow label="Mobile number" value={details.phone ?? ""} />
        {addressShown ? <DetailRow label="Address" value={addressLines.join("\n")} /> : null}
        <AccountButton
          title="Edit my details"
          disabled={busy}
          onPress={() => {
            setWorking({ firstName: details.firstName, lastName: details.lastName, address: { ...address } });
            form.reset();
          }}
        />
      </Column>
    );
  }

  const setAddress = (key: keyof Address, value: string) =>
    setWorking((w) => (w ? { ...w, address: { ...w.address, [key]: value } } : w));

  const save = async () => {
    if (!form.submit()) return;
    const { line1, line2, city, county, postcode } = working.address;
    const saved = await onSave({
      firstName: working.firstName,
      lastName: working.lastName,
      address: { line1, line2, city, county, postcode },
    });
    if (saved) setWorking(null);
  };

  return (
    <Column>
      <ErrorSummary problems={form.problems()} attempt={form.attempt} />
      <Field
        id={ids.firstName}
        kind={FIRST_NAME}
        value={working.firstName}
        onChangeText={(firstName) => setWorking({ ...working, firstName })}
        error={errors.firstName}
        busy={busy}
      />
      <Field
        id={ids.lastName}
        kind={SURNAME}
        value={working.lastName}
        onChangeText={(lastName) => setWorking({ ...working, lastName })}
        error={errors.lastName}
        busy={busy}
      />
      <Column gap={8}>
        <DetailRow label="Mobile number" value={details.phone ?? ""} />
        <p style={note}>Your mobile number is your sign-in, so it can’t be changed here. Call Quillory to change it.</p>
      </Column>
      {addressShown
        ? ADDRESS_FIELDS.map(({ key, kind }) => (
            <Field
              key={key}
              id={key === "postcode" ? ids.postcode : undefined}
              kind={kind}
              value={working.address[key]}
              onChangeText={(value) => setAddress(key, value)}
              error={key === "postcode" ? errors.postcode : undefined}
              busy={busy}
            />
          ))
        : null}
      <AccountButton title={busy ? "Saving…" : "Save"} busy={busy} onPress={() => void save()} />
      <AccountButton
        title="Cancel"
        variant="link"
        disabled={busy}
        onPress={() => {
          setWorking(null);
          form.reset();
        }}
      />
    </Column>
  );
}

export function ClaimLinkResult({ leadRef }: { leadRef: string | null | undefined }) {
  if (!hasClaimRef(leadRef)) {
    return (
      <AccountText>
        Your account is set up, but we couldn't match it to your claim. Please call Quillory and we'll link it for you.
      </AccountText>
    );
  }
  return (
    <Column gap={4}>
      <AccountText>Your account is linked to your claim:</AccountText>
      <AccountText type="subtitle">{leadRef}</AccountText>
    </Column>
  );
}

export function DeleteAccountButton({ busy, onDelete }: { busy: boolean; onDelete: () => void }) {
  const [open, setOpen] = useState(false);
  // The polite live region stays on the page in both states, so the box is announced as it opens.
  return (
    <div aria-live="polite" data-part="delete-account" style={{ display: "flex", flexDirection: "column" }}>
      {open ? (
        <div
          style={{
            display: "flex",
            flexDirection: "column",
            gap: 10,
            padding: 16,
            borderRadius: 14,
            border: `1px solid ${brand.error}`,
            background: "#FBEFF0",
          }}
        >
          <h2 style={{ fontSize: rem(17), fontWeight: 600, color: brand.navy, margin: 0 }}>Delete your account?</h2>
          <p style={{ fontSize: rem(15), lineHeight: rem(22), color: brand.muted, margin: 0 }}>
            This deletes your app login. Your claim with Quillory isn’t affected.
          </p>
          <AccountButton title="Delete my account" color={brand.error} busy={busy} onPress={onDelete} />
          <AccountButton title="Cancel" variant="link" disabled={busy} onPress={() => setOpen(false)} />
        </div>
      ) : (
        <AccountButton title="Delete my account" variant="link" disabled={busy} onPress={() => setOpen(true)} />
      )}
    </div>
  );
}
