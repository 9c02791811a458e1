/*
 * Produces the text that ties a page to the host: the bridge script, the key it carries and the
 * scripts that deliver events. A key from new_frame_key is written into the bridge script, comes
 * back with each invoke and is compared in read_page_call. Answers return through the promise of
 * that call, while events arrive through the delivery function that the bridge script defines.
 */
#include "framework/page_bridge.h"

#include "framework/large_replies.h"

#include <sodium.h>

#include <array>

namespace velorn::framework {

// Values are inserted as JSON dumps, which makes them quoted and escaped JavaScript literals. A
// second run in the same window returns early, since the first has defined __VELORN_IPC__. Both
// properties are defined without writable or configurable, so later scripts cannot replace them. A
// string reply is parsed directly; any other is taken as { replyAt, pieces } and read from there.
std::string page_bridge_script(std::string_view frame_key) {
  return R"JS((() => {
  "use strict";
  // Held only by this closure in the app's main frame: every call carries it, so that the host can
  // refuse messages from any other frame, which reaches the same message handler.
  const key = )JS" + Json(std::string(frame_key)).dump() + R"JS(;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[)JS" +
         Json(std::string(kBridgeHandlerName)).dump() + R"JS(];
  if (!channel || window.__VELORN_IPC__) return;
  const listeners = new Map();
  const toText = (e) => (e instanceof Error ? e.message : String(e));
  // Taken now, before any page script runs, as the channel is.
  const fetchKept = window.fetch.bind(window);
  const KeptReader = window.Worker;
  const readPieces = )JS" + std::string(large_reply_read_function()) + R"JS(;
  const readHere = (at, pieces) => readPieces(fetchKept, at, pieces).catch((e) => Promise.reject(toText(e)));
  // Large answers are read and parsed in a reader worker of the host's: tens of megabytes parsed
  // here would hold every key typed meanwhile. Each read has a worker of its own, ended once it has
  // answered, since an idle worker keeps what it let go of. A reader that cannot start leaves its
  // read to this thread.
  const readKept = ({ replyAt: at, pieces }) =>
    new Promise((resolve, reject) => {
      let reader;
      try {
        reader = new KeptReader()JS" + Json(std::string(kLargeReplyReaderPath)).dump() + R"JS();
      } catch {
        readHere(at, pieces).then(resolve, reject);
        return;
      }
      reader.onmessage = ({ data }) => {
        reader.terminate();
        if (data && "error" in data) reject(String(data.error));
        else resolve(data && data.value);
      };
      reader.onerror = () => {
        reader.terminate();
        readHere(at, pieces).then(resolve, reject);
      };
      reader.postMessage({ at: String(at), pieces: Number(pieces) });
    });
  const ipc = Object.freeze({
    invoke(command, args) {
      return channel
        .postMessage({ command: String(command), args: args === undefined ? {} : args, key })
        .then(
          // A large answer is fetched from where the host kept it, rather than handed over as text.
          (reply) => (typeof reply === "string" ? JSON.parse(reply) : readKept(reply)),
          (e) => Promise.reject(toText(e)),
        );
    },
    listen(event, handler) {
      const key = String(event);
      if (typeof handler !== "function") return Promise.reject("listen needs a handler function");
      let set = listeners.get(key);
      if (!set) listeners.set(key, (set = new Set()));
      const entry = { handler };
      set.add(entry);
      return Promise.resolve(() => { set.delete(entry); });
    },
  });
  const deliver = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const { handler } of [...set]) {
      try { handler(payload); } catch (e) { console.error(e); }
    }
  };
  Object.defineProperty(window, "__VELORN_IPC__", { value: ipc, enumerable: false });
  Object.defineProperty(window, "__VELORN_IPC_DELIVER__", { value: deliver, enumerable: false });
})();)JS";
}

std::string new_frame_key() {
  // sodium_init gives 0 the first time and 1 when already initialised, so only a negative result
  // is a failure. The static runs it once, even with several threads calling.
  static const bool ready = sodium_init() >= 0;
  // With an empty key read_page_call refuses every call, so a failed start of the library closes
  // the bridge.
  if (!ready) return {};
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // Two digits for each of 32 bytes and the terminating zero: 65 characters.
  std::array<char, 2 * 32 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return std::string(hex.data());
}

// Event "saved" with payload {"id":1} ends in ("saved", {"id":1}); and the && in front makes the
// script do nothing on a page without the bridge. Invalid UTF-8 in the payload is replaced rather
// than thrown on.
std::string event_delivery_script(std::string_view event, const Json& payload) {
  return "window.__VELORN_IPC_DELIVER__ && window.__VELORN_IPC_DELIVER__(" + Json(std::string(event)).dump() +
         ", " + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

}  // namespace velorn::framework
