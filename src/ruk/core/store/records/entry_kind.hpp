// The kind of a file-tree entry; 0 (folder) and 1 (file) in integer `kind` columns.
#pragma once

#include <string_view>

#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class EntryKind { kFolder, kFile };
RUK_STORE_ENUM_WORDS(EntryKind, std::string_view("folder"), std::string_view("file"));

}  // namespace ruk::store
