/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The back end's base origin, fixed when the front end is built. */
  readonly QUILLORY_BRIX_ORIGIN?: string;
  /** The live online claim service's origin, fixed when the front end is built. */
  readonly QUILLORY_LIVE_FORM_ORIGIN?: string;
}

declare module "virtual:route-map" {
  import type { RouteMap } from "./foundation/route-map-types";
  const routeMap: RouteMap;
  export default routeMap;
}

declare module "virtual:icon-font" {
  /** The address of the icon font. */
  const url: string;
  export default url;
}
