import { rem } from "./ui";

/** A plain holding text for a screen that later work fills in. */
export function HoldingScreen({ name }: { name: string }) {
  return (
    <div role="main" style={{ flex: 1, display: "flex", alignItems: "center", justifyContent: "center", padding: 24, color: "#4A5578", fontSize: rem(17) }}>
      {name} is on its way.
    </div>
  );
}
