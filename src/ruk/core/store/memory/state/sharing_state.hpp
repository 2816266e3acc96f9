// The sharing area of the memory store's state: share links with their token index, share-link
// settings and share spaces. Guarded by the store's mutex.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "ruk/core/store/records/sharing_records.hpp"

namespace ruk::store::memory {

struct SharingState {
  // (organisation, space) -> link id -> link
  std::map<std::pair<std::string, std::string>, std::map<std::string, ShareLinkRecord>> links;
  std::map<std::string, std::tuple<std::string, std::string, std::string>> token_index;  // -> (org, space, id)
  std::map<std::string, ShareLinkSettings> settings;
  std::map<std::string, std::map<std::string, ShareSpaceRecord>> share_spaces;  // organisation -> space id
};

}  // namespace ruk::store::memory
