// A reference to who did something, embedded in stored bodies as {"type", "id"}.
#pragma once

#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class ActorType { kUser, kAgent, kServiceIdentity, kSystem, kPlatformUser };
RUK_STORE_ENUM_WORDS(ActorType, std::string_view("user"), std::string_view("agent"),
                     std::string_view("service_identity"), std::string_view("system"),
                     std::string_view("platform_user"));

struct ActorRef {
  ActorType type = ActorType::kUser;
  std::string id;
  friend bool operator==(const ActorRef&, const ActorRef&) = default;
};
RUK_DESCRIBE_RECORD(ActorRef, type, id);

}  // namespace ruk::store
