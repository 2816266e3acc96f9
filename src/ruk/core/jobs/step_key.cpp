#include "ruk/core/jobs/step_key.hpp"

#include <charconv>

namespace ruk::jobs {

StepKeyParts split_counter_suffix(std::string_view key) {
  const std::size_t tilde = key.find('~');
  if (tilde == std::string_view::npos) return {key, std::nullopt};
  StepKeyParts parts{key.substr(0, tilde), std::nullopt};
  std::string_view rest = key.substr(tilde + 1);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty() || rest.front() < '0' || rest.front() > '9') return parts;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (ec == std::errc{} && end == rest.data() + rest.size()) parts.count = value;
  return parts;
}

}  // namespace ruk::jobs
