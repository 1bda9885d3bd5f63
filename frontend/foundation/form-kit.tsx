import { useId, useState, type CSSProperties, type HTMLAttributes, type InputHTMLAttributes, type FocusEvent } from "react";
import { brand } from "./brand";
import { SymbolView } from "./symbol";
import { liveLineStyle, rem, Pressable, Spinner } from "./ui";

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
  error?: string | null;
  labelAction?: LabelAction;
  secureTextEntry?: boolean;
  style?: CSSProperties;
  autoCapitalize?: string;
  /** Called with the new text on every change. */
  onChangeText?: (text: string) => void;
}

export function AccountInput({ label, error, labelAction, secureTextEntry, style, onFocus, onBlur, onChangeText, onChange, autoCapitalize, ...rest }: AccountInputProps) {
  const [focused, setFocused] = useState(false);
  const [revealed, setRevealed] = useState(false);
  const hintId = useId();
  const hasError = Boolean(error);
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
          borderColor: hasError ? brand.error : focused ? brand.navy : brand.rule,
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
          aria-describedby={hasError ? hintId : undefined}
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
            aria-label={revealed ? "Hide password" : "Show password"}
            style={({ pressed }) => ({ minHeight: 48, padding: "0 16px", alignItems: "center", justifyContent: "center", opacity: pressed ? 0.75 : 1 })}
          >
            <SymbolView name={revealed ? "visibility_off" : "visibility"} size={22} color={brand.navy} />
          </Pressable>
        ) : null}
      </div>
      <span id={hintId} role="alert" style={liveLineStyle(hasError ? String(error) : "", { color: brand.error, fontSize: rem(15), lineHeight: rem(22) })}>
        {hasError ? error : null}
      </span>
    </div>
  );
}
