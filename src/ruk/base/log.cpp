#include "ruk/base/log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdlib>
#include <string>

namespace ruk {

void init_logging(std::string_view level) {
  spdlog::drop("ruk");
  auto logger = spdlog::stderr_color_mt("ruk");
  const char* from_env = std::getenv("RUK_LOG");
  const std::string chosen = from_env != nullptr ? from_env : std::string(level);
  logger->set_level(spdlog::level::from_str(chosen));
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ [%t] %v", spdlog::pattern_time_type::utc);
  spdlog::set_default_logger(std::move(logger));
}

}  // namespace ruk
