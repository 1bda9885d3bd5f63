import { createRoot, hydrateRoot } from "react-dom/client";
import routeMap from "virtual:route-map";
import { appTree } from "./foundation/app-tree";
import "./foundation/global.css";

declare global {
  interface Window {
    /** Set by every pre-rendered page before the entry runs: hydrate the markup already there. */
    __QUILLORY_HYDRATE__?: boolean;
  }
}

async function start() {
  const rootElement = document.getElementById("root")!;
  const Layout = (await routeMap.load("_layout")).default;
  // A route page carries an empty slot (a boundary) for the route's content; the built-in pages do not.
  const frameView = rootElement.firstElementChild;
  const withSlot = !frameView || frameView.firstChild?.nodeType === Node.COMMENT_NODE;
  const app = appTree(routeMap, Layout, withSlot);
  if (window.__QUILLORY_HYDRATE__ && rootElement.firstChild) {
    hydrateRoot(rootElement, app, {
      onRecoverableError: (error) => console.error("hydration", error),
    });
  } else {
    createRoot(rootElement).render(app);
  }
}

void start();
