#include "ruk/core/store/codec/json_fields.hpp"

#include "ruk/base/json.hpp"

namespace ruk::store::codec {
namespace bj = boost::json;

namespace {

bj::string_view jsv(std::string_view s) { return {s.data(), s.size()}; }

std::string field(std::string_view key) { return "field `" + std::string(key) + "`"; }

class StoredBodyDialect final : public json::Dialect {
 public:
  bool missing_yields_to_faults() const override { return true; }

  std::string not_a_record(const bj::value&, std::string_view) const override {
    return "invalid type: expected a JSON object";
  }

  std::string unknown_field(std::string_view key, std::span<const std::string_view>) const override {
    return "unknown " + field(key);
  }

  std::string wrong_type(std::string_view key, const bj::value&, json::Want want) const override {
    return "invalid type for " + field(key) + ": expected " + std::string(words(want));
  }

  // Texts and records in an array are refused as the array; other items as themselves.
  std::string wrong_item_type(std::string_view key, const bj::value& item, json::Want item_want,
                              json::Want container) const override {
    using K = json::Want::Kind;
    if (item_want.kind == K::kString && container.kind == K::kStrings) return wrong_type(key, item, container);
    if (item_want.kind == K::kRecord) {
      return "invalid type for " + field(key) + ": expected " +
             (container.kind == K::kMap ? "an object of objects" : "an array of objects");
    }
    return wrong_type(key, item, item_want);
  }

  std::string null_value(std::string_view key, json::Want) const override {
    return "invalid type for " + field(key) + ": expected a value, found null";
  }

  std::string out_of_range(std::string_view key, const bj::value&, json::Want) const override {
    return "invalid value for " + field(key) + ": integer out of range";
  }

  std::string bad_date_time(std::string_view key, std::string_view) const override {
    return "invalid value for " + field(key) + ": not an RFC 3339 date-time";
  }

  std::string unknown_variant(std::string_view key, std::string_view word,
                              std::span<const std::string_view> words) const override {
    std::string allowed;
    for (auto w : words) {
      if (!allowed.empty()) allowed += ", ";
      allowed += "`" + std::string(w) + "`";
    }
    return "unknown variant `" + std::string(word) + "` for " + field(key) + ", expected one of " + allowed;
  }

  std::string nested(std::string_view, std::string_view inner) const override { return std::string(inner); }

 private:
  static std::string_view words(json::Want want) {
    using K = json::Want::Kind;
    switch (want.kind) {
      case K::kString:
      case K::kDateTime:
      case K::kWord: return "a string";
      case K::kBoolean: return "a boolean";
      case K::kI32:
      case K::kU32:
      case K::kI64:
      case K::kU64:
      case K::kByte: return "an integer";
      case K::kJson: return "a value";
      case K::kRecord:
      case K::kMap: return "an object";
      case K::kArray:
      case K::kRecords: return "an array";
      case K::kStrings: return "an array of strings";
      case K::kBytes: return "an array of bytes";
    }
    return "a value";
  }
};

}  // namespace

const json::Dialect& stored_dialect() {
  static const StoredBodyDialect dialect;
  return dialect;
}

StoreResult<void> FieldReader::finish() const {
  if (auto done = json::FieldReader::finish(); !done) return fail(StoreError::backend(std::move(done).error()));
  return {};
}

StoreResult<bj::value> parse_body(std::string_view text) {
  auto parsed = ruk::json::parse(text);
  if (!parsed) return fail(StoreError::backend(parsed.error().message));
  if (!parsed->is_object()) return fail(StoreError::backend(stored_dialect().not_a_record(*parsed, {})));
  return std::move(*parsed);
}

std::string write_object(const bj::object& object) { return ruk::json::write(bj::value(object)); }

bj::value opt_value(const std::optional<std::string>& v) { return v ? bj::value(jsv(*v)) : bj::value(nullptr); }
bj::value opt_value(const std::optional<Instant>& v) { return v ? time_value(*v) : bj::value(nullptr); }
bj::value time_value(Instant t) { return bj::value(jsv(format_rfc3339(t, FractionDigits::kAuto))); }

bj::value strings_value(const std::vector<std::string>& v) {
  bj::array a;
  a.reserve(v.size());
  for (const auto& s : v) a.emplace_back(jsv(s));
  return a;
}

StoreResult<bj::value> embedded_json(std::string_view text, std::string_view key) {
  auto parsed = ruk::json::parse(text);
  if (!parsed)
    return fail(StoreError::backend("cannot write field `" + std::string(key) + "`: " + parsed.error().message));
  return std::move(*parsed);
}

}  // namespace ruk::store::codec
