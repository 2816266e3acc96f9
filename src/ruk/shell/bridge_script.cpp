#include "ruk/shell/bridge_script.hpp"

#include <fmt/format.h>

#include "ruk/base/json.hpp"

namespace ruk::shell {

namespace {

constexpr std::string_view kScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ruk;
  if (!handler || window.ruk) return;
  const key = "@KEY@";
  const channels = new Map();
  let nextChannel = 1;
  const toBase64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const send = (message) => handler.postMessage(JSON.stringify(Object.assign({ key }, message))).catch((error) => {
    throw error && error.message !== undefined ? error.message : String(error);
  });
  Object.defineProperty(window, "__rukBridge", {
    value: Object.freeze({
      deliver(id, kind, payload) {
        const receive = channels.get(id);
        if (receive) receive(kind === "bytes" ? { bytes: payload } : { json: payload });
      },
      emit(name, detail) { window.dispatchEvent(new CustomEvent("ruk:" + name, { detail })); },
    }),
  });
  Object.defineProperty(window, "ruk", {
    value: Object.freeze({
      invoke(cmd, args = {}, options = {}) {
        const body = options.body === undefined ? undefined : toBase64(options.body);
        return send({ cmd, args, headers: options.headers, body });
      },
      plugin(plugin, cmd, args = {}) { return send({ plugin, cmd, args }); },
      channel(receive) {
        const id = nextChannel++;
        channels.set(id, receive);
        return Object.freeze({ ruk_channel: id, close() { channels.delete(id); } });
      },
    }),
  });
})();
)JS";

}  // namespace

std::string bridge_script(std::string_view invoke_key) {
  std::string script(kScript);
  const auto at = script.find("@KEY@");
  script.replace(at, 5, invoke_key);  // Z85 has no quote or backslash
  return script;
}

std::string channel_delivery_script(std::uint64_t channel, bool bytes, std::string_view payload) {
  if (bytes) {
    std::string quoted;
    json::write_string(quoted, payload);
    return fmt::format("window.__rukBridge.deliver({}, \"bytes\", {});", channel, quoted);
  }
  return fmt::format("window.__rukBridge.deliver({}, \"json\", {});", channel, payload);
}

std::string event_script(std::string_view name, std::string_view json_detail) {
  std::string quoted;
  json::write_string(quoted, name);
  return fmt::format("window.__rukBridge.emit({}, {});", quoted, json_detail);
}

}  // namespace ruk::shell
