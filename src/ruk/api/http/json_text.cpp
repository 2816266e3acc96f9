#include "ruk/api/http/json_text.hpp"

#include <algorithm>
#include <vector>


#include "ruk/base/json.hpp"

namespace ruk::api {

boost::json::value sorted_json(const boost::json::value& value) {
  if (const auto* obj = value.if_object()) {
    std::vector<std::pair<std::string_view, const boost::json::value*>> members;
    members.reserve(obj->size());
    for (const auto& kv : *obj) members.emplace_back(kv.key(), &kv.value());
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    boost::json::object out;
    out.reserve(members.size());
    for (const auto& [key, v] : members) out.insert_or_assign(key, sorted_json(*v));
    return out;
  }
  if (const auto* arr = value.if_array()) {
    boost::json::array out;
    out.reserve(arr->size());
    for (const auto& v : *arr) out.push_back(sorted_json(v));
    return out;
  }
  return value;
}

std::string compact_json(const boost::json::value& value) { return ruk::json::write(value); }

std::string json_quote(std::string_view text) {
  std::string out;
  ruk::json::write_string(out, text);
  return out;
}

}  // namespace ruk::api
