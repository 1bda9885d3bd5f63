// The forms and blocks of the account screen. None of them calls the back end: each hands what was
// entered to the screen through its callback, and the screen passes its busy flag back in.
import { useState, type CSSProperties, type ReactNode } from "react";
import type { Account, Address } from "../foundation/account-api";
import { brand } from "../foundation/brand";
import { AccountButton, AccountInput, AccountText, type AccountInputProps } from "../foundation/form-kit";
import {
  canResetPassword,
  checkDetails,
  checkSignUp,
  CODE_LENGTH,
  hasClaimRef,
  hasErrors,
  isCompleteCode,
  isFilled,
  resetPasswordErrors,
  type DetailsErrors,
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

interface FieldProps extends Pick<AccountInputProps, "onChangeText" | "error" | "labelAction"> {
  kind: FieldKind;
  value: string;
  busy: boolean;
}

/** One text field of a form; it cannot be changed while the screen is busy. */
function Field({ kind, value, onChangeText, error, labelAction, busy }: FieldProps) {
  return (
    <AccountInput
      value={value}
      onChangeText={onChangeText}
      {...kind}
      labelAction={labelAction}
      error={error}
      readOnly={busy}
    />
  );
}

// ---------------------------------------------------------------------------------------------------
// Create an account

export interface AccountDetailsFormProps {
  previousDetails?: SignUpDetails | null;
  busy: boolean;
  onSubmit: (details: SignUpDetails) => void;
}

export function AccountDetailsForm({ previousDetails, busy, onSubmit }: AccountDetailsFormProps) {
  const [firstName, setFirstName] = useState(previousDetails?.firstName ?? "");
  const [lastName, setLastName] = useState(previousDetails?.lastName ?? "");
  const [email, setEmail] = useState(previousDetails?.email ?? "");
  const [phone, setPhone] = useState(previousDetails?.phone ?? "");
  const [password, setPassword] = useState(previousDetails?.password ?? "");
  const [confirmPassword, setConfirmPassword] = useState(previousDetails?.password ?? "");
  const [errors, setErrors] = useState<SignUpErrors>({});

  const submit = () => {
    const found = checkSignUp({ firstName, lastName, email, phone, password, confirmPassword });
    setErrors(found);
    if (!hasErrors(found)) onSubmit({ firstName, lastName, email, phone, password });
  };

  return (
    <FormColumn>
      <Field kind={FIRST_NAME} value={firstName} onChangeText={setFirstName} error={errors.firstName} busy={busy} />
      <Field kind={SURNAME} value={lastName} onChangeText={setLastName} error={errors.lastName} busy={busy} />
      <Field kind={EMAIL} value={email} onChangeText={setEmail} error={errors.email} busy={busy} />
      <Field kind={MOBILE} value={phone} onChangeText={setPhone} error={errors.phone} busy={busy} />
      <Field
        kind={passwordField("Password", "new-password")}
        value={password}
        onChangeText={setPassword}
        error={errors.password}
        busy={busy}
      />
      <Field
        kind={passwordField("Confirm password", "new-password")}
        value={confirmPassword}
        onChangeText={setConfirmPassword}
        error={errors.confirmPassword}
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
}

function CodeInput({ code, setCode, busy }: { code: string; setCode: (code: string) => void; busy: boolean }) {
  return (
    <AccountInput
      label="Code"
      value={code}
      onChangeText={(text) => setCode(text.slice(0, CODE_LENGTH))}
      inputMode="numeric"
      maxLength={CODE_LENGTH}
      autoComplete="one-time-code"
      readOnly={busy}
    />
  );
}

export function VerificationCodeForm({ phone, busy, onVerify, onChangeDetails }: VerificationCodeFormProps) {
  const [code, setCode] = useState("");
  return (
    <FormColumn>
      <AccountText>We've texted a 6-digit code to {phone}.</AccountText>
      <CodeInput code={code} setCode={setCode} busy={busy} />
      <AccountButton title="Verify" disabled={busy || !isCompleteCode(code)} onPress={() => onVerify(code)} submit />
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
}

export function SignInForm({ busy, onSignIn, onForgotPassword, onCreateAccountInstead }: SignInFormProps) {
  const [phone, setPhone] = useState("");
  const [password, setPassword] = useState("");
  const ready = isFilled(phone) && password !== "";
  return (
    <FormColumn>
      <Field kind={MOBILE} value={phone} onChangeText={setPhone} busy={busy} />
      <Field
        kind={passwordField("Password", "current-password")}
        value={password}
        onChangeText={setPassword}
        labelAction={{ title: "Forgot your password?", onPress: onForgotPassword, disabled: busy }}
        busy={busy}
      />
      <AccountButton
        title={busy ? "Signing in…" : "Sign in"}
        busy={busy}
        disabled={!ready}
        onPress={() => onSignIn(phone, password)}
        submit
      />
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

export function ForgotPasswordForm({ busy, onSendCode, onBackToSignIn }: ForgotPasswordFormProps) {
  const [phone, setPhone] = useState("");
  return (
    <FormColumn>
      <AccountText>Enter the mobile number on your account and we'll text you a code.</AccountText>
      <Field kind={MOBILE} value={phone} onChangeText={setPhone} busy={busy} />
      <AccountButton title="Text me a code" disabled={busy || !isFilled(phone)} onPress={() => onSendCode(phone)} submit />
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
}

export function ResetPasswordForm({ phone, busy, onReset, onSendAnotherCode }: ResetPasswordFormProps) {
  const [code, setCode] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const errors = resetPasswordErrors(newPassword, confirm);
  return (
    <FormColumn>
      <AccountText>If {phone} has an account, we've texted it a 6-digit code.</AccountText>
      <CodeInput code={code} setCode={setCode} busy={busy} />
      <Field
        kind={passwordField("New password", "new-password")}
        value={newPassword}
        onChangeText={setNewPassword}
        error={errors.newPassword}
        busy={busy}
      />
      <Field
        kind={passwordField("Confirm new password", "new-password")}
        value={confirm}
        onChangeText={setConfirm}
        error={errors.confirm}
        busy={busy}
      />
      <AccountButton
        title="Set new password"
        disabled={busy || !canResetPassword(code, newPassword, confirm)}
        onPress={() => onReset(code, newPassword)}
        submit
      />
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

export function AccountDetailsCard({ details, busy, onSave }: AccountDetailsCardProps) {
  const [working, setWorking] = useState<WorkingCopy | null>(null);
  const [errors, setErrors] = useState<DetailsErrors>({});
  const addressShown = hasClaimRef(details.leadRef);
  const address = { ...EMPTY_ADDRESS, ...(details.address ?? {}) };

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
            setErrors({});
          }}
        />
      </Column>
    );
  }

  const setAddress = (key: keyof Address, value: string) =>
    setWorking((w) => (w ? { ...w, address: { ...w.address, [key]: value } } : w));

  const save = async () => {
    const found = checkDetails(
      { firstName: working.firstName, lastName: working.lastName, postcode: working.address.postcode },
      addressShown,
    );
    setErrors(found);
    if (hasErrors(found)) return;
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
      <Field
        kind={FIRST_NAME}
        value={working.firstName}
        onChangeText={(firstName) => setWorking({ ...working, firstName })}
        error={errors.firstName}
        busy={busy}
      />
      <Field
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
          setErrors({});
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
