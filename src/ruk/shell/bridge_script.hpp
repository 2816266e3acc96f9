// The script the window injects into its own pages before any of theirs runs: `window.ruk`
// (invoke a command, call a plugin, open a channel) over the web view's message handler "ruk",
// carrying the per-start invoke key, and `window.__rukBridge`, through which native code delivers
// channel messages and events. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ruk::shell {

inline constexpr std::string_view kMessageHandler = "ruk";

[[nodiscard]] std::string bridge_script(std::string_view invoke_key);

// The script that hands a JSON message (or Base64 bytes) to the page's channel, and one that
// dispatches the event "ruk:NAME" with the JSON detail.
[[nodiscard]] std::string channel_delivery_script(std::uint64_t channel, bool bytes, std::string_view payload);
[[nodiscard]] std::string event_script(std::string_view name, std::string_view json_detail);

}  // namespace ruk::shell
