// The state of a file version's content scan.
#pragma once

#include <string_view>

#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class ScanStatus { kScanning, kClean, kInfected, kFailed };
RUK_STORE_ENUM_WORDS(ScanStatus, std::string_view("scanning"), std::string_view("clean"),
                     std::string_view("infected"), std::string_view("failed"));

}  // namespace ruk::store
