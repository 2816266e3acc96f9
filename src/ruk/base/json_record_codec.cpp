#include "ruk/base/json_record_codec.hpp"

#include <algorithm>

#include "ruk/base/json.hpp"

namespace ruk::json::record_detail {

Result<void, std::string> open_record(const bj::value& value, std::string_view record,
                                      std::span<const std::string_view> fields, std::size_t shortest_array,
                                      const RecordOptions& options, const Dialect& dialect, OpenedRecord& out) {
  if (value.is_object()) {
    const bj::object& object = value.get_object();
    if (options.refuse_unknown_keys) {
      for (const auto& member : object) {
        const std::string_view key(member.key().data(), member.key().size());
        if (std::find(fields.begin(), fields.end(), key) == fields.end()) return fail(dialect.unknown_field(key, fields));
      }
    }
    out.object = &object;
    return {};
  }
  if (options.array_form && value.is_array()) {
    const bj::array& items = value.get_array();
    if (items.size() > fields.size()) return fail(array_too_long(items.size()));
    if (items.size() < shortest_array) return fail(array_too_short(items.size(), record, fields.size()));
    out.laid_out.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      out.laid_out.emplace(bj::string_view(fields[i].data(), fields[i].size()), items[i]);
    }
    out.object = &out.laid_out;
    return {};
  }
  return fail(dialect.not_a_record(value, record));
}

bj::value embedded_json(Writer& w, std::string_view key, std::string_view text) {
  auto parsed = ruk::json::parse(text);
  if (parsed) return std::move(*parsed);
  if (!w.error) w.error = "cannot write field `" + std::string(key) + "`: " + parsed.error().message;
  return nullptr;
}

std::string write_text(bj::object object) { return ruk::json::write(bj::value(std::move(object))); }

}  // namespace ruk::json::record_detail
