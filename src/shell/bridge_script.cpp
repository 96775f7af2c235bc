/*
 * Builds the JavaScript that connects a page with the shell, and reads the page's answers about
 * closing. The injected script defines one frozen global object: invoke posts a call through the
 * transport and unpacks the reply, while listen registers handlers that the event delivery script
 * later reaches through __deliver. Closing takes two steps that share state in the page: the
 * question script stores a pending answer there, and the answer script then takes it, so their
 * order matters.
 */
#include "shell/bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace brevalon::shell {
namespace {

// The shell's global object for the app's own top-level pages. The per-run
// secret lives only in this closure: a framed page of another origin can reach
// the same message handler but cannot learn the secret, so its calls are refused.
constexpr const char* kTemplate = R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  if (location.protocol !== __SCHEME__ + ':' || location.host !== 'localhost') return;
  if (Object.prototype.hasOwnProperty.call(window, '__BREVALON__')) return;
  const secret = __SECRET__;
  const post = __TRANSPORT__;
  if (!post) return;
  const listeners = new Map();
  let nextListener = 1;

  function toBytes(v) {
    if (v instanceof ArrayBuffer) return new Uint8Array(v);
    if (ArrayBuffer.isView(v)) return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
    return null;
  }

  // Bytes as base64 text where the transport takes it: the message handler
  // carries one string far faster than an array of numbers.
  function toBase64(bytes) {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  function fromBase64(text) {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const s = atob(text);
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  }

  function invoke(cmd, args, options) {
    if (args === undefined) args = {};
    let msg;
    const bytes = toBytes(args);
    try {
      msg = !bytes ? JSON.stringify({ s: secret, c: String(cmd), a: args })
          : post.base64 ? { s: secret, c: String(cmd), b64: toBase64(bytes) }
          : { s: secret, c: String(cmd), b: Array.from(bytes) };
    } catch (e) {
      return Promise.reject(String(e && e.message || e));
    }
    return Promise.resolve(post(msg)).then(function (reply) {
      const r = typeof reply === 'string' ? JSON.parse(reply) : reply;
      if (r && Object.prototype.hasOwnProperty.call(r, 'err')) throw r.err;
      if (r && Object.prototype.hasOwnProperty.call(r, 'bytes')) return new Uint8Array(r.bytes).buffer;
      if (r && Object.prototype.hasOwnProperty.call(r, 'bytes64')) return fromBase64(r.bytes64).buffer;
      return r ? r.ok : null;
    });
  }

  function listen(event, handler) {
    const id = nextListener++;
    listeners.set(id, { event: String(event), handler: handler });
    return Promise.resolve(function unlisten() { listeners.delete(id); });
  }

  function deliver(event, payloadText) {
    let payload;
    try { payload = JSON.parse(payloadText); } catch (e) { payload = payloadText; }
    for (const [id, l] of Array.from(listeners)) {
      if (l.event !== event) continue;
      try { l.handler({ event: event, id: id, payload: payload }); } catch (e) { console.error(e); }
    }
  }

  // The page may hold its window open while it asks its user (unsaved work): its
  // handler answers null when nothing holds it, or a promise of true (close) or false.
  let closeHandler = null;
  let closeAnswer = null;

  function onCloseRequested(handler) {
    closeHandler = handler;
    return function () { if (closeHandler === handler) closeHandler = null; };
  }

  // Asked by the shell when the window is to close: 'close', or 'asking' while the
  // page asks; __closeAnswer then settles with 'close' or 'stay'.
  function closeRequested() {
    let asked = null;
    try { asked = closeHandler ? closeHandler() : null; } catch (e) { console.error(e); }
    if (!asked) return 'close';
    closeAnswer = Promise.resolve(asked).then(
      function (leave) { return leave ? 'close' : 'stay'; },
      function (e) { console.error(e); return 'close'; });
    return 'asking';
  }

  function takeCloseAnswer() {
    const answer = closeAnswer || 'close';
    closeAnswer = null;
    return answer;
  }

  Object.defineProperty(window, '__BREVALON__', {
    value: Object.freeze({
      invoke: invoke,
      listen: listen,
      onCloseRequested: onCloseRequested,
      __closeRequested: closeRequested,
      __closeAnswer: takeCloseAnswer,
      __deliver: deliver,
      metadata: Object.freeze({ windowLabel: __LABEL__ }),
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";

// Continues behind the inserted text, so a replacement that contains the searched name cannot make
// the loop run forever. The searched name must not be empty.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

}  // namespace

// Fills the template for one window. The resulting script installs nothing in a framed page, on
// another scheme or host, when the global object already exists, or when the transport expression
// is falsy. If the transport function has a truthy base64 property, byte arguments travel as
// base64 text, otherwise as an array of numbers.
std::string bridge_script(std::string_view secret, std::string_view window_label, std::string_view scheme,
                          std::string_view transport_js) {
  std::string s = kTemplate;
  // dump() adds the quotes and escapes, so the template has none around these names: the scheme
  // brevalon makes the test read "brevalon" + ':'. It throws when a value is not valid UTF-8.
  replace_all(s, "__SCHEME__", nlohmann::json(std::string(scheme)).dump());
  replace_all(s, "__SECRET__", nlohmann::json(std::string(secret)).dump());
  replace_all(s, "__LABEL__", nlohmann::json(std::string(window_label)).dump());
  // The transport is JavaScript code, not a string, so it goes in unquoted. Being last, it is not
  // searched for the other names.
  replace_all(s, "__TRANSPORT__", transport_js);
  return s;
}

// Calls the page's close handler, if one is set. A page without the global object or a handler, or
// whose handler throws or returns a falsy value, answers 'close', so a broken page does not hold
// its window open.
std::string_view close_question_script() {
  return "const s = window.__BREVALON__; return s && s.__closeRequested ? s.__closeRequested() : 'close';";
}

// Must run inside an async function because of await. Taking the answer also clears it, so a
// second run without a new question gives 'close'. A rejected promise from the page's handler also
// counts as 'close'.
std::string_view close_answer_script() {
  return "const s = window.__BREVALON__; return s && s.__closeAnswer ? await s.__closeAnswer() : 'close';";
}

// Keeps a failed script apart from a page that agreed to close: a failure, or a text other than
// the three expected, is Unknown and left for the caller to decide.
PageCloseReply read_close_reply(const Result<std::string>& reply) {
  if (!reply) return PageCloseReply::Unknown;
  // The reply is JSON text, so the quotes are part of it; a bare close would not match.
  if (reply.value() == "\"close\"") return PageCloseReply::Close;
  if (reply.value() == "\"asking\"") return PageCloseReply::Asking;
  if (reply.value() == "\"stay\"") return PageCloseReply::Stay;
  return PageCloseReply::Unknown;
}

// The payload is encoded a second time, as a JavaScript string: {"n":1} is passed as "{\"n\":1}"
// and parsed again by __deliver, which hands the text itself to the handlers if it is not JSON.
// Delivery loops over a copy of the listeners, so a handler may add or remove some meanwhile, and
// one that throws does not stop the rest.
std::string event_delivery_script(std::string_view event, std::string_view payload_json) {
  // The && guard makes the script do nothing in a page without the global object, where the call
  // would otherwise throw.
  return "window.__BREVALON__&&window.__BREVALON__.__deliver(" + nlohmann::json(std::string(event)).dump() + "," +
         nlohmann::json(std::string(payload_json)).dump() + ");";
}

}  // namespace brevalon::shell
