#include "ruk/api/http/json_body.hpp"

#include <fmt/format.h>

#include "ruk/api/http/router.hpp"
#include "ruk/base/form_urlencoded.hpp"
#include "ruk/base/json.hpp"
#include "ruk/base/json_field_reader.hpp"

namespace ruk::api {

std::string expected_one_of(std::span<const std::string_view> names) {
  if (names.empty()) return "there are no fields";
  if (names.size() == 1) return fmt::format("expected `{}`", names[0]);
  if (names.size() == 2) return fmt::format("expected `{}` or `{}`", names[0], names[1]);
  std::string out = "expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) out += fmt::format("{}`{}`", i == 0 ? "" : ", ", names[i]);
  return out;
}

bool is_json_content_type(std::string_view content_type) {
  auto semi = content_type.find(';');
  std::string media = ascii_lower(trim_http_whitespace(content_type.substr(0, semi)));
  if (media == "application/json") return true;
  if (!media.starts_with("application/")) return false;
  std::string_view subtype = std::string_view(media).substr(12);
  return subtype.size() > 5 && subtype.ends_with("+json") && subtype.find('/') == std::string_view::npos;
}

Result<boost::json::value, ApiError> read_json_value(Request& request) {
  auto ct = request.headers.get("content-type");
  if (!ct || !is_visible_ascii(*ct) || !is_json_content_type(*ct)) {
    return fail(new_api_error(415, "invalid_body", "Expected request with `Content-Type: application/json`"));
  }
  auto bytes = request.body.read_all(body_limit_for(request));
  if (!bytes) {
    const bool too_large = bytes.error().kind == BodyReadFailure::kTooLarge;
    return fail(new_api_error(too_large ? 413 : 400, "invalid_body",
                              "Failed to buffer the request body: " + bytes.error().text));
  }
  auto parsed = ruk::json::parse(*bytes);
  if (!parsed) {
    if (parsed.error().kind == ruk::json::JsonError::Kind::kDuplicateKey) {
      return fail(json_type_error(fmt::format("duplicate field `{}`", parsed.error().key)));
    }
    return fail(new_api_error(400, "invalid_body", "Failed to parse the request body as JSON: " + parsed.error().message));
  }
  return std::move(*parsed);
}

Result<boost::json::value, ApiError> read_json_or_form_value(Request& request) {
  auto ct = request.headers.get("content-type");
  const bool form = ct && is_visible_ascii(*ct) &&
                    ascii_lower(trim_http_whitespace(ct->substr(0, ct->find(';')))) == "application/x-www-form-urlencoded";
  if (!form) return read_json_value(request);
  auto bytes = request.body.read_all(body_limit_for(request));
  if (!bytes) {
    const bool too_large = bytes.error().kind == BodyReadFailure::kTooLarge;
    return fail(new_api_error(too_large ? 413 : 400, "invalid_body",
                              "Failed to buffer the request body: " + bytes.error().text));
  }
  boost::json::object object;
  for (auto& [name, value] : parse_form_urlencoded(*bytes)) {
    if (object.contains(name)) return fail(json_type_error(fmt::format("duplicate field `{}`", name)));
    object[name] = value;
  }
  return boost::json::value(std::move(object));
}

ApiError json_type_error(std::string_view text) {
  return new_api_error(422, "invalid_body", std::string(kJsonBodyTypeLeadIn) + std::string(text));
}

std::string describe_json_value(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return fmt::format("boolean `{}`", value.get_bool());
    case boost::json::kind::int64: return fmt::format("integer `{}`", value.get_int64());
    case boost::json::kind::uint64: return fmt::format("integer `{}`", value.get_uint64());
    case boost::json::kind::double_: return fmt::format("floating point `{}`", value.get_double());
    case boost::json::kind::string: return "string " + ruk::json::write(value);
    case boost::json::kind::array: return "sequence";
    case boost::json::kind::object: return "map";
  }
  return "value";
}

std::string invalid_type(const boost::json::value& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

namespace {

class RequestBodyDialect final : public json::Dialect {
 public:
  bool missing_yields_to_faults() const override { return false; }

  std::string not_a_record(const boost::json::value& found, std::string_view record) const override {
    return invalid_type(found, fmt::format("struct {}", record));
  }

  std::string unknown_field(std::string_view key, std::span<const std::string_view> fields) const override {
    return fmt::format("unknown field `{}`, {}", key, expected_one_of(fields));
  }

  // A fault in a nested record or a list of records names the field; one in a plain value does not.
  std::string wrong_type(std::string_view key, const boost::json::value& found, json::Want want) const override {
    std::string text = invalid_type(found, words(want));
    return names_field(want) ? nested(key, text) : text;
  }

  std::string wrong_item_type(std::string_view key, const boost::json::value& item, json::Want item_want,
                              json::Want) const override {
    if (item_want.kind == json::Want::Kind::kRecord) return nested(key, not_a_record(item, item_want.record));
    return invalid_type(item, words(item_want));
  }

  std::string null_value(std::string_view key, json::Want want) const override {
    return wrong_type(key, boost::json::value(nullptr), want);
  }

  std::string out_of_range(std::string_view, const boost::json::value& found, json::Want want) const override {
    return invalid_type(found, words(want));
  }

  std::string bad_date_time(std::string_view key, std::string_view) const override {
    return nested(key, "input contains invalid characters");
  }

  std::string unknown_variant(std::string_view key, std::string_view word,
                              std::span<const std::string_view> words) const override {
    return nested(key, fmt::format("unknown variant `{}`, {}", word, expected_one_of(words)));
  }

  std::string nested(std::string_view key, std::string_view inner) const override {
    return fmt::format("{}: {}", key, inner);
  }

 private:
  static bool names_field(json::Want want) {
    using K = json::Want::Kind;
    return want.kind == K::kRecord || want.kind == K::kRecords || want.kind == K::kMap;
  }

  static std::string words(json::Want want) {
    using K = json::Want::Kind;
    switch (want.kind) {
      case K::kString:
      case K::kWord:
      case K::kDateTime: return "a string";
      case K::kBoolean: return "a boolean";
      case K::kI32: return "i32";
      case K::kU32: return "u32";
      case K::kI64: return "i64";
      case K::kU64: return "u64";
      case K::kByte: return "u8";
      case K::kJson: return "any valid JSON value";
      case K::kRecord: return fmt::format("struct {}", want.record);
      case K::kMap: return "a map";
      case K::kArray:
      case K::kStrings:
      case K::kRecords:
      case K::kBytes: return "a sequence";
    }
    return "a value";
  }
};

}  // namespace

const json::Dialect& request_body_dialect() {
  static const RequestBodyDialect dialect;
  return dialect;
}

Result<ObjectReader, std::string> ObjectReader::open(const boost::json::value& value, std::string_view type_name,
                                                     std::span<const std::string_view> fields, bool deny_unknown) {
  const auto* object = value.if_object();
  if (object == nullptr) return fail(invalid_type(value, type_name));
  if (deny_unknown) {
    for (const auto& member : *object) {
      bool known = false;
      for (auto f : fields) known = known || f == std::string_view(member.key());
      if (known) continue;
      return fail(fmt::format("unknown field `{}`, {}", std::string_view(member.key()), expected_one_of(fields)));
    }
  }
  return ObjectReader(*object);
}

const boost::json::value* ObjectReader::raw(std::string_view name) const { return object_->if_contains(name); }

Result<std::string, std::string> ObjectReader::required_string(std::string_view name) const {
  const auto* v = raw(name);
  if (v == nullptr) return fail(fmt::format("missing field `{}`", name));
  if (!v->is_string()) return fail(invalid_type(*v, "a string"));
  return std::string(v->get_string());
}

Result<std::optional<std::string>, std::string> ObjectReader::optional_string(std::string_view name) const {
  const auto* v = raw(name);
  if (v == nullptr || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return fail(invalid_type(*v, "a string"));
  return std::optional<std::string>(std::string(v->get_string()));
}

Result<bool, std::string> ObjectReader::bool_or(std::string_view name, bool fallback) const {
  const auto* v = raw(name);
  if (v == nullptr) return fallback;
  if (!v->is_bool()) return fail(invalid_type(*v, "a boolean"));
  return v->get_bool();
}

Result<std::optional<bool>, std::string> ObjectReader::optional_bool(std::string_view name) const {
  const auto* v = raw(name);
  if (v == nullptr || v->is_null()) return std::optional<bool>();
  if (!v->is_bool()) return fail(invalid_type(*v, "a boolean"));
  return std::optional<bool>(v->get_bool());
}

Result<std::optional<std::int64_t>, std::string> ObjectReader::optional_i64(std::string_view name) const {
  const auto* v = raw(name);
  if (v == nullptr || v->is_null()) return std::optional<std::int64_t>();
  if (v->is_int64()) return std::optional<std::int64_t>(v->get_int64());
  if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return std::optional<std::int64_t>(static_cast<std::int64_t>(v->get_uint64()));
  }
  return fail(invalid_type(*v, "i64"));
}

Result<std::optional<std::uint64_t>, std::string> ObjectReader::optional_u64(std::string_view name) const {
  const auto* v = raw(name);
  if (v == nullptr || v->is_null()) return std::optional<std::uint64_t>();
  if (v->is_uint64()) return std::optional<std::uint64_t>(v->get_uint64());
  if (v->is_int64() && v->get_int64() >= 0) return std::optional<std::uint64_t>(static_cast<std::uint64_t>(v->get_int64()));
  return fail(invalid_type(*v, "u64"));
}

Result<std::optional<std::vector<std::string>>, std::string> ObjectReader::optional_string_list(
    std::string_view name) const {
  const auto* v = raw(name);
  if (v == nullptr || v->is_null()) return std::optional<std::vector<std::string>>();
  if (!v->is_array()) return fail(invalid_type(*v, "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : v->get_array()) {
    if (!item.is_string()) return fail(invalid_type(item, "a string"));
    out.emplace_back(item.get_string());
  }
  return std::optional<std::vector<std::string>>(std::move(out));
}

Result<std::vector<std::string>, std::string> ObjectReader::required_string_list(std::string_view name) const {
  if (raw(name) == nullptr) return fail(fmt::format("missing field `{}`", name));
  auto list = optional_string_list(name);
  if (!list) return fail(std::move(list).error());
  if (!*list) return fail(invalid_type(boost::json::value(nullptr), "a sequence"));
  return std::move(**list);
}

}  // namespace ruk::api
