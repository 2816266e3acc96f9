// The chat platform of a chat-platform record.
#pragma once

#include <string_view>

#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class Platform { kSlack, kTeams };
RUK_STORE_ENUM_WORDS(Platform, std::string_view("slack"), std::string_view("teams"));

}  // namespace ruk::store
