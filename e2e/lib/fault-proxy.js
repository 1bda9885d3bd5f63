// A small HTTP proxy for full-app tests that puts faults of the network between the app and a server
// (the sandbox, the stand-in back end): for a chosen request it resets the connection, answers as a
// gateway with 502 or 503, or answers late, either before the server sees the request or after the
// server has answered it. It can also go down (nothing listens on its port) and come back.
//
//   const proxy = await startFaultProxy({ port: 4100, target: 'http://127.0.0.1:4101' });
//   proxy.arm({ method: 'POST', path: '/registration/contact-details', fault: 'reset', when: 'after' });
//   … proxy.fired  // what each fault did, in order
//   await proxy.stop();
import { request as httpRequest, createServer } from 'node:http';

// A gateway's own page, as a proxy in front of a service answers when the service does not.
const GATEWAY_PAGES = {
  502: ['502 Bad Gateway', 'The server in front of this service got no good answer from it.'],
  503: ['503 Service Unavailable', 'This service is not available just now.'],
};

function gatewayPage(status) {
  const [title, text] = GATEWAY_PAGES[status] ?? [`${status} Error`, 'The gateway could not answer.'];
  return `<!DOCTYPE html>\n<html><head><title>${title}</title></head><body><h1>${title}</h1><p>${text}</p><hr><p>gateway</p></body></html>\n`;
}

const matches = (rule, method, path) =>
  (rule.method === undefined || rule.method === method) &&
  (typeof rule.path === 'string' ? rule.path === path : rule.path instanceof RegExp ? rule.path.test(path) : rule.path(path, method));

/**
 * Starts the proxy on 127.0.0.1:`port` in front of `target` (an origin). Faults are armed with
 * arm({method, path, fault, when, delayMs, times}):
 * - `path`: the exact path (without query), a RegExp, or a function (path, method) → boolean;
 * - `fault`: 'reset' (the connection is cut without an answer), 502 or 503 (a gateway's page with
 *   that status), 'delay' (answered `delayMs` late), or 'hold' (never answered: the client waits until
 *   it goes away);
 * - `when`: 'before' (the server never sees the request; the default) or 'after' (the server has
 *   answered it; that answer is lost);
 * - `times`: how many matching requests it applies to (1 by default).
 * `fired` lists each fault applied as {method, path, fault, when}; `waitFired(n)` settles once n have.
 */
export async function startFaultProxy({ port, target }) {
  const upstream = new URL(target);
  const rules = [];
  const fired = [];
  // Every request that reached the proxy, as {method, path}, in order.
  const requests = [];
  const waiters = new Set();
  const sockets = new Set();

  const take = (method, path) => {
    const rule = rules.find((r) => r.times > 0 && matches(r, method, path));
    if (!rule) return null;
    rule.times -= 1;
    fired.push({ method, path, fault: rule.fault, when: rule.when });
    for (const w of [...waiters]) w();
    return rule;
  };

  // Forwards the request as it came (its body streamed); gives the server's answer, unread.
  const forward = (req) =>
    new Promise((resolve, reject) => {
      const out = httpRequest(
        { host: upstream.hostname, port: upstream.port, method: req.method, path: req.url, headers: req.headers, agent: false },
        resolve,
      );
      out.on('error', reject);
      req.pipe(out);
    });

  const cut = (req) => {
    // A reset, not a tidy close: the client sees the connection fail under its request.
    if (typeof req.socket.resetAndDestroy === 'function') req.socket.resetAndDestroy();
    else req.socket.destroy();
  };

  const server = createServer(async (req, res) => {
    const path = req.url.split('?')[0];
    requests.push({ method: req.method, path });
    const rule = take(req.method, path);
    try {
      if (rule?.fault === 'delay') await new Promise((r) => setTimeout(r, rule.delayMs ?? 0));
      if (rule?.fault === 'hold') {
        // Never answered: the request waits until its client goes (an app killed meanwhile).
        if (rule.when === 'after') {
          const answer = await forward(req);
          answer.resume();
        } else {
          req.resume();
        }
        return;
      }
      if (rule && rule.fault !== 'delay' && rule.when !== 'after') {
        // The server never hears of it; the request's body is read and dropped.
        req.resume();
        if (rule.fault === 'reset') return cut(req);
        res.writeHead(rule.fault, { 'Content-Type': 'text/html; charset=utf-8', Connection: 'close' });
        return res.end(gatewayPage(rule.fault));
      }
      const answer = await forward(req);
      if (rule && rule.fault !== 'delay') {
        // The server has answered; its answer never reaches the client.
        answer.resume();
        await new Promise((r) => answer.on('end', r));
        if (rule.fault === 'reset') return cut(req);
        res.writeHead(rule.fault, { 'Content-Type': 'text/html; charset=utf-8', Connection: 'close' });
        return res.end(gatewayPage(rule.fault));
      }
      res.writeHead(answer.statusCode ?? 502, answer.rawHeaders);
      answer.pipe(res);
    } catch {
      // The server itself could not be reached: what a gateway says then.
      if (!res.headersSent) res.writeHead(502, { 'Content-Type': 'text/html; charset=utf-8', Connection: 'close' });
      res.end(gatewayPage(502));
    }
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });

  const listen = () =>
    new Promise((ok, fail) => {
      server.once('error', fail);
      server.listen(port, '127.0.0.1', () => {
        server.off('error', fail);
        ok();
      });
    });
  // Stops listening and cuts every open connection: the port refuses connections, as a service
  // that is down does.
  const close = () =>
    new Promise((ok) => {
      server.close(() => ok());
      for (const socket of sockets) socket.destroy();
    });

  await listen();
  let listening = true;
  return {
    origin: `http://127.0.0.1:${port}`,
    fired,
    requests,
    arm(rule) {
      rules.push({ when: 'before', times: 1, ...rule });
    },
    /** Forgets every armed fault that has not fired. */
    disarm() {
      rules.length = 0;
    },
    waitFired(count, timeoutMs = 120000) {
      return new Promise((ok, fail) => {
        const check = () => {
          if (fired.length < count) return;
          clearTimeout(timer);
          waiters.delete(check);
          ok(fired.slice(0, count));
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          fail(new Error(`only ${fired.length} of ${count} faults fired: ${JSON.stringify(fired)}`));
        }, timeoutMs);
        waiters.add(check);
        check();
      });
    },
    async down() {
      if (!listening) return;
      listening = false;
      await close();
    },
    async up() {
      if (listening) return;
      await listen();
      listening = true;
    },
    async stop() {
      if (listening) {
        listening = false;
        await close();
      }
    },
  };
}
