#include "ruk/core/agent/canonical_json.hpp"

#include <algorithm>
#include <vector>

#include <boost/json.hpp>

#include "ruk/base/json.hpp"

namespace ruk::agent {

namespace {

std::vector<const boost::json::key_value_pair*> sorted_members(const boost::json::object& object) {
  std::vector<const boost::json::key_value_pair*> members;
  members.reserve(object.size());
  for (const auto& member : object) members.push_back(&member);
  std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
    const std::string_view ka(a->key()), kb(b->key());
    return ka < kb;
  });
  return members;
}

}  // namespace

void write_sorted_to(std::string& out, const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::object: {
      out.push_back('{');
      bool first = true;
      for (const auto* member : sorted_members(value.get_object())) {
        if (!first) out.push_back(',');
        first = false;
        json::write_string(out, member->key());
        out.push_back(':');
        write_sorted_to(out, member->value());
      }
      out.push_back('}');
      return;
    }
    case boost::json::kind::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value.get_array()) {
        if (!first) out.push_back(',');
        first = false;
        write_sorted_to(out, element);
      }
      out.push_back(']');
      return;
    }
    default: json::write_to(out, value); return;
  }
}

std::string write_sorted(const boost::json::value& value) {
  std::string out;
  write_sorted_to(out, value);
  return out;
}

boost::json::value sorted_copy(const boost::json::value& value) {
  if (const auto* object = value.if_object()) {
    boost::json::object sorted;
    sorted.reserve(object->size());
    for (const auto* member : sorted_members(*object)) sorted[member->key()] = sorted_copy(member->value());
    return sorted;
  }
  if (const auto* array = value.if_array()) {
    boost::json::array copy;
    copy.reserve(array->size());
    for (const auto& element : *array) copy.push_back(sorted_copy(element));
    return copy;
  }
  return value;
}

}  // namespace ruk::agent
