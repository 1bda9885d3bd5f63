// The declaration: two statements to tick and a typed name, kept on the device before the claimant
// presses the online form's own submit button.
import { useState } from "react";
import { brand } from "../foundation/brand";
import { useRouter } from "../foundation/navigation";
import { Pressable, rem } from "../foundation/ui";
import { SymbolView } from "../foundation/symbol";
import { CoverEyebrow, CoverRule, CoverScroll, CoverTitle, GoldButton } from "./cover";
import { useDeclaration } from "./declaration";

export const DECLARATION_LINES = [
  { key: "true", text: "The answers in this form are true and complete, as far as I know." },
  { key: "self", text: "I’m submitting this claim myself. Quillory helped me prepare it." },
] as const;

type LineKey = (typeof DECLARATION_LINES)[number]["key"];

/** The button signs only with both statements ticked and a name of at least two characters. */
export function canSign(ticks: Record<LineKey, boolean>, name: string, busy: boolean): boolean {
  return ticks.true && ticks.self && name.trim().length >= 2 && !busy;
}

export function PipDeclarationScreen() {
  const router = useRouter();
  const { sign } = useDeclaration();
  const [ticks, setTicks] = useState<Record<LineKey, boolean>>({ true: false, self: false });
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const enabled = canSign(ticks, name, busy);

  const onSign = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await sign(name);
    } catch (err) {
      // Nothing was stored: say so and let the claimant try again.
      setFailure(`Your signature couldn’t be saved: ${err instanceof Error ? err.message : String(err)}`);
      setBusy(false);
      return;
    }
    router.back();
  };

  return (
    <CoverScroll>
      <CoverEyebrow>DECLARATION</CoverEyebrow>
      <CoverRule />
      <CoverTitle>Before this goes to the DWP</CoverTitle>
      <div style={{ marginTop: 20, background: brand.white, padding: 16, borderRadius: 16, display: "flex", flexDirection: "column", gap: 14 }}>
        {DECLARATION_LINES.map(({ key, text }) => (
          <Pressable
            key={key}
            role="checkbox"
            aria-checked={ticks[key]}
            onPress={() => setTicks((t) => ({ ...t, [key]: !t[key] }))}
            style={({ pressed }) => ({ display: "flex", flexDirection: "row", alignItems: "flex-start", gap: 14, textAlign: "left", opacity: pressed ? 0.75 : 1 })}
          >
            <span
              style={{
                width: 26,
                height: 26,
                flex: "none",
                borderRadius: 7,
                border: `2px solid ${ticks[key] ? brand.gold : brand.rule}`,
                background: ticks[key] ? brand.gold : "transparent",
                display: "flex",
                alignItems: "center",
                justifyContent: "center",
              }}
            >
              {ticks[key] ? (
                <span aria-hidden style={{ fontWeight: 700 }}>
                  <SymbolView name="check" size={16} color={brand.navy} />
                </span>
              ) : null}
            </span>
            <span style={{ fontSize: rem(16), lineHeight: rem(24), color: brand.navy }}>{text}</span>
          </Pressable>
        ))}
        <input
          aria-label="Type your full name to sign"
          placeholder="Your full name"
          value={name}
          onChange={(e) => setName(e.target.value)}
          autoCapitalize="words"
          autoCorrect="off"
          autoComplete="name"
          className="q-signature"
          style={{
            minHeight: 56,
            marginTop: 6,
            border: "none",
            borderBottom: `2px solid ${brand.navy}`,
            fontSize: rem(24),
            fontStyle: "italic",
            color: brand.navy,
            background: "transparent",
          }}
        />
        <p style={{ margin: 0, fontSize: rem(13), color: brand.muted }}>Type your full name to sign</p>
      </div>
      <GoldButton label={busy ? "Signing…" : "Sign and go to submit"} onPress={() => void onSign()} disabled={!enabled} after dim={0.45} />
      {failure ? (
        <p role="alert" style={{ margin: "14px 0 0", fontSize: rem(14), lineHeight: rem(20), color: brand.white, background: brand.error, padding: "8px 12px", borderRadius: 8 }}>
          {failure}
        </p>
      ) : null}
      <p style={{ margin: "14px 0 0", fontSize: rem(14), lineHeight: rem(20), color: brand.rule, textAlign: "center" }}>
        Next, press Submit application on the GOV.UK form. Only you can send it.
      </p>
    </CoverScroll>
  );
}
