import type { RouteMap, RouteModule } from "./route-map-types";

type Loader = () => Promise<RouteModule>;

/**
 * Builds the route map from (key, loader) pairs in file-name order. A key's load is started once and
 * every caller gets the same promise, settled or not; a failed load is forgotten so it can be tried again.
 */
export function createRouteMap(entries: Array<[string, Loader]>): RouteMap {
  const loaders = new Map(entries);
  const pending = new Map<string, Promise<RouteModule>>();
  const done = new Map<string, RouteModule>();
  return {
    keys: () => entries.map(([k]) => k),
    load(key) {
      const loader = loaders.get(key);
      if (!loader) return Promise.reject(new Error(`No route file named "${key}"`));
      let p = pending.get(key);
      if (!p) {
        p = loader().then(
          (m) => {
            done.set(key, m);
            return m;
          },
          (e: unknown) => {
            pending.delete(key);
            throw e;
          },
        );
        pending.set(key, p);
      }
      return p;
    },
    loaded: (key) => done.get(key),
    resolve(key) {
      throw new Error(`Route "${key}" cannot be resolved to a file path`);
    },
  };
}
