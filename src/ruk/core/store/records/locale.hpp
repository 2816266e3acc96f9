// The interface languages, stored as their codes ("en" ... "hu").
#pragma once

#include <string_view>

#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class Locale { kEn, kDe, kFr, kEs, kIt, kEl, kHu };
RUK_STORE_ENUM_WORDS(Locale, std::string_view("en"), std::string_view("de"), std::string_view("fr"),
                     std::string_view("es"), std::string_view("it"), std::string_view("el"),
                     std::string_view("hu"));

}  // namespace ruk::store
