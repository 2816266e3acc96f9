// ruk-fake-provider: serves a fake model provider on 127.0.0.1 with a fixed script, so that the
// assistant can be tried without a real provider. Prints its base URL, then serves until
// interrupted.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "fake_provider.hpp"
#include "fixed_script.hpp"

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc{} || end != value.data() + value.size() || port < 0 || port > 65535) {
        std::fprintf(stderr, "ruk-fake-provider: --port takes a number from 0 to 65535\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "usage: ruk-fake-provider [--port N]\n");
      return arg == "--help" ? 0 : 2;
    }
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server's threads inherit the mask

  ruk::fake_provider::FakeProvider provider(port);
  if (provider.base_url().ends_with(":-1")) {
    std::fprintf(stderr, "ruk-fake-provider: can't listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  provider.set_responder(ruk::fake_provider::fixed_script_reply);
  std::printf("%s\n", provider.base_url().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
