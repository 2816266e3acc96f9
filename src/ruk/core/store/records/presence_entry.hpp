// One client's latest presence report. Value types; kept only in memory.
#pragma once

#include <string>
#include <string_view>

#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

// In increasing order of presence.
enum class ClientPresence { kOffline, kAway, kActive };
RUK_STORE_ENUM_WORDS(ClientPresence, std::string_view("offline"), std::string_view("away"),
                     std::string_view("active"));

struct PresenceEntry {
  std::string organisation_id;
  std::string user_id;
  std::string client_id;  // chosen by the client
  ClientPresence state = ClientPresence::kActive;
  friend bool operator==(const PresenceEntry&, const PresenceEntry&) = default;
};

}  // namespace ruk::store
