// Why the Local organisation did not start: a message and the chain of its causes. Value type.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ruk::local {

struct StartError {
  std::string message;
  std::vector<std::string> causes;

  // "creating the default space" caused by "..." reads "creating the default space: ...".
  [[nodiscard]] static StartError because(std::string message, std::string cause) {
    return {std::move(message), {std::move(cause)}};
  }
  // The message, then each cause after ": ".
  [[nodiscard]] std::string text() const {
    std::string out = message;
    for (const auto& cause : causes) out += ": " + cause;
    return out;
  }
};

}  // namespace ruk::local
