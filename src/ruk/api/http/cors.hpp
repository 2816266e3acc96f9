// Cross-origin rules of the API: only the web view's own origins are allowed; preflights are
// answered here. Stateless apart from its fixed rules; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "ruk/api/http/pipeline.hpp"

namespace ruk::api {

// The three origins of the desktop shell's web view for its custom URL scheme: the scheme with
// host localhost, and http and https with host "{scheme}.localhost".
[[nodiscard]] std::vector<std::string> web_view_origins(std::string_view shell_scheme);

[[nodiscard]] Stage cors_stage(std::vector<std::string> allowed_origins);

}  // namespace ruk::api
