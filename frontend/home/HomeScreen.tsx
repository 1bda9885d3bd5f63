// The home screen: a greeting, the claim card that leads to the next thing to do, the feature
// tiles and the help line.
import { useState, type CSSProperties } from "react";
import { brand } from "../foundation/brand";
import { HELP_PHONE, HELP_PHONE_URL, openUrl } from "../foundation/help";
import { useRouter } from "../foundation/navigation";
import { SymbolView } from "../foundation/symbol";
import { Pressable, rem, VISUALLY_HIDDEN } from "../foundation/ui";
import { useFormBegun } from "../journey/form-begun";
import { usePipStatus, type PipStatus } from "../journey/pip-status";
import { cardButton, cardSubtitle, greeting, headerLine, homeStatus, percentDone } from "./home-status";

export interface HomeHeaderProps {
  greeting: string;
  line: string;
  onAccount: () => void;
}

export function HomeHeader({ greeting: hello, line, onAccount }: HomeHeaderProps) {
  return (
    <header
      style={{
        background: brand.navy,
        borderBottomLeftRadius: 32,
        borderBottomRightRadius: 32,
        padding: "calc(env(safe-area-inset-top) + 20px) 20px 92px",
        display: "flex",
        flexDirection: "column",
        gap: 18,
      }}
    >
      {/* The greeting comes first in the document and the brand row is drawn above it: focus lands on
          the greeting when the screen opens, and Tab from there reaches the account button first. */}
      <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
        <div style={{ width: 40, height: 3, background: brand.gold }} />
        <h1 style={{ margin: 0, fontSize: rem(32), lineHeight: rem(38), letterSpacing: -0.7, fontWeight: 500, color: brand.white }}>
          {hello}
        </h1>
        <p data-part="header-line" style={{ margin: 0, fontSize: rem(16), lineHeight: rem(24), color: brand.rule }}>
          {line}
        </p>
      </div>
      <div style={{ order: -1, display: "flex", alignItems: "center", justifyContent: "space-between" }}>
        <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
          <div
            style={{
              width: 28,
              height: 28,
              borderRadius: 8,
              background: "rgba(255,255,255,0.12)",
              display: "flex",
              alignItems: "center",
              justifyContent: "center",
            }}
          >
            <SymbolView name="auto_awesome" size={16} color={brand.gold} />
          </div>
          <span style={{ fontSize: rem(15), fontWeight: 600, letterSpacing: 0.2, color: brand.white }}>Quillory</span>
        </div>
        <Pressable
          aria-label="Account"
          onPress={onAccount}
          style={({ pressed }) => ({
            width: 40,
            height: 40,
            borderRadius: 20,
            background: "rgba(255,255,255,0.12)",
            border: "1px solid rgba(255,255,255,0.3)",
            alignItems: "center",
            justifyContent: "center",
            opacity: pressed ? 0.75 : 1,
          })}
        >
          <SymbolView name="person" size={20} color={brand.white} />
        </Pressable>
      </div>
    </header>
  );
}

const iconBox = (background: string): CSSProperties => ({
  width: 48,
  height: 48,
  borderRadius: 14,
  background,
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  flex: "none",
});

export function PipTile({ state, formBegun = false, onAction }: { state: PipStatus; formBegun?: boolean; onAction: () => void }) {
  const status = homeStatus(state, formBegun);
  const loading = status.stage === "loading";
  const percent = percentDone(state);
  const failure = status.stage === "failed" ? status.message : "";
  return (
    <>
      <Pressable
        data-part="pip-tile"
        data-stage={status.stage}
        onPress={onAction}
        disabled={loading}
        busy={loading}
        style={({ pressed }) => ({
          display: "flex",
          flexDirection: "column",
          alignItems: "stretch",
          textAlign: "left",
          background: brand.white,
          borderRadius: 22,
          border: "1px solid #E0E4EE",
          boxShadow: "0 12px 28px rgba(0, 18, 54, 0.16)",
          padding: 20,
          gap: 14,
          opacity: pressed ? 0.85 : 1,
        })}
      >
        <span style={{ display: "flex", alignItems: "center", gap: 14 }}>
          <span style={iconBox(brand.navy)}>
            <SymbolView name="description" size={24} color={brand.gold} />
          </span>
          <span style={{ display: "flex", flexDirection: "column" }}>
            <span style={{ fontSize: rem(20), fontWeight: 600, color: brand.navy }}>PIP application</span>
            <span style={{ fontSize: rem(14), lineHeight: rem(20), color: brand.muted }}>{cardSubtitle(state, formBegun)}</span>
          </span>
        </span>
        {status.stage === "failed" ? (
          <span data-part="failure-line" style={{ fontSize: rem(14), lineHeight: rem(20), color: brand.error }}>
            {status.message}
          </span>
        ) : null}
        {status.stage === "in_progress" ? (
          <span style={{ display: "flex", flexDirection: "column", gap: 8 }}>
            <span style={{ display: "flex", justifyContent: "space-between", alignItems: "baseline" }}>
              <span style={{ fontSize: rem(14), lineHeight: rem(20), color: brand.muted }}>
                {status.completed} of {status.total} topics covered
              </span>
              <span style={{ fontSize: rem(14), fontWeight: 600, color: brand.navy }}>{percent}%</span>
            </span>
            <span style={{ display: "block", height: 8, borderRadius: 4, background: brand.paper, overflow: "hidden" }}>
              <span
                data-part="track-fill"
                style={{ display: "block", height: "100%", width: `${percent}%`, borderRadius: 4, background: brand.gold }}
              />
            </span>
          </span>
        ) : null}
        <span
          style={{
            background: brand.navy,
            minHeight: 52,
            borderRadius: 12,
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
            fontSize: rem(17),
            fontWeight: 600,
            color: brand.white,
            opacity: loading ? 0.5 : 1,
          }}
        >
          {cardButton(state, formBegun)}
        </span>
      </Pressable>
      {/* The failure is announced from a live region outside the card's button (a button's content is
          read only as its name), present from the start so that it is heard when the text arrives. */}
      <p role="alert" data-part="pip-alert" style={{ margin: 0, ...VISUALLY_HIDDEN }}>
        {failure}
      </p>
    </>
  );
}

// Side by side while both fit; under large text each takes the whole row.
const tile: CSSProperties = {
  flex: "1 1 10rem",
  minWidth: 0,
  minHeight: 172,
  padding: 20,
  borderRadius: 22,
  display: "flex",
  flexDirection: "column",
  justifyContent: "space-between",
  alignItems: "flex-start",
  textAlign: "left",
};

export function FeatureTiles({ onAccount }: { onAccount: () => void }) {
  return (
    <div style={{ display: "flex", flexWrap: "wrap", gap: 14 }}>
      <div
        role="group"
        aria-label="My claims, coming soon"
        style={{ ...tile, background: "#F6F7FB", border: `1.5px dashed ${brand.rule}` }}
      >
        <span style={iconBox(brand.white)} aria-hidden>
          <SymbolView name="folder" size={24} color={brand.muted} />
        </span>
        <span aria-hidden style={{ display: "flex", flexDirection: "column", alignItems: "flex-start", gap: 6 }}>
          <span style={{ fontSize: rem(20), fontWeight: 600, color: brand.muted }}>My claims</span>
          <span
            style={{
              fontSize: rem(11),
              fontWeight: 700,
              letterSpacing: 0.8,
              padding: "4px 8px",
              borderRadius: 999,
              background: brand.white,
              color: brand.muted,
            }}
          >
            COMING SOON
          </span>
        </span>
      </div>
      <Pressable
        onPress={onAccount}
        style={({ pressed }) => ({
          ...tile,
          background: brand.white,
          border: "1px solid #E0E4EE",
          boxShadow: "0 10px 24px rgba(0, 18, 54, 0.10)",
          opacity: pressed ? 0.85 : 1,
        })}
      >
        <span style={iconBox(brand.paper)}>
          <SymbolView name="person" size={24} color={brand.navy} />
        </span>
        <span style={{ display: "flex", flexDirection: "column" }}>
          <span style={{ fontSize: rem(20), fontWeight: 600, color: brand.navy }}>Account</span>
          <span style={{ fontSize: rem(13), lineHeight: rem(18), color: brand.muted }}>Details, password, sign out</span>
        </span>
      </Pressable>
    </div>
  );
}

export function HelpLine() {
  return (
    <div style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 2, padding: "16px 20px 0" }}>
      <p style={{ margin: 0, fontSize: rem(13), color: brand.muted }}>Need help? Call us free</p>
      <Pressable
        onPress={() => {
          openUrl(HELP_PHONE_URL).catch(() => undefined);
        }}
        style={({ pressed }) => ({ minHeight: 44, alignItems: "center", justifyContent: "center", opacity: pressed ? 0.75 : 1 })}
      >
        <span style={{ fontSize: rem(16), fontWeight: 600, color: brand.navy }}>{HELP_PHONE}</span>
      </Pressable>
    </div>
  );
}

export default function HomeScreen() {
  const router = useRouter();
  const { state, refresh } = usePipStatus();
  const formBegun = useFormBegun();
  const [hello] = useState(() => greeting());
  const openAccount = () => router.push("/manage-account");

  const onAction = () => {
    const { stage } = homeStatus(state);
    if (stage === "loading") return;
    if (stage === "signed_out") router.push("/manage-account");
    else if (stage === "failed") refresh();
    else router.push("/pip");
  };

  return (
    // The screen sits inside the stack's main landmark already: this is a plain scrolling column.
    <div style={{ flex: 1, minHeight: 0, overflowY: "auto", background: brand.paper, display: "flex", flexDirection: "column" }}>
      <div style={{ flexGrow: 1, paddingBottom: "calc(env(safe-area-inset-bottom) + 16px)" }}>
        <HomeHeader greeting={hello} line={headerLine(state, formBegun)} onAccount={openAccount} />
        <div style={{ display: "flex", flexDirection: "column", gap: 14, padding: "0 20px", marginTop: -64 }}>
          <PipTile state={state} formBegun={formBegun} onAction={onAction} />
          <FeatureTiles onAccount={openAccount} />
        </div>
        <HelpLine />
      </div>
    </div>
  );
}
