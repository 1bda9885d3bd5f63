import { createContext, useContext, type ReactNode } from "react";

/** The shared run controller; it holds nothing until the form-filling engine is built. */
export type PipRunner = Record<string, never>;

const PipRunnerContext = createContext<PipRunner | null>(null);
const EMPTY: PipRunner = {};

export function PipRunnerProvider({ children }: { children?: ReactNode }) {
  return <PipRunnerContext.Provider value={EMPTY}>{children}</PipRunnerContext.Provider>;
}

export function usePipRunner(): PipRunner {
  const runner = useContext(PipRunnerContext);
  if (!runner) throw new Error("PipRunnerProvider is missing above this screen");
  return runner;
}
