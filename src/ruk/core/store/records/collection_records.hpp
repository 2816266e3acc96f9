// A collection of a space, the claim on its name within the space, and the registration of a
// board file that shows it. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ruk/base/time.hpp"

namespace ruk::store {

struct CollectionRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string id;  // "tasks" for the built-in tasks collection
  std::string name;
  std::string label;
  std::string file_id;
  std::string version_id;
  std::string schema_hash;
  std::string definition_json;                 // the declaration it serves, as compact JSON
  std::optional<std::string> pending_json;     // a waiting version of the declaration
  std::optional<Instant> detached_at;          // set while its file lies in the trash
  std::uint64_t record_count = 0;
  std::uint64_t revision = 0;  // set by the collection code; the store compares it
  friend bool operator==(const CollectionRecord&, const CollectionRecord&) = default;
};

struct CollectionNameClaim {
  std::string organisation_id;
  std::string workspace_id;
  std::string name;  // "tasks" for a file that extends the built-in collection
  std::string collection_id;
  std::string file_id;
  Instant claimed_at;
  friend bool operator==(const CollectionNameClaim&, const CollectionNameClaim&) = default;
};

// One board file of a space (a file whose name ends in ".ruk-board.yaml").
struct CollectionViewRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string file_id;
  std::string collection;  // the name of the collection it shows
  std::string title;
  Instant updated_at;
  friend bool operator==(const CollectionViewRecord&, const CollectionViewRecord&) = default;
};

}  // namespace ruk::store
