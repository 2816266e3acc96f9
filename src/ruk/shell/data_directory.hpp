// Where the Local organisation keeps its data: `--data-dir`, else RUK_DATA_DIR, else
// $XDG_DATA_HOME/app.quenor.ruk/local, else ~/.local/share/app.quenor.ruk/local.
// Pure; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>

#include "ruk/base/result.hpp"
#include "ruk/local/owner.hpp"

namespace ruk::shell {

[[nodiscard]] Result<std::filesystem::path, std::string> resolve_data_dir(
    const std::optional<std::filesystem::path>& requested, const local::EnvLookup& env);

}  // namespace ruk::shell
