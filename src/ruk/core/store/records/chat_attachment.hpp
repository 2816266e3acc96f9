// A space file attached to a message: its id and its name when the message was sent.
#pragma once

#include <string>

namespace ruk::store {

struct ChatAttachment {
  std::string file_id;
  std::string name;
  friend bool operator==(const ChatAttachment&, const ChatAttachment&) = default;
};

}  // namespace ruk::store
