import { useState, type CSSProperties, type ReactNode, type ButtonHTMLAttributes } from "react";

/**
 * A text size (or a line height) that follows the claimant's text size: `px` at the default size of
 * 16, and in proportion to the page's root text size, which the desktop's text scale sets.
 */
export function rem(px: number): string {
  return `${px / 16}rem`;
}

/**
 * A display size that follows the text size as `rem` does, but grows no wider than `vw` per cent of
 * the window's width: a long word of a large heading still fits its line.
 */
export function remUpTo(px: number, vw: number): string {
  return `min(${px / 16}rem, ${vw}vw)`;
}

/** Out of sight and out of the layout, yet read by assistive technology. */
export const VISUALLY_HIDDEN: CSSProperties = {
  position: "absolute",
  width: 1,
  height: 1,
  margin: -1,
  padding: 0,
  border: 0,
  overflow: "hidden",
  clip: "rect(0 0 0 0)",
  whiteSpace: "nowrap",
};

/**
 * The style of a live region (role "alert" or "status") that stays on the page while it is empty, so
 * that assistive technology is already watching it when its text arrives: `style` while it has text,
 * hidden and taking no room while it has none.
 */
export function liveLineStyle(text: string, style: CSSProperties): CSSProperties {
  return text ? style : { ...style, ...VISUALLY_HIDDEN };
}

/**
 * The look of a button drawn dimmed while it stays focusable: its background and its content fade
 * instead of the element, since the element's own opacity would fade its focus ring too.
 */
export function dimmed(background: string, opacity: number): { area: CSSProperties; content: CSSProperties } {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(background.slice(i, i + 2), 16));
  return { area: { background: `rgba(${r}, ${g}, ${b}, ${opacity})` }, content: { opacity } };
}

/** A small turning ring, for buttons and screens that wait on the back end. */
export function Spinner({ color = "currentColor", size = 18, label }: { color?: string; size?: number; label?: string }) {
  return (
    <span
      className="q-spinner"
      role={label ? "progressbar" : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
      style={{ width: size, height: size, borderColor: color, borderRightColor: "transparent" }}
    />
  );
}

/** A column that fills its parent and scrolls inside itself (the page body never scrolls). */
export function ScrollView({ children, style, contentStyle }: { children?: ReactNode; style?: CSSProperties; contentStyle?: CSSProperties }) {
  return (
    <div className="q-scroll" style={style}>
      <div style={{ display: "flex", flexDirection: "column", ...contentStyle }}>{children}</div>
    </div>
  );
}

export interface PressableProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "style" | "onClick" | "disabled"> {
  onPress?: () => void;
  disabled?: boolean;
  busy?: boolean;
  /** Style of the area; a function receives whether it is being pressed. */
  style?: CSSProperties | ((state: { pressed: boolean }) => CSSProperties);
  children?: ReactNode;
}

/**
 * A pressable area: a button element that reports its disabled and busy state to assistive technology
 * and ignores presses while either is set.
 */
export function Pressable({ onPress, disabled, busy, style, children, ...rest }: PressableProps) {
  const [pressed, setPressed] = useState(false);
  const inactive = Boolean(disabled || busy);
  const resolved = typeof style === "function" ? style({ pressed: pressed && !inactive }) : style;
  return (
    <button
      type="button"
      {...rest}
      className={"q-pressable" + (rest.className ? " " + rest.className : "")}
      aria-disabled={inactive || undefined}
      aria-busy={busy || undefined}
      onPointerDown={() => setPressed(true)}
      onPointerUp={() => setPressed(false)}
      onPointerLeave={() => setPressed(false)}
      onPointerCancel={() => setPressed(false)}
      onClick={() => {
        if (!inactive) onPress?.();
      }}
      style={resolved}
    >
      {children}
    </button>
  );
}
