// A person's rating of a message.
#pragma once

#include <string_view>

#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class Feedback { kUp, kDown };
RUK_STORE_ENUM_WORDS(Feedback, std::string_view("up"), std::string_view("down"));

}  // namespace ruk::store
