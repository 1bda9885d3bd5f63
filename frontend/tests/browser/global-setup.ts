import type { TestProject } from "vitest/node";
import { buildFrontEnd, removeDir, startStandIn, startStaticServer, type HarnessInfo } from "./harness";

declare module "vitest" {
  export interface ProvidedContext {
    harness: HarnessInfo;
  }
}

/** Once per run: a stand-in, a build pointed at it, and a static server for the build. */
export default async function setup(project: TestProject) {
  const web = await startStaticServer();
  const standIn = await startStandIn([web.origin]);
  let dist = "";
  try {
    dist = await buildFrontEnd(standIn.api);
  } catch (e) {
    standIn.child.kill();
    web.server.close();
    throw e;
  }
  web.setRoot(dist);
  project.provide("harness", { app: web.origin, api: standIn.api, control: standIn.control, dist });
  return async () => {
    standIn.child.kill();
    await new Promise((r) => web.server.close(r));
    removeDir(dist);
  };
}
