// Small JSON helpers of the HTTP layer: objects in key order (how every JSON object value of the
// API is written) and compact text. Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace ruk::api {

// A copy whose objects, at every depth, hold their members in ascending byte order of the key.
// When a key appears twice the member written later wins.
[[nodiscard]] boost::json::value sorted_json(const boost::json::value& value);

// Compact JSON text of the value, members in the order they are held.
[[nodiscard]] std::string compact_json(const boost::json::value& value);

// A JSON string literal (with its quotes) for the text.
[[nodiscard]] std::string json_quote(std::string_view text);

}  // namespace ruk::api
