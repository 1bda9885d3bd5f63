// The navy cover look shared by the form screen's intro, the declaration and the submitted screens.
import type { CSSProperties, ReactNode } from "react";
import { brand } from "../foundation/brand";
import { dimmed, Pressable, rem, remUpTo, ScrollView } from "../foundation/ui";

export const cover = {
  page: { flex: 1, minHeight: 0, background: brand.navy, display: "flex", flexDirection: "column" },
  content: { paddingLeft: 26, paddingRight: 26, paddingTop: 32 },
  scrollContent: { paddingLeft: 26, paddingRight: 26, paddingTop: 32, paddingBottom: "calc(env(safe-area-inset-bottom) + 26px)", flexGrow: 1 },
  eyebrow: { margin: 0, fontSize: rem(12), letterSpacing: 2, fontWeight: 700, color: brand.gold },
  rule: { width: 46, height: 3, background: brand.gold, marginTop: 14, marginBottom: 20, flex: "none" },
  title: { margin: 0, fontSize: remUpTo(30, 10), lineHeight: 34 / 30, fontWeight: 600, color: brand.white },
  goldButton: {
    width: "100%",
    minHeight: 56,
    borderRadius: 12,
    background: brand.gold,
    alignItems: "center",
    justifyContent: "center",
    padding: "12px 20px",
  },
  goldButtonAfter: { marginTop: 28 },
  goldLabel: { fontSize: rem(18), fontWeight: 700, color: brand.navy },
} satisfies Record<string, CSSProperties>;

/** A navy page whose content scrolls, with the cover's padding. */
export function CoverScroll({ children, contentStyle }: { children?: ReactNode; contentStyle?: CSSProperties }) {
  return (
    <ScrollView style={{ ...cover.page }} contentStyle={{ ...cover.scrollContent, ...contentStyle }}>
      {children}
    </ScrollView>
  );
}

export function CoverEyebrow({ children }: { children?: ReactNode }) {
  return <p style={cover.eyebrow}>{children}</p>;
}

export function CoverRule() {
  return <div aria-hidden style={cover.rule} />;
}

/** The cover's title: the screen's top heading where no stack header stands above it. */
export function CoverTitle({ children, top = false }: { children?: ReactNode; top?: boolean }) {
  return top ? <h1 style={cover.title}>{children}</h1> : <h2 style={cover.title}>{children}</h2>;
}

export interface GoldButtonProps {
  label: ReactNode;
  onPress?: () => void;
  disabled?: boolean;
  busy?: boolean;
  /** Placed after other content: 28 above it. */
  after?: boolean;
  /** The opacity of its look while disabled or busy. */
  dim?: number;
  style?: CSSProperties;
}

/** The cover's gold button: full width, at least 56 high, at 75 % opacity while pressed. */
export function GoldButton({ label, onPress, disabled, busy, after, dim = 0.5, style }: GoldButtonProps) {
  const faded = disabled || busy ? dimmed(brand.gold, dim) : null;
  return (
    <Pressable
      className="q-gold"
      onPress={onPress}
      disabled={disabled}
      busy={busy}
      style={({ pressed }) => ({
        ...cover.goldButton,
        ...(after ? cover.goldButtonAfter : null),
        ...(faded ? faded.area : { opacity: pressed ? 0.75 : 1 }),
        ...style,
      })}
    >
      <span style={{ ...cover.goldLabel, ...faded?.content }}>{label}</span>
    </Pressable>
  );
}
