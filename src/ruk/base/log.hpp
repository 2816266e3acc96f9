// Logging: one spdlog logger for the process. Call init_logging once at start; elsewhere use
// spdlog::info/warn/error. Secrets never reach a log: pass them through the redaction helpers.
#pragma once

#include <spdlog/spdlog.h>

#include <string_view>

namespace ruk {

// Sets the default logger to stderr at the given level ("trace" .. "off"); RUK_LOG overrides it.
void init_logging(std::string_view level = "info");

}  // namespace ruk
