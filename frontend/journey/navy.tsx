// The style sheet of the two step screens (register and call) and the call step's items.
import type { CSSProperties } from "react";
import { brand } from "../foundation/brand";
import { HELP_PHONE } from "../foundation/help";
import { rem } from "../foundation/ui";

export const navy = {
  page: { flex: 1, minHeight: 0, background: brand.navy, display: "flex", flexDirection: "column", position: "relative" },
  content: { paddingLeft: 24, paddingRight: 24 },
  topRow: { display: "flex", flexDirection: "row", justifyContent: "space-between", alignItems: "center" },
  eyebrow: { margin: 0, fontSize: rem(12), letterSpacing: 2, fontWeight: 700, color: brand.gold },
  close: { fontSize: rem(16), fontWeight: 600, color: brand.rule },
  rule: { width: 46, height: 3, background: brand.gold, marginTop: 12, marginBottom: 18, flex: "none" },
  title: { margin: 0, fontSize: rem(28), lineHeight: rem(32), fontWeight: 600, color: brand.white },
  line: { margin: "12px 0 0", fontSize: rem(16), lineHeight: rem(24), color: brand.rule },
  small: { margin: 0, fontSize: rem(13), lineHeight: rem(19), color: brand.rule },
  strong: { fontWeight: 700, color: brand.white },
  panel: { marginTop: 18, background: "#0F2050", borderRadius: 14, padding: 16, display: "flex", flexDirection: "column", gap: 4 },
  sectionLead: { marginTop: 22, display: "flex", flexDirection: "row", justifyContent: "space-between", alignItems: "baseline" },
  sectionTitle: { margin: 0, fontSize: rem(16), fontWeight: 700, color: brand.white },
  sectionCount: { fontSize: rem(13), color: brand.gold, fontVariantNumeric: "tabular-nums" },
  item: { display: "flex", flexDirection: "row", alignItems: "flex-start", gap: 14, paddingTop: 12, paddingBottom: 12, textAlign: "left" },
  itemBorder: { borderTop: "1px solid #27355C" },
  box: {
    width: 24,
    height: 24,
    flex: "none",
    borderRadius: 7,
    borderWidth: 2,
    borderStyle: "solid",
    borderColor: brand.rule,
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    marginTop: 1,
  },
  boxOn: { background: brand.gold, borderColor: brand.gold },
  itemText: { flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 2 },
  itemName: { margin: 0, fontSize: rem(16), fontWeight: 600, color: brand.white },
  itemNameOn: { color: brand.rule },
  itemHint: { margin: 0, fontSize: rem(13), lineHeight: rem(18), color: brand.rule },
  help: { margin: "16px 0 0", fontSize: rem(13), lineHeight: rem(19), color: brand.rule },
  outlineButton: {
    marginTop: 16,
    minHeight: 52,
    borderRadius: 12,
    border: `1.5px solid ${brand.rule}`,
    alignItems: "center",
    justifyContent: "center",
    padding: "8px 16px",
  },
  outlineLabel: { fontSize: rem(17), fontWeight: 600, color: brand.white },
  goldButton: { marginTop: 12, minHeight: 56, borderRadius: 12, background: brand.gold, alignItems: "center", justifyContent: "center", padding: "8px 16px" },
  goldLabel: { fontSize: rem(18), fontWeight: 700, color: brand.navy },
  error: { margin: "10px 0 0", fontSize: rem(15), lineHeight: rem(22), color: "#F2B8C0" },
  pressed: { opacity: 0.75 },
  busy: { opacity: 0.6 },
  disabled: { opacity: 0.45 },
  moment: {
    position: "absolute",
    top: 0,
    right: 0,
    bottom: 0,
    left: 0,
    background: brand.navy,
    paddingLeft: 24,
    paddingRight: 24,
    // Under large text the moment is taller than the window: it scrolls, its drawing keeping its room.
    overflowX: "hidden",
    overflowY: "auto",
    display: "flex",
    flexDirection: "column",
    zIndex: 2,
  },
  momentArea: { flex: "1 0 auto", display: "flex", alignItems: "center", justifyContent: "center", padding: "28px 0" },
  sheet: {
    marginLeft: -24,
    marginRight: -24,
    background: brand.white,
    borderTopLeftRadius: 20,
    borderTopRightRadius: 20,
    paddingLeft: 24,
    paddingRight: 24,
    paddingTop: 22,
    display: "flex",
    flexDirection: "column",
  },
  sheetEyebrow: { margin: 0, fontSize: rem(12), letterSpacing: 2, fontWeight: 700, color: brand.muted },
  sheetTitle: { margin: "6px 0 0", fontSize: rem(22), lineHeight: rem(26), fontWeight: 600, color: brand.navy },
  sheetText: { margin: "8px 0 0", fontSize: rem(15), lineHeight: rem(22), color: brand.muted },
} satisfies Record<string, CSSProperties>;

/** The page's content padding: the screen adds the safe-area insets at the top and bottom. */
export const stepContent: CSSProperties = {
  ...navy.content,
  paddingTop: "calc(env(safe-area-inset-top) + 16px)",
  paddingBottom: "calc(env(safe-area-inset-bottom) + 26px)",
};

/**
 * The step screens' top row (eyebrow and Close) stands first on the screen but follows the title in the
 * document: focus lands on the title when the screen opens, and Tab from there reaches Close first.
 */
export const topRowFirst: CSSProperties = { order: -1 };

/** The maker's contact e-mail address, shown in the step screens' help lines. */
export const CONTACT_EMAIL = "help@quillorybenefits.co.uk";

/** The help line of the step screens. */
export function HelpLine() {
  return (
    <p style={navy.help}>
      Stuck? Ring us on {HELP_PHONE} or email {CONTACT_EMAIL}.
    </p>
  );
}
