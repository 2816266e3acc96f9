// One message of a conversation's log as stored; the store never looks inside the JSON texts.
#pragma once

#include <cstdint>
#include <string>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"

namespace ruk::store {

struct StoredMessage {
  std::string id;
  std::int64_t seq = 0;
  Instant created_at;
  std::string chat_json;  // the ChatMessage as compact JSON text
  std::string api_json;   // JSON text of an array the conversations core keeps with the message
  friend bool operator==(const StoredMessage&, const StoredMessage&) = default;
};
RUK_DESCRIBE_RECORD(StoredMessage, id, seq, created_at, chat_json, api_json);

}  // namespace ruk::store
