// Whom an agent's turn ran for: a person or a service identity. Stored as its word.
#pragma once

#include <string_view>

#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class PrincipalType { kUser, kServiceIdentity };
RUK_STORE_ENUM_WORDS(PrincipalType, std::string_view("user"), std::string_view("service_identity"));

}  // namespace ruk::store
