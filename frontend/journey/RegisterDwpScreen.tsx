// Step 1: ring the DWP's claim line, then tell the app the claim is registered.
import { useCallback, useEffect, useRef, useState } from "react";
import { brand } from "../foundation/brand";
import { openUrl } from "../foundation/help";
import { focusWithin, useRouter } from "../foundation/navigation";
import { requireSessionAccount } from "../foundation/account-api";
import { accountKey, DWP_PREP_TICKS_KEY, getItemAsync, setItemAsync } from "../foundation/storage";
import { SymbolView } from "../foundation/symbol";
import { Pressable, rem, remUpTo, ScrollView, Spinner } from "../foundation/ui";
import { failureText, SAVE_FAILED } from "./claim-details";
import { longDate } from "./dates";
import { easeInOut, setStyle, springTo1, useFrames } from "./moment";
import { HelpLine, navy, stepContent, topRowFirst } from "./navy";
import { reportDwpRegistered } from "./requests";

export const DWP_PIP_PHONE = "0800 917 2222";
export const DWP_PIP_PHONE_URL = "tel:08009172222";
export const TICKS_KEY = DWP_PREP_TICKS_KEY;

export interface PrepTicks {
  personal: boolean;
  gp: boolean;
  abroad: boolean;
  stays: boolean;
}

export const NO_TICKS: PrepTicks = { personal: false, gp: false, abroad: false, stays: false };

export const PREP_ITEMS: { key: keyof PrepTicks; title: string; items: string[] }[] = [
  { key: "personal", title: "Personal details", items: ["Full name", "Date of birth", "National Insurance number", "Bank details"] },
  { key: "gp", title: "Your GP", items: ["Surgery name and address", "Surgery phone number", "GP name"] },
  { key: "abroad", title: "Time outside Great Britain, last 3 years", items: ["Travel dates", "Destination", "Reason"] },
  { key: "stays", title: "Hospital, care home or detention stays", items: ["Stay dates", "Where", "Reason for the stay"] },
];

/** The stored ticks laid over the all-false defaults; a text that does not parse leaves the defaults. */
export function parseTicks(text: string | null): PrepTicks {
  if (!text) return { ...NO_TICKS };
  try {
    const value: unknown = JSON.parse(text);
    if (value === null || typeof value !== "object" || Array.isArray(value)) return { ...NO_TICKS };
    const stored = value as Record<string, unknown>;
    const ticks = { ...NO_TICKS };
    for (const key of Object.keys(NO_TICKS) as (keyof PrepTicks)[]) {
      if (typeof stored[key] === "boolean") ticks[key] = stored[key] as boolean;
    }
    return ticks;
  } catch {
    return { ...NO_TICKS };
  }
}

export type RegisterState = "idle" | "saving" | "failed";

export function useDwpRegistered(onRegistered: () => void) {
  const [registerState, setRegisterState] = useState<RegisterState>("idle");
  const [registerError, setRegisterError] = useState("");
  const callback = useRef(onRegistered);
  callback.current = onRegistered;
  const confirmRegistered = useCallback(async () => {
    setRegisterState("saving");
    setRegisterError("");
    try {
      await reportDwpRegistered();
      setRegisterState("idle");
      callback.current();
    } catch (err) {
      setRegisterError(failureText(err, SAVE_FAILED));
      setRegisterState("failed");
    }
  }, []);
  return { registerState, registerError, confirmRegistered };
}

export function CheckBox({ on }: { on: boolean }) {
  return (
    <span style={{ ...navy.box, ...(on ? navy.boxOn : null) }}>{on ? <SymbolView name="check" size={15} color={brand.navy} /> : null}</span>
  );
}

export default function RegisterDwpScreen() {
  const router = useRouter();
  const [ticks, setTicks] = useState<PrepTicks>(NO_TICKS);
  const [registered, setRegistered] = useState(false);
  const { registerState, registerError, confirmRegistered } = useDwpRegistered(() => setRegistered(true));
  const saving = registerState === "saving";

  useEffect(() => {
    let live = true;
    requireSessionAccount()
      .then((account) => getItemAsync(accountKey(TICKS_KEY, account)))
      .then(
        (text) => live && setTicks(parseTicks(text)),
        () => undefined,
      );
    return () => {
      live = false;
    };
  }, []);

  const flip = (key: keyof PrepTicks) => {
    setTicks((t) => {
      const next = { ...t, [key]: !t[key] };
      requireSessionAccount()
        .then((account) => setItemAsync(accountKey(TICKS_KEY, account), JSON.stringify(next)))
        .catch(() => undefined);
      return next;
    });
  };
  const ticked = PREP_ITEMS.filter((p) => ticks[p.key]).length;
  const goldDisabled = saving || registered;

  return (
    <div style={navy.page}>
      <ScrollView contentStyle={stepContent} style={registered ? { visibility: "hidden" } : undefined}>
        <div aria-hidden style={navy.rule} />
        <h1 style={navy.title}>Register your claim with the DWP</h1>
        <div style={{ ...navy.topRow, ...topRowFirst }}>
          <p style={navy.eyebrow}>STEP 1 OF 3</p>
          {!registered ? (
            <Pressable onPress={() => router.back()} style={({ pressed }) => ({ margin: -8, padding: 8, ...(pressed ? navy.pressed : null) })}>
              <span style={navy.close}>Close</span>
            </Pressable>
          ) : null}
        </div>
        <p style={navy.line}>Ring the DWP to start your claim. Your payments are backdated to this call, so the sooner the better.</p>
        <div style={navy.panel}>
          <p style={{ margin: 0, fontSize: rem(24), fontWeight: 700, color: brand.white, letterSpacing: 0.5 }}>{DWP_PIP_PHONE}</p>
          <p style={navy.small}>Monday to Friday, 8am to 5pm.</p>
          <p style={navy.small}>
            Relay UK if you cannot hear or speak on the phone: <span style={navy.strong}>18001</span> then the number.
          </p>
        </div>
        <div style={navy.sectionLead}>
          <h3 style={navy.sectionTitle}>What to have beside you</h3>
          <span data-part="section-count" style={navy.sectionCount}>
            {ticked} of 4
          </span>
        </div>
        {PREP_ITEMS.map((p, i) => (
          <Pressable
            key={p.key}
            role="checkbox"
            aria-checked={ticks[p.key]}
            onPress={() => flip(p.key)}
            style={({ pressed }) => ({ ...navy.item, ...(i > 0 ? navy.itemBorder : null), ...(pressed ? navy.pressed : null) })}
          >
            <CheckBox on={ticks[p.key]} />
            <span style={navy.itemText}>
              <span style={{ ...navy.itemName, ...(ticks[p.key] ? navy.itemNameOn : null) }}>{p.title}</span>
              <span style={navy.itemHint}>{p.items.join(" · ")}</span>
            </span>
          </Pressable>
        ))}
        <HelpLine />
        <Pressable
          onPress={() => {
            openUrl(DWP_PIP_PHONE_URL).catch(() => undefined);
          }}
          style={({ pressed }) => ({ ...navy.outlineButton, ...(pressed ? navy.pressed : null) })}
        >
          <span style={navy.outlineLabel}>Call the DWP</span>
        </Pressable>
        <Pressable
          className="q-gold"
          onPress={() => void confirmRegistered()}
          disabled={goldDisabled}
          busy={saving}
          style={({ pressed }) => ({
            ...navy.goldButton,
            flexDirection: "row",
            gap: 10,
            ...(pressed ? navy.pressed : null),
            ...(saving ? navy.busy : registered ? navy.disabled : null),
          })}
        >
          {saving ? <Spinner color={brand.navy} /> : null}
          <span style={navy.goldLabel}>{saving ? "Saving…" : "I’ve registered my claim"}</span>
        </Pressable>
        {registerState === "failed" ? (
          <p role="alert" style={navy.error}>
            {registerError}
          </p>
        ) : null}
      </ScrollView>
      {registered ? <RegisteredMoment onNext={() => router.replace("/call-marlo")} /> : null}
    </div>
  );
}

export function RegisteredMoment({ onNext }: { onNext: () => void }) {
  // The moment takes the place of the screen beneath it: focus moves to its heading.
  const moment = useRef<HTMLDivElement>(null);
  useEffect(() => focusWithin(moment.current!, true), []);
  const stamp = useRef<HTMLDivElement>(null);
  const sheet = useRef<HTMLDivElement>(null);
  const [today] = useState(() => longDate(new Date().toISOString()));
  const [height] = useState(() => (typeof window === "undefined" ? 800 : window.innerHeight));
  const [spring] = useState(() => springTo1(5, 120));
  const landed = useRef<number | null>(null);

  const place = (progress: number, offset: number) => {
    setStyle(stamp, { opacity: String(Math.max(0, Math.min(1, progress))), transform: `rotate(-12deg) scale(${2.6 - 1.6 * progress})` });
    setStyle(sheet, { transform: `translateY(${offset}px)` });
  };
  useFrames(
    (elapsed) => {
      if (landed.current === null) {
        const { value, resting } = spring(elapsed);
        place(value, height);
        if (resting) landed.current = elapsed;
        return true;
      }
      const t = Math.min(1, (elapsed - landed.current) / 450);
      place(1, height * (1 - easeInOut(t)));
      return t < 1;
    },
    () => place(1, 0),
  );

  return (
    <div ref={moment} data-part="registered-moment" aria-live="polite" style={{ ...navy.moment, paddingTop: "calc(env(safe-area-inset-top) + 16px)" }}>
      <p style={navy.eyebrow}>STEP 1 OF 3</p>
      <div aria-hidden style={navy.rule} />
      <h1 style={navy.title}>Register your claim with the DWP</h1>
      <div style={navy.momentArea}>
        <div
          ref={stamp}
          data-part="stamp"
          style={{
            border: `5px solid ${brand.gold}`,
            borderRadius: 10,
            padding: "10px 22px",
            display: "flex",
            flexDirection: "column",
            alignItems: "center",
            opacity: 0,
            transform: "rotate(-12deg) scale(2.6)",
          }}
        >
          <span style={{ fontSize: remUpTo(30, 9), fontWeight: 700, letterSpacing: 4, color: brand.gold }}>REGISTERED</span>
          <span style={{ fontSize: rem(12), letterSpacing: 3, color: brand.gold, marginTop: 2 }}>{today}</span>
        </div>
      </div>
      <div ref={sheet} data-part="sheet" style={{ ...navy.sheet, paddingBottom: "calc(env(safe-area-inset-bottom) + 26px)", transform: `translateY(${height}px)` }}>
        <p style={navy.sheetEyebrow}>STEP 2 OF 3</p>
        <h3 style={navy.sheetTitle}>Get ready for your call</h3>
        <p style={navy.sheetText}>
          Next, get ready for your call with Marlo. Four short items, then she rings you and asks about your day-to-day so your claim gets the points it deserves.
        </p>
        <Pressable className="q-gold" onPress={onNext} style={({ pressed }) => ({ ...navy.goldButton, ...(pressed ? navy.pressed : null) })}>
          <span style={navy.goldLabel}>Get ready for my call</span>
        </Pressable>
      </div>
    </div>
  );
}
