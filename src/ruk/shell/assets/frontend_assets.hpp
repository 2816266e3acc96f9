// The front end the window shows, embedded by the build from the `frontend` folder.
#pragma once

#include "ruk/shell/assets/asset_table.hpp"

namespace ruk::shell::assets {

[[nodiscard]] const AssetTableData& frontend_assets();

}  // namespace ruk::shell::assets
