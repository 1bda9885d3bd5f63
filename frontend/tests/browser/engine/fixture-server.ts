// A small page server on a free loopback port for page-script tests: fixed pages by path, a page that
// holds its load open until released, and a gate that records what it is sent.
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export interface GatePost {
  contentType: string | undefined;
  body: string;
}

export interface FixtureServer {
  origin: string;
  pages: Map<string, string>;
  gatePosts: GatePost[];
  /** Ends the response of "/held" (a resource a page can wait on). */
  release(): void;
  /**
   * How the gate answers its POSTs from now on: 204 by default, another status, or "drop" to fail at
   * the connection (the browser may retry a dropped request once).
   */
  answerGate(answer: number | "drop"): void;
  close(): Promise<void>;
}

export async function startFixtureServer(): Promise<FixtureServer> {
  const pages = new Map<string, string>();
  const gatePosts: GatePost[] = [];
  const held: ServerResponse[] = [];
  let gateAnswer: number | "drop" = 204;
  const handle = (req: IncomingMessage, res: ServerResponse) => {
    const path = (req.url ?? "/").split(/[?#]/)[0];
    if (path === "/held") {
      held.push(res);
      return;
    }
    if (path === "/sandbox-access" && req.method === "POST") {
      if (gateAnswer === "drop") {
        req.socket.destroy();
        return;
      }
      const status = gateAnswer;
      let body = "";
      req.on("data", (d) => (body += d));
      req.on("end", () => {
        gatePosts.push({ contentType: req.headers["content-type"], body });
        res.writeHead(status).end();
      });
      return;
    }
    const page = pages.get(path) ?? pages.get("*");
    if (page === undefined) {
      res.writeHead(404, { "Content-Type": "text/html" }).end("<!doctype html><title>Not found</title><main></main>");
      return;
    }
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" }).end(page);
  };
  const server = createServer(handle);
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    pages,
    gatePosts,
    release: () => held.splice(0).forEach((r) => r.writeHead(200, { "Content-Type": "image/gif" }).end()),
    answerGate: (answer) => (gateAnswer = answer),
    close: () =>
      new Promise<void>((resolve) => {
        held.splice(0).forEach((r) => r.destroy());
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/** A page in the design system's frame: header, banner, skip link, a main element and a footer. */
export function govukPage(title: string, main: string, extra = ""): string {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${title}</title></head><body>
<a href="#main-content" class="govuk-skip-link">Skip to main content</a>
<header class="govuk-header">Service header</header>
<div class="govuk-phase-banner">SANDBOX</div>
${extra}
<main class="govuk-main-wrapper" id="main-content">${main}</main>
<footer class="govuk-footer">Footer</footer>
</body></html>`;
}
