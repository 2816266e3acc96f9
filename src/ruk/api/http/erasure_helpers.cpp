#include "ruk/api/http/erasure_helpers.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>


namespace ruk::api {

std::set<std::string> flow_step_id_set(std::span<const std::string> step_ids) {
  return std::set<std::string>(step_ids.begin(), step_ids.end());
}

namespace {

// The first collection of that name without an end mark; for "tasks" the built-in one when none
// is found or the found one is detached.
std::optional<std::pair<boost::json::value, std::string>> find_collection(std::span<const StoredCollectionView> collections,
                                                                          std::string_view name,
                                                                          const BuiltinTasksCollection& tasks) {
  const StoredCollectionView* found = nullptr;
  for (const auto& c : collections) {
    if (c.name == name && !c.ended) {
      found = &c;
      break;
    }
  }
  if (name == "tasks" && (found == nullptr || found->detached)) return std::pair{tasks.definition, tasks.schema_hash};
  if (found == nullptr) return std::nullopt;
  return std::pair{found->definition, found->schema_hash};
}

}  // namespace

std::optional<ResolvedCollection> resolve_record_collection(std::span<const StoredCollectionView> collections,
                                                           std::string_view organisation_id, std::string_view workspace_id,
                                                           std::string_view collection_id,
                                                           const BuiltinTasksCollection& tasks) {
  const StoredCollectionView* match = nullptr;
  for (const auto& c : collections) {
    if (c.id == collection_id) {
      match = &c;
      break;
    }
  }
  auto resolved = [&](std::string name, boost::json::value definition, std::string hash) {
    return ResolvedCollection{std::string(organisation_id), std::string(workspace_id), std::string(collection_id),
                              std::move(name), std::move(definition), std::move(hash)};
  };
  if (match != nullptr && collection_id != "tasks") return resolved(match->name, match->definition, match->schema_hash);
  if (match != nullptr) {
    auto found = find_collection(collections, match->name, tasks);
    if (!found) return std::nullopt;
    return resolved(match->name, std::move(found->first), std::move(found->second));
  }
  if (collection_id == "tasks") return resolved("tasks", tasks.definition, tasks.schema_hash);
  return std::nullopt;
}

std::optional<std::string_view> person_value_user_id(const boost::json::value& value) {
  const auto* object = value.if_object();
  if (object == nullptr) return std::nullopt;
  const auto* id = object->if_contains("user_id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  return std::string_view(id->get_string());
}

ErasedPerson erase_person_from_record(const PersonFields& record, std::string_view user_id,
                                      std::string_view replacement_id) {
  ErasedPerson out{record, {}};
  auto names_person = [&](const boost::json::value& v) { return person_value_user_id(v) == user_id; };
  for (auto& [key, value] : out.record.values) {
    if (const auto* items = value.if_array()) {
      bool any = false;
      boost::json::array kept;
      for (const auto& item : *items) {
        if (names_person(item)) {
          any = true;
        } else {
          kept.push_back(item);
        }
      }
      if (!any) continue;
      value = kept.empty() ? boost::json::value(nullptr) : boost::json::value(std::move(kept));
      out.changed_keys.push_back(key);
    } else if (names_person(value)) {
      value = nullptr;
      out.changed_keys.push_back(key);
    }
  }
  for (store::ActorRef* actor : {&out.record.created_by, &out.record.updated_by}) {
    if (actor->type == store::ActorType::kUser && actor->id == user_id) {
      *actor = store::ActorRef{store::ActorType::kUser, std::string(replacement_id)};
    }
  }
  return out;
}

}  // namespace ruk::api
