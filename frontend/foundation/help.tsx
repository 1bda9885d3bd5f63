import { useState } from "react";
import { brand } from "./brand";
import { HELP_PHONE, HELP_PHONE_URL } from "./help-line";
import { liveLineStyle, Pressable, rem } from "./ui";

export { HELP_PHONE, HELP_PHONE_URL };
export const WEBSITE_URL = "https://www.quillorybenefits.co.uk/";

/** The shell's script bridge, present in the desktop app's windows only. */
type ShellBridge = { invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown> };

/**
 * Asks the platform to open a link (a "tel:" number, a web page) outside the app. Rejects when the
 * request is refused. In the desktop app the shell hands it to the desktop's own handler for its
 * scheme; in a browser a new tab or the phone's dialler takes it.
 */
export async function openUrl(url: string): Promise<void> {
  const shell = (window as unknown as { __QUILLORY__?: ShellBridge }).__QUILLORY__;
  if (shell) {
    try {
      await shell.invoke("open_address", { url });
    } catch (error) {
      throw new Error(typeof error === "string" ? error : `Could not open ${url}`);
    }
    return;
  }
  const opened = window.open(url, "_blank");
  if (!opened) throw new Error(`Could not open ${url}`);
  try {
    opened.opener = null;
  } catch {
    // Another origin's window: nothing to detach.
  }
}

const centred = { textAlign: "center" as const, margin: 0 };

/** The help block that closes the account screen. */
export function HelpFooter() {
  const [callFailed, setCallFailed] = useState(false);
  return (
    <div>
      <div style={{ marginTop: 30, paddingTop: 26, borderTop: `1px solid ${brand.rule}`, display: "flex", flexDirection: "column", gap: 8 }}>
        <p role="heading" aria-level={2} style={{ ...centred, color: brand.navy, fontSize: rem(18), lineHeight: rem(26), fontWeight: 600 }}>
          A little help? Just give us a call.
        </p>
        <p style={{ ...centred, color: brand.muted, fontSize: rem(16), lineHeight: rem(24) }}>Our team is here if you need a hand with your account.</p>
        <Pressable
          onPress={() => {
            openUrl(HELP_PHONE_URL).catch(() => setCallFailed(true));
          }}
          style={({ pressed }) => ({ minHeight: 48, padding: "10px 20px", alignItems: "center", justifyContent: "center", opacity: pressed ? 0.75 : 1 })}
        >
          <span style={{ color: brand.navy, fontSize: rem(16), lineHeight: rem(26), fontWeight: 600, textDecoration: "underline" }}>Call free {HELP_PHONE}</span>
        </Pressable>
        <p role="alert" style={liveLineStyle(callFailed ? "shown" : "", { ...centred, color: brand.muted, fontSize: rem(16), lineHeight: rem(24) })}>
          {callFailed ? `Please dial ${HELP_PHONE} on your phone.` : null}
        </p>
        <p style={{ ...centred, color: brand.muted, fontSize: rem(16), lineHeight: rem(24) }}>
          or alternatively visit our{" "}
          <a
            href={WEBSITE_URL}
            onClick={(e) => {
              e.preventDefault();
              openUrl(WEBSITE_URL).catch(() => undefined);
            }}
            style={{ color: brand.navy, textDecoration: "underline" }}
          >
            website
          </a>
          .
        </p>
      </div>
      <p style={{ ...centred, color: brand.muted, fontSize: rem(12), lineHeight: rem(20), marginTop: 24 }}>Quillory Benefits · Here to help, every step.</p>
    </div>
  );
}
