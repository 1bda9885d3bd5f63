/** One route file's module: the screen it default-exports. */
export type RouteModule = { default: React.ComponentType };

export interface RouteMap {
  /** The route files' names relative to the routes folder, sorted by full file name. */
  keys(): string[];
  /** A promise of the route file's module; its script file is fetched on first use. */
  load(key: string): Promise<RouteModule>;
  /** The route file's module when it has loaded already, else undefined. */
  loaded(key: string): RouteModule | undefined;
  /** Route files are only reachable by key; a file path is never handed out. */
  resolve(key: string): never;
}
