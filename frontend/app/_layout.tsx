import { useEffect, useState } from "react";
import { brand } from "../foundation/brand";
import { OpeningCurtain } from "../foundation/curtain";
import { Stack, type ScreenDeclaration, type StackLook } from "../foundation/navigation";
import { SessionProvider, useSession } from "../foundation/session";
import { hideSplash, holdSplash } from "../foundation/splash";
import { DarkTheme, LightTheme, ThemeProvider, useColorScheme, useTheme } from "../foundation/theme";
import { PipRunnerProvider } from "../engine/pip-runner";

// Keep the splash up until the session is known.
holdSplash();

const ACCOUNT = "manage-account";

/** The stack's screens in order: the account screen outside the guard, the rest behind it. */
export const SCREENS: ScreenDeclaration[] = [
  { name: ACCOUNT, guarded: false, options: { headerShown: true, title: "Account" } },
  { name: "index", guarded: true, options: { headerShown: false, documentTitle: "Home" } },
  { name: "pip", guarded: true, options: { headerShown: true, title: "PIP application" } },
  { name: "register-dwp", guarded: true, options: { headerShown: false, documentTitle: "Register your claim with the DWP" } },
  { name: "call-marlo", guarded: true, options: { headerShown: false, documentTitle: "Your call with Marlo" } },
  { name: "pip-form", guarded: true, options: { headerShown: true, title: "Your PIP form" } },
  { name: "pip-declaration", guarded: true, options: { headerShown: true, title: "Declaration" } },
  { name: "pip-submitted", guarded: true, options: { headerShown: false, documentTitle: "Your claim is with the DWP" } },
  { name: "tour", guarded: true, options: { headerShown: false, documentTitle: "A quick tour" } },
  { name: "dev", guarded: true, options: { headerShown: true, title: "Dev" } },
];

const LOOK: StackLook = { headerBackground: brand.navy, headerTint: brand.white, contentBackground: brand.paper };

export default function RootLayout() {
  const scheme = useColorScheme();
  return (
    <ThemeProvider value={scheme === "dark" ? DarkTheme : LightTheme}>
      <SessionProvider>
        <PipRunnerProvider>
          <RootStack />
        </PipRunnerProvider>
      </SessionProvider>
    </ThemeProvider>
  );
}

function RootStack() {
  const { signedIn } = useSession();
  const theme = useTheme();
  const [curtain, setCurtain] = useState(true);
  const known = signedIn !== null;
  useEffect(() => {
    if (known) hideSplash();
  }, [known]);
  if (!known) return null;
  return (
    <div
      data-theme={theme.dark ? "dark" : "light"}
      style={{ flex: 1, display: "flex", flexDirection: "column", position: "relative", overflow: "hidden", background: theme.colors.background, colorScheme: theme.dark ? "dark" : "light" }}
    >
      <Stack screens={SCREENS} guard={signedIn} fallback={ACCOUNT} look={LOOK} />
      {curtain ? <OpeningCurtain onDone={() => setCurtain(false)} /> : null}
    </div>
  );
}
