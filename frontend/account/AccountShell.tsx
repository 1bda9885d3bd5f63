// The account screen's page frame: the intro with its title, the white card, and the help footer.
import type { ReactNode, Ref } from "react";
import { brand } from "../foundation/brand";
import { HelpFooter } from "../foundation/help";
import { rem } from "../foundation/ui";

export interface AccountShellProps {
  title: string;
  description?: string;
  children?: ReactNode;
  titleRef?: Ref<HTMLHeadingElement>;
}

export function AccountShell({ title, description, children, titleRef }: AccountShellProps) {
  return (
    <div
      style={{
        flex: 1,
        minHeight: 0,
        display: "flex",
        flexDirection: "column",
        background: brand.paper,
        paddingTop: "env(safe-area-inset-top)",
        paddingBottom: "env(safe-area-inset-bottom)",
        paddingLeft: "env(safe-area-inset-left)",
        paddingRight: "env(safe-area-inset-right)",
      }}
    >
      <div style={{ flex: 1, minHeight: 0, overflowY: "auto", display: "flex", flexDirection: "column" }}>
        <div
          style={{
            flexGrow: 1,
            width: "100%",
            maxWidth: 560,
            margin: "0 auto",
            padding: "28px 24px 32px",
            display: "flex",
            flexDirection: "column",
          }}
        >
          <div style={{ display: "flex", flexDirection: "column", gap: 14, marginBottom: 26 }}>
            <div style={{ width: 40, height: 3, background: brand.gold, marginBottom: 4 }} />
            <p style={{ margin: 0, fontSize: rem(11), letterSpacing: 1.6, fontWeight: 600, color: brand.muted, lineHeight: rem(18) }}>
              YOUR QUILLORY ACCOUNT
            </p>
            {/* The stack's header holds the screen's top heading ("Account"); each step's title is under it. */}
            <h2 ref={titleRef} tabIndex={-1} style={{ margin: 0, fontSize: rem(32), lineHeight: rem(38), letterSpacing: -0.8, color: brand.navy, fontWeight: 500 }}>
              {title}
            </h2>
            {description ? (
              <p style={{ margin: 0, fontSize: rem(18), lineHeight: rem(28), color: brand.muted }}>{description}</p>
            ) : null}
          </div>
          <div
            data-part="account-card"
            style={{
              background: brand.white,
              borderRadius: 22,
              padding: 24,
              display: "flex",
              flexDirection: "column",
              gap: 20,
              border: "1px solid #E0E4EE",
              boxShadow: "0 12px 30px rgba(0, 18, 54, 0.12), 0 3px 8px rgba(0, 18, 54, 0.04)",
            }}
          >
            {children}
          </div>
          <HelpFooter />
        </div>
      </div>
    </div>
  );
}
