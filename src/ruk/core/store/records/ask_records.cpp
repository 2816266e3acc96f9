#include "ruk/core/store/records/ask_records.hpp"

#include <algorithm>

namespace ruk::store {

std::vector<std::string> ask_recipients(const AskRecord& ask) {
  std::vector<std::string> out;
  auto add = [&](const std::string& id) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  };
  if (ask.user_id) add(*ask.user_id);
  if (ask.workflow)
    for (const auto& id : ask.workflow->answerers) add(id);
  if (ask.acting_for.type == ActorType::kUser) add(ask.acting_for.id);
  return out;
}

}  // namespace ruk::store
