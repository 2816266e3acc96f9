#include "ruk/core/store/sandbox_store.hpp"

#include <algorithm>

namespace ruk::store {

StoreResult<std::vector<AppInstanceRecord>> SandboxStore::list_conversation_app_instances(
    const std::string& organisation_id, const std::string& owner_id, std::uint32_t limit) {
  auto instances = list_owner_app_instances(organisation_id, owner_id);
  if (!instances) return instances;
  // Instance ids are UUID v7: the highest id is the newest.
  std::ranges::sort(*instances, [](const auto& a, const auto& b) { return a.id > b.id; });
  if (instances->size() > limit) instances->resize(limit);
  return instances;
}

}  // namespace ruk::store
