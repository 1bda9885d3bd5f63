import { renderToString } from "react-dom/server";
import Layout from "../app/_layout";
import { appTree } from "../foundation/app-tree";
import { createRouteMap } from "../foundation/route-map";

const noRoutes = createRouteMap([]);

/**
 * The markup of the app's first render: the frame view around the root layout, which draws nothing
 * until the stored session has been read. Route pages hold an empty boundary for the route's content.
 */
export function renderFrame(withSlot: boolean): string {
  return renderToString(appTree(noRoutes, Layout, withSlot));
}
