// The collection area of the memory store's state: collections, name claims and board views of
// every space. Guarded by the store's mutex.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "ruk/core/store/records/collection_records.hpp"

namespace ruk::store::memory {

using SpaceItemKey = std::tuple<std::string, std::string, std::string>;  // (organisation, space, item)

struct CollectionState {
  std::map<SpaceItemKey, CollectionRecord> collections;  // (organisation, space, collection id)
  std::map<SpaceItemKey, CollectionNameClaim> name_claims;  // (organisation, space, name)
  std::map<SpaceItemKey, CollectionViewRecord> views;       // (organisation, space, file id)
};

}  // namespace ruk::store::memory
