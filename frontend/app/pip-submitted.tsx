import { HoldingScreen } from "../foundation/holding";

export default function Screen() {
  return <HoldingScreen name="The submitted screen" />;
}
