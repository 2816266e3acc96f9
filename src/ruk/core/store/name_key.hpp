// Name keys: the form in which names of spaces, channels and file-tree entries are compared, and
// the prefixes a name search matches. Both stores use these so a name matches the same way in
// either. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ruk::store {

// Unicode NFC, then the full lower-case mapping (final sigma included); nothing trimmed or folded.
[[nodiscard]] std::string make_name_key(std::string_view name);

// The strings a search query must equal to match `name_key`: prefixes of 1 to 32 characters of
// the whole key and of each word (words split at white space and at ( ) - . _), sorted bytewise
// and without duplicates.
[[nodiscard]] std::vector<std::string> name_key_prefixes(std::string_view name_key);

// Whether a word of `name_key` (split as above) starts with `query`, comparing at most the first
// 32 characters of the word; an empty query or one longer than 32 characters matches nothing.
[[nodiscard]] bool has_word_prefix(std::string_view name_key, std::string_view query);

}  // namespace ruk::store
