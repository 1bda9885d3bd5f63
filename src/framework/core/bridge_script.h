#pragma once
namespace quillory::framework::detail {

// The page side of the bridge, injected at document start in the top-level
// document of every page of every window, in the world of the app's scripts
// there (beside an outside page, a world its own scripts do not share). "@KEY@"
// is replaced by the process's key.
inline constexpr const char* kBridgeScript = R"JS(
/*
 * Quillory page bridge.
 *
 * Global: window.__QUILLORY__ (frozen, not writable), present in the top-level
 * document of every page of every window, in the world of the app's scripts;
 * never in frames, nor in the world of an outside page's own scripts.
 *
 *   __QUILLORY__.invoke(cmd: string, args?: object): Promise<any>
 *       Calls a shell command. Resolves with the command's result (null for the
 *       form-window commands); rejects with the plain error text (a string),
 *       e.g. "Command open_form not allowed by ACL", "Command x not found",
 *       "invalid args `url` for command `open_form`: ...".
 *
 *   __QUILLORY__.listen(event: string, handler: (e) => void): Promise<() => Promise<void>>
 *       Subscribes to an event sent by the shell to this window. The handler
 *       receives { event: string, id: number, payload: any }, where payload is
 *       the event's JSON payload as a value ("form-load": { url, finished };
 *       "form-message": the page's message text). Resolves with a function
 *       that ends the subscription.
 *
 *   __QUILLORY__.unlisten(event: string, id: number): Promise<void>
 *       Ends the subscription with that id.
 *
 *   __QUILLORY__.documentId: string
 *       A token made for this document when its bridge started (32 hexadecimal
 *       digits), never the same for two documents. A script that the shell is
 *       asked to run in one document only runs where this is the token given.
 *
 * Subscriptions end when the page is replaced; a new page subscribes afresh.
 */
(function () {
  'use strict';
  if (window !== window.top) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.quillory;
  if (!channel || window.__QUILLORY__) return;
  var post = channel.postMessage.bind(channel);
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var KEY = '@KEY@';
  var listeners = new Map();
  var nextId = 1;
  var token = new Uint8Array(16);
  crypto.getRandomValues(token);
  var documentId = Array.prototype.map.call(token, function (b) { return (b < 16 ? '0' : '') + b.toString(16); }).join('');

  function invoke(cmd, args) {
    var sent;
    try {
      // Only plain JSON travels, as text: functions and the like are dropped here,
      // as JSON drops them, and the shell knows the text's length before it reads it.
      var text = stringify(args === undefined ? {} : args);
      var message = { key: KEY, cmd: String(cmd), args: text === undefined ? 'null' : text };
      sent = post(message);
    } catch (e) { return Promise.reject(String(e && e.message || e)); }
    return sent.then(function (reply) {
      var answer = parse(reply);
      if (answer.ok) return answer.value === undefined ? null : answer.value;
      throw answer.error;
    });
  }

  function unlisten(event, id) {
    listeners.delete(id);
    return invoke('plugin:event|unlisten', { event: event, eventId: id }).then(function () {});
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    var id = nextId++;
    listeners.set(id, { event: String(event), handler: handler });
    return invoke('plugin:event|listen', { event: String(event), handler: id }).then(function () {
      return function () { return unlisten(event, id); };
    }, function (error) { listeners.delete(id); throw error; });
  }

  function dispatch(event, payload) {
    listeners.forEach(function (entry, id) {
      if (entry.event !== event) return;
      try { entry.handler({ event: event, id: id, payload: payload }); }
      catch (e) { setTimeout(function () { throw e; }); }
    });
  }

  Object.defineProperty(window, '__QUILLORY__', {
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, __dispatch: dispatch, documentId: documentId }),
    writable: false, configurable: false, enumerable: false
  });
})();
)JS";

}  // namespace quillory::framework::detail
