// The file operations of the Local organisation: its FileService over the organisation's stores,
// blob store, limits, job queue and clock, with the neighbours' services it has.
// Built once at start.
#pragma once

#include <memory>

#include "ruk/api/http/app_state.hpp"
#include "ruk/core/files/file_service.hpp"

namespace ruk::local {

[[nodiscard]] std::shared_ptr<files::FileService> local_file_service(const api::AppState& state,
                                                                    std::shared_ptr<const Clock> clock);

}  // namespace ruk::local
