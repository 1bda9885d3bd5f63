import type { ReactNode } from "react";

/** The one view that fills the root element; every page pre-renders it empty. */
export function Frame({ children }: { children?: ReactNode }) {
  return <div style={{ flex: 1, display: "flex" }}>{children}</div>;
}
