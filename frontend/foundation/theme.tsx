import { createContext, useContext, useSyncExternalStore, type ReactNode } from "react";

export interface NavigationTheme {
  dark: boolean;
  colors: { background: string; card: string; text: string; border: string; primary: string };
}

export const LightTheme: NavigationTheme = {
  dark: false,
  colors: { background: "rgb(242, 242, 242)", card: "rgb(255, 255, 255)", text: "rgb(28, 28, 30)", border: "rgb(216, 216, 216)", primary: "rgb(0, 122, 255)" },
};

export const DarkTheme: NavigationTheme = {
  dark: true,
  colors: { background: "rgb(1, 1, 1)", card: "rgb(18, 18, 18)", text: "rgb(229, 229, 231)", border: "rgb(39, 39, 41)", primary: "rgb(10, 132, 255)" },
};

const query = "(prefers-color-scheme: dark)";

function subscribe(onChange: () => void) {
  if (typeof window === "undefined" || !window.matchMedia) return () => undefined;
  const mql = window.matchMedia(query);
  mql.addEventListener("change", onChange);
  return () => mql.removeEventListener("change", onChange);
}

/** The system colour scheme, followed while the app runs. */
export function useColorScheme(): "light" | "dark" {
  return useSyncExternalStore(
    subscribe,
    () => (typeof window !== "undefined" && window.matchMedia?.(query).matches ? "dark" : "light"),
    () => "light",
  );
}

const ThemeContext = createContext<NavigationTheme>(LightTheme);

export function ThemeProvider({ value, children }: { value: NavigationTheme; children?: ReactNode }) {
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): NavigationTheme {
  return useContext(ThemeContext);
}
