// The one strict JSON reader and canonical writer, on Boost.JSON.
// The reader refuses duplicate keys (Boost's DOM silently keeps the last) and numbers beyond the
// range of a double, reads every float correctly rounded, and nests to depth 128;
// the writer keeps key order and writes numbers canonically (floats always with a fraction part).
// Stateless; safe to call from any thread.
#pragma once

#include <boost/json/value.hpp>

#include <string>
#include <string_view>

#include "ruk/base/result.hpp"

namespace ruk::json {

inline constexpr std::size_t kMaxDepth = 128;

struct JsonError {
  enum class Kind { kSyntax, kDuplicateKey, kTooDeep };
  Kind kind = Kind::kSyntax;
  std::string message;  // for people: what is wrong and where
  std::string key;      // the repeated key, for kDuplicateKey
};

// Parses one JSON document (surrounding whitespace allowed, nothing else after it).
[[nodiscard]] Result<boost::json::value, JsonError> parse(std::string_view text);

// Compact text: no spaces, keys in their stored order, integers as integers, floats in shortest
// round-trip form with a fraction part ("1.0", never "1E0"), non-finite floats as null.
[[nodiscard]] std::string write(const boost::json::value& value);
void write_to(std::string& out, const boost::json::value& value);
// A JSON string literal with its quotes.
void write_string(std::string& out, std::string_view text);

}  // namespace ruk::json
