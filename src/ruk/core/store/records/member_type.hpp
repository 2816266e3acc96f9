// Whether a member or author is a person or a service identity.
#pragma once

#include <string_view>

#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class MemberType { kUser, kServiceIdentity };
RUK_STORE_ENUM_WORDS(MemberType, std::string_view("user"), std::string_view("service_identity"));

}  // namespace ruk::store
