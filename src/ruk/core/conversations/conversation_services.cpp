#include "ruk/core/conversations/conversation_services.hpp"

#include <random>

#include "ruk/base/runtime/timer.hpp"

namespace ruk::conversations {

Pacing Pacing::real() {
  return Pacing{
      [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::milliseconds d, std::stop_token stop) { return ruk::sleep_for(d, std::move(stop)); },
      [] {
        thread_local std::mt19937_64 generator{std::random_device{}()};
        return generator();
      },
  };
}

}  // namespace ruk::conversations
