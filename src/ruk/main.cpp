// The ruk executable: starts the desktop app, or runs one of its sub-commands.
#include <fmt/format.h>

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    R"(Ruk: a private workspace for your files, conversations and AI agents.

Usage:
  ruk                 start the desktop app
  ruk --help          show this text
  ruk --version       show the version

The data directory is $XDG_DATA_HOME/app.quenor.ruk/local (else
~/.local/share/app.quenor.ruk/local); --data-dir DIR or RUK_DATA_DIR overrides it.
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    const std::string_view arg = argv[1];
    if (arg == "--version" || arg == "-V") {
      fmt::print("ruk {}\n", RUK_VERSION);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      fmt::print("{}", kUsage);
      return 0;
    }
    fmt::print(stderr, "ruk: unknown argument '{}'\n\n{}", arg, kUsage);
    return 2;
  }
  // The desktop window is not built yet: say what the program can do.
  fmt::print("{}", kUsage);
  return 0;
}
