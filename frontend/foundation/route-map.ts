import type { RouteMap, RouteModule } from "./route-map-types";

type Loader = () => Promise<RouteModule>;

/**
 * Builds the route map from (key, loader) pairs in file-name order. A key's load is started once;
 * callers asking again share the same promise, and a failed load may be tried again later.
 */
export function createRouteMap(entries: Array<[string, Loader]>): RouteMap {
  const loaders = new Map(entries);
  const pending = new Map<string, Promise<RouteModule>>();
  const done = new Map<string, RouteModule>();
  return {
    keys: () => entries.map(([k]) => k),
    load(key) {
      const ready = done.get(key);
      if (ready) return Promise.resolve(ready);
      const loader = loaders.get(key);
      if (!loader) return Promise.reject(new Error(`No route file named "${key}"`));
      let p = pending.get(key);
      if (!p) {
        p = loader().then(
          (m) => {
            done.set(key, m);
            pending.delete(key);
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
