import { useEffect, useId, useRef, useState, type CSSProperties, type HTMLAttributes, type InputHTMLAttributes, type FocusEvent } from "react";
import { brand } from "./brand";
import { SymbolView } from "./symbol";
import { Pressable, rem, Spinner, VISUALLY_HIDDEN } from "./ui";

const bodyStyle: CSSProperties = { color: brand.muted, fontSize: rem(17), lineHeight: rem(26), margin: 0 };
const subtitleStyle: CSSProperties = { color: brand.navy, fontSize: rem(24), lineHeight: rem(32), fontWeight: 600, margin: 0 };

export interface AccountTextProps extends HTMLAttributes<HTMLParagraphElement> {
  type?: string;
  style?: CSSProperties;
}

/** Body text (muted, 17/26), or with type "subtitle" the subtitle style (navy, 24/32, 600). */
export function AccountText({ type, style, ...rest }: AccountTextProps) {
  return <p {...rest} style={{ ...(type === "subtitle" ? subtitleStyle : bodyStyle), ...style }} />;
}

export interface AccountButtonProps {
  title: string;
  onPress?: () => void;
  disabled?: boolean;
  busy?: boolean;
  variant?: "primary" | "link";
  color?: string;
  /** The button of its form that Enter in a field presses. */
  submit?: boolean;
}

export function AccountButton({ title, onPress, disabled, busy, variant = "primary", color, submit }: AccountButtonProps) {
  const link = variant === "link";
  const inactive = Boolean(disabled || busy);
  return (
    <Pressable
      type={submit ? "submit" : "button"}
      onPress={onPress}
      disabled={disabled}
      busy={busy}
      style={({ pressed }) => ({
        minHeight: link ? 48 : 56,
        borderRadius: 12,
        background: link ? "transparent" : (color ?? brand.navy),
        padding: link ? "10px 20px" : "14px 20px",
        flexDirection: "row",
        alignItems: "center",
        justifyContent: "center",
        gap: 10,
        opacity: inactive ? 0.5 : pressed ? 0.75 : 1,
      })}
    >
      {busy ? <Spinner color={link ? brand.navy : brand.white} /> : null}
      <span
        style={{
          color: link ? brand.navy : brand.white,
          fontSize: rem(link ? 16 : 18),
          lineHeight: rem(26),
          fontWeight: 600,
          textAlign: "center",
          textDecoration: link ? "underline" : undefined,
        }}
      >
        {title}
      </span>
    </Pressable>
  );
}

export interface LabelAction {
  title: string;
  onPress?: () => void;
  disabled?: boolean;
}

export interface AccountInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "style"> {
  label: string;
  /** The field's problem, shown under it; the field is then marked invalid and described by it. */
  error?: string | null;
  /** The id to give the error line, so that another field with the same problem can be described by it. */
  errorId?: string;
  /** Another field's error line that this field's problem is told in: the field is marked invalid and described by it. */
  invalidBy?: string;
  labelAction?: LabelAction;
  secureTextEntry?: boolean;
  style?: CSSProperties;
  autoCapitalize?: string;
  /** Called with the new text on every change. */
  onChangeText?: (text: string) => void;
}

/** The name of a secret field's toggle: "Show password" for the field "Password", "Show confirm password" for "Confirm password". */
export function revealName(label: string, revealed: boolean): string {
  return `${revealed ? "Hide" : "Show"} ${label.charAt(0).toLowerCase()}${label.slice(1)}`;
}

export function AccountInput({ label, error, errorId, invalidBy, labelAction, secureTextEntry, style, onFocus, onBlur, onChangeText, onChange, autoCapitalize, ...rest }: AccountInputProps) {
  const [focused, setFocused] = useState(false);
  const [revealed, setRevealed] = useState(false);
  const ownId = useId();
  const hintId = errorId ?? ownId;
  const hasError = Boolean(error);
  const describedBy = hasError ? hintId : invalidBy;
  const invalid = Boolean(describedBy);
  return (
    <div data-field="" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <div style={{ display: "flex", flexDirection: "row", flexWrap: "wrap", justifyContent: "space-between", alignItems: "center", columnGap: 12 }}>
        <span style={{ color: brand.navy, fontSize: rem(16), lineHeight: rem(24), fontWeight: 600 }}>{label}</span>
        {labelAction ? (
          <Pressable
            onPress={labelAction.onPress}
            disabled={labelAction.disabled}
            style={({ pressed }) => ({
              minHeight: 44,
              alignItems: "center",
              justifyContent: "center",
              opacity: labelAction.disabled ? 0.5 : pressed ? 0.75 : 1,
            })}
          >
            <span style={{ color: brand.navy, fontSize: rem(14), lineHeight: rem(20), fontWeight: 500, textDecoration: "underline" }}>{labelAction.title}</span>
          </Pressable>
        ) : null}
      </div>
      <div
        data-frame="input"
        style={{
          display: "flex",
          flexDirection: "row",
          alignItems: "center",
          borderWidth: 1,
          borderStyle: "solid",
          borderColor: invalid ? brand.error : focused ? brand.navy : brand.rule,
          borderRadius: 12,
          background: focused ? brand.white : "#F8F9FC",
        }}
      >
        <input
          {...rest}
          className="q-input"
          onChange={(e) => {
            onChange?.(e);
            onChangeText?.(e.target.value);
          }}
          onFocus={(e: FocusEvent<HTMLInputElement>) => {
            setFocused(true);
            onFocus?.(e);
          }}
          onBlur={(e: FocusEvent<HTMLInputElement>) => {
            setFocused(false);
            onBlur?.(e);
          }}
          aria-label={label}
          aria-invalid={invalid || undefined}
          aria-describedby={describedBy}
          autoCapitalize={autoCapitalize ?? "none"}
          autoCorrect="off"
          spellCheck={false}
          type={secureTextEntry && !revealed ? "password" : rest.type === "password" ? "text" : (rest.type ?? "text")}
          style={{
            flex: 1,
            minWidth: 0,
            minHeight: 56,
            padding: "14px 16px",
            fontSize: rem(18),
            color: brand.navy,
            background: "transparent",
            border: 0,
            ...style,
          }}
        />
        {secureTextEntry ? (
          <Pressable
            onPress={() => setRevealed((r) => !r)}
            aria-label={revealName(label, revealed)}
            style={({ pressed }) => ({ minHeight: 48, padding: "0 16px", alignItems: "center", justifyContent: "center", opacity: pressed ? 0.75 : 1 })}
          >
            <SymbolView name={revealed ? "visibility_off" : "visibility"} size={22} color={brand.navy} />
          </Pressable>
        ) : null}
      </div>
      {/* Not an alert of its own: a failed submit is announced once, by the form's error summary. */}
      {hasError ? (
        <span id={hintId} data-part="field-error" style={{ color: brand.error, fontSize: rem(15), lineHeight: rem(22) }}>
          <span style={VISUALLY_HIDDEN}>Error: </span>
          {error}
        </span>
      ) : null}
    </div>
  );
}

export interface FormProblem {
  /** The id of the field the line leads to. */
  field: string;
  text: string;
}

/**
 * The summary of a form's problems, as government services show it: at the top of the form, "There is
 * a problem" and a link to each field with its problem. It is the form's one alert, and it takes focus
 * each time `attempt` changes while there are problems (a failed submit, a refusal of the back end).
 */
export function ErrorSummary({ problems, attempt }: { problems: FormProblem[]; attempt: number }) {
  const box = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const shown = problems.length > 0;
  useEffect(() => {
    if (shown && attempt > 0) box.current?.focus();
    // Only a new attempt moves focus; a problem put right leaves it where the claimant is.
  }, [attempt]);
  if (!shown) return null;
  return (
    <div
      ref={box}
      role="alert"
      aria-labelledby={titleId}
      tabIndex={-1}
      data-part="error-summary"
      style={{ display: "flex", flexDirection: "column", gap: 8, padding: 16, borderRadius: 12, border: `3px solid ${brand.error}`, background: brand.white }}
    >
      <h3 id={titleId} style={{ margin: 0, color: brand.navy, fontSize: rem(18), lineHeight: rem(26), fontWeight: 600 }}>
        There is a problem
      </h3>
      <ul style={{ margin: 0, paddingLeft: 20, display: "flex", flexDirection: "column", gap: 4 }}>
        {problems.map((p) => (
          <li key={`${p.field} ${p.text}`} style={{ color: brand.error, fontSize: rem(16), lineHeight: rem(24) }}>
            <a
              href={`#${p.field}`}
              onClick={(e) => {
                // Straight to the field, without changing the window's address.
                e.preventDefault();
                const target = document.getElementById(p.field);
                target?.focus();
                target?.scrollIntoView({ block: "center" });
              }}
              style={{ color: brand.error, fontWeight: 600 }}
            >
              {p.text}
            </a>
          </li>
        ))}
      </ul>
    </div>
  );
}
