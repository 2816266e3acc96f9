// Per-record work of erasing a person and of exporting a person's data that belongs to no one
// store: flow step ids, the collection a record belongs to, and removing a person from one
// record's values and actors (the events of removed access grants are built in core/domain).
// Pure functions.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/core/store/records/actor_ref.hpp"

namespace ruk::api {

// The ids of a flow's steps, each once, in ascending byte order.
[[nodiscard]] std::set<std::string> flow_step_id_set(std::span<const std::string> step_ids);

struct StoredCollectionView {
  std::string id;
  std::string name;
  boost::json::value definition;
  std::string schema_hash;
  bool detached = false;  // its definition file is in the trash
  bool ended = false;     // the end mark after the detach time is set
};

// The built-in "tasks" collection (its definition belongs to the collections area).
struct BuiltinTasksCollection {
  boost::json::value definition;
  std::string schema_hash;
};

struct ResolvedCollection {
  std::string organisation_id;
  std::string workspace_id;
  std::string collection_id;
  std::string name;
  boost::json::value definition;
  std::string schema_hash;
};

[[nodiscard]] std::optional<ResolvedCollection> resolve_record_collection(std::span<const StoredCollectionView> collections,
                                                                         std::string_view organisation_id,
                                                                         std::string_view workspace_id,
                                                                         std::string_view collection_id,
                                                                         const BuiltinTasksCollection& tasks);

struct PersonFields {
  std::map<std::string, boost::json::value> values;  // iterated in ascending key order
  store::ActorRef created_by;
  store::ActorRef updated_by;
};

struct ErasedPerson {
  PersonFields record;
  std::vector<std::string> changed_keys;  // ascending
};

// Removes the person `user_id` from the top level of each value and replaces them in the actor
// fields with `replacement_id`.
[[nodiscard]] ErasedPerson erase_person_from_record(const PersonFields& record, std::string_view user_id,
                                                    std::string_view replacement_id);

// The `user_id` text of a JSON object that names a person; nothing for any other value.
[[nodiscard]] std::optional<std::string_view> person_value_user_id(const boost::json::value& value);

}  // namespace ruk::api
