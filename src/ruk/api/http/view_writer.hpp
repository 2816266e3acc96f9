// The user-facing serializer: builds the JSON value of a response view field by field. A field
// whose name holds an internal word (workspace, workflow, automation) is written twice, under its
// user-facing alias first and then under its own name; objects come out in key order, or in the
// order written where a view's field order is documented.
// A builder owned by one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/time.hpp"

namespace ruk::api {

class ViewWriter {
 public:
  ViewWriter& field(std::string_view name, boost::json::value value);
  ViewWriter& field(std::string_view name, std::string_view text) { return field(name, boost::json::value(boost::json::string_view(text.data(), text.size()))); }
  ViewWriter& field(std::string_view name, const std::string& text) { return field(name, std::string_view(text)); }
  ViewWriter& field(std::string_view name, const char* text) { return field(name, std::string_view(text)); }
  ViewWriter& field(std::string_view name, bool flag) { return field(name, boost::json::value(flag)); }
  ViewWriter& field(std::string_view name, std::int32_t n) { return field(name, boost::json::value(n)); }
  ViewWriter& field(std::string_view name, std::uint32_t n) { return field(name, boost::json::value(n)); }
  ViewWriter& field(std::string_view name, std::int64_t n) { return field(name, boost::json::value(n)); }
  ViewWriter& field(std::string_view name, std::uint64_t n) { return field(name, boost::json::value(n)); }
  ViewWriter& field(std::string_view name, Instant t);
  ViewWriter& field(std::string_view name, const std::vector<std::string>& texts);

  // An optional field written as null when absent.
  template <class T>
  ViewWriter& field(std::string_view name, const std::optional<T>& value) {
    if (value) return field(name, *value);
    return field(name, boost::json::value(nullptr));
  }
  // An optional field that is left out, alias and all, when absent.
  template <class T>
  ViewWriter& field_if_present(std::string_view name, const std::optional<T>& value) {
    if (value) field(name, *value);
    return *this;
  }
  // A member written through the map-like interface (flattened members): the same alias rule,
  // without the alias cache.
  ViewWriter& flattened(std::string_view name, boost::json::value value);

  [[nodiscard]] boost::json::object finish();
  // The members in the order written (each alias right before its field), for views whose
  // documented field order is part of their contract.
  [[nodiscard]] boost::json::object finish_in_order();

 private:
  std::vector<std::pair<std::string, boost::json::value>> members_;
};

}  // namespace ruk::api
