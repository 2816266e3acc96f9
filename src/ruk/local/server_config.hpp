// The server configuration of the Local organisation: fixed defaults set in code at every start
// (models, sign-in scopes, sandbox sizes and run environments, the web view's origin), checked
// before use. Pure; safe from any thread.
#pragma once

#include <string_view>

#include "ruk/api/http/app_state.hpp"

namespace ruk::local {

// The URL scheme under which the desktop shell serves its embedded front end, and the origin its
// pages carry.
inline constexpr std::string_view kShellScheme = "ruk";
inline constexpr std::string_view kWebViewOrigin = "ruk://localhost";

// The Local organisation's configuration with a fresh 32-byte vault root key. Built-in defaults
// that fail their own check are a faulty build: the process stops.
[[nodiscard]] api::ServerConfig local_server_config();

// The catalogue models the model switches allow: a model of the default provider is kept unless
// it is an EU variant whose switch is off; other providers' models only with their switch on.
struct ModelSwitches {
  bool default_provider_eu = false;
  bool other_providers = false;
};
[[nodiscard]] std::vector<std::string> offered_models(const ModelSwitches& switches);

}  // namespace ruk::local
