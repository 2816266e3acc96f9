#include "ruk/api/http/view_writer.hpp"

#include <algorithm>

#include <boost/json/array.hpp>

#include "ruk/api/http/vocabulary.hpp"

namespace ruk::api {

ViewWriter& ViewWriter::field(std::string_view name, boost::json::value value) {
  if (auto alias = user_facing_text(name)) members_.emplace_back(std::string(*alias), value);
  members_.emplace_back(std::string(name), std::move(value));
  return *this;
}

ViewWriter& ViewWriter::field(std::string_view name, Instant t) {
  return field(name, std::string_view(format_rfc3339(t)));
}

ViewWriter& ViewWriter::field(std::string_view name, const std::vector<std::string>& texts) {
  boost::json::array arr;
  arr.reserve(texts.size());
  for (const auto& t : texts) arr.emplace_back(boost::json::string_view(t.data(), t.size()));
  return field(name, boost::json::value(std::move(arr)));
}

ViewWriter& ViewWriter::flattened(std::string_view name, boost::json::value value) {
  if (auto alias = rewrite_to_user_facing(name)) members_.emplace_back(std::move(*alias), value);
  members_.emplace_back(std::string(name), std::move(value));
  return *this;
}

boost::json::object ViewWriter::finish() {
  // Key order, and the member written later wins when two share a key.
  std::stable_sort(members_.begin(), members_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  boost::json::object out;
  out.reserve(members_.size());
  for (auto& [key, value] : members_) out.insert_or_assign(key, std::move(value));
  return out;
}

boost::json::object ViewWriter::finish_in_order() {
  boost::json::object out;
  out.reserve(members_.size());
  for (auto& [key, value] : members_) out.insert_or_assign(key, std::move(value));
  return out;
}

}  // namespace ruk::api
