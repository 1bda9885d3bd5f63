import { Suspense, type ComponentType, type ReactNode } from "react";
import { Frame } from "./frame";
import { NavigationRoot } from "./navigation";
import type { RouteMap } from "./route-map-types";

/**
 * The app's tree: the frame view around the root layout, inside the navigation root. A route page
 * holds an empty boundary (a slot) for the route's content; the built-in pages do not. The
 * pre-rendered frame and the first render in the browser are both built here, so they match.
 */
export function appTree(routeMap: RouteMap, Layout: ComponentType, withSlot: boolean): ReactNode {
  return (
    <NavigationRoot routeMap={routeMap}>
      <Frame>
        {withSlot ? (
          <Suspense fallback={null}>
            <Layout />
          </Suspense>
        ) : (
          <Layout />
        )}
      </Frame>
    </NavigationRoot>
  );
}
