// The files area's index upkeep over this organisation's full-text index: each event's target is
// rewritten in the data directory's index and committed at once, so what the relay hands on is
// searchable as soon as it is handled; the text of a new version is asked of the "search.extract"
// job, whose own event brings the text into the index. Built once at start; one relay thread
// calls it at a time.
#pragma once

#include <memory>

#include "ruk/core/files/search_upkeep.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/index/index_registry.hpp"

namespace ruk::local {

[[nodiscard]] files::SearchUpkeep local_search_upkeep(std::shared_ptr<const files::FileService> files,
                                                      store::Stores stores,
                                                      std::shared_ptr<index::IndexRegistry> registry,
                                                      std::shared_ptr<jobs::JobQueue> jobs);

}  // namespace ruk::local
