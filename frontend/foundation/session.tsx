import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { readSessionToken } from "./storage";

export interface SessionState {
  /** null until the stored token has been read; then whether a token is stored. */
  signedIn: boolean | null;
  setSignedIn: (signedIn: boolean) => void;
}

const SessionContext = createContext<SessionState | null>(null);

/** Holds the session state; reads the stored token once, when first mounted. The back end is not asked. */
export function SessionProvider({ children }: { children?: ReactNode }) {
  const [signedIn, setSignedIn] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    readSessionToken().then(
      (token) => live && setSignedIn(token !== null),
      () => live && setSignedIn(false),
    );
    return () => {
      live = false;
    };
  }, []);
  const value = useMemo(() => ({ signedIn, setSignedIn }), [signedIn]);
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): SessionState {
  const value = useContext(SessionContext);
  if (!value) throw new Error("SessionProvider is missing above this screen");
  return value;
}
