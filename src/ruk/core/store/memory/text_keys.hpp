// Unicode keys of names and search texts (ICU): full lower-casing, NFC normalisation and cutting
// to a number of code points. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ruk::store::memory {

// The NFC form lower-cased, nothing trimmed: space and channel names are unique by it.
[[nodiscard]] std::string name_key(std::string_view name);
// Lower-cased, then cut to its first `max_code_points` code points.
[[nodiscard]] std::string search_key(std::string_view text, std::size_t max_code_points);

// Whether a word of `name_key` starts with `query`: words split at Unicode white space and at
// "(", ")", "-", ".", "_"; each word offers its prefixes of 1 to 32 code points. Nothing is folded.
[[nodiscard]] bool has_word_prefix(std::string_view name_key, std::string_view query);

}  // namespace ruk::store::memory
