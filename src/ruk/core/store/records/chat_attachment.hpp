// A space file attached to a message: its id and its name when the message was sent.
#pragma once

#include <string>

#include "ruk/base/json_record.hpp"
namespace ruk::store {

struct ChatAttachment {
  std::string file_id;
  std::string name;
  friend bool operator==(const ChatAttachment&, const ChatAttachment&) = default;
};
RUK_DESCRIBE_RECORD(ChatAttachment, file_id, name);

}  // namespace ruk::store
