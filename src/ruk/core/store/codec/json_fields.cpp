#include "ruk/core/store/codec/json_fields.hpp"

#include <limits>

#include "ruk/base/json.hpp"

namespace ruk::store::codec {
namespace json = boost::json;

namespace {

json::string_view jsv(std::string_view s) { return {s.data(), s.size()}; }
std::string_view sv(const json::string& s) { return {s.data(), s.size()}; }

}  // namespace

StoreResult<json::value> parse_body(std::string_view text) {
  auto parsed = ruk::json::parse(text);
  if (!parsed) return fail(StoreError::backend(parsed.error().message));
  if (!parsed->is_object()) return fail(StoreError::backend("invalid type: expected a JSON object"));
  return std::move(*parsed);
}

std::string write_object(const json::object& object) { return ruk::json::write(json::value(object)); }

void FieldReader::fault(std::string message) {
  if (!fault_) fault_ = std::move(message);
}

void FieldReader::wrong_type(std::string_view key, std::string_view expected) {
  fault("invalid type for field `" + std::string(key) + "`: expected " + std::string(expected));
}

void FieldReader::absorb(const StoreError& nested) { fault(nested.text()); }

StoreResult<void> FieldReader::finish() const {
  if (fault_) return fail(StoreError::backend(*fault_));
  if (missing_) return fail(StoreError::backend("missing field `" + *missing_ + "`"));
  return {};
}

const json::value* FieldReader::present(std::string_view key) {
  const json::value* v = object_.if_contains(jsv(key));
  if (!v || v->is_null()) return nullptr;
  return v;
}

const json::value* FieldReader::required(std::string_view key) {
  const json::value* v = object_.if_contains(jsv(key));
  if (!v) {
    if (!missing_) missing_ = std::string(key);
    return nullptr;
  }
  if (v->is_null()) {
    wrong_type(key, "a value, found null");
    return nullptr;
  }
  return v;
}

const json::object* FieldReader::object_at(std::string_view key, bool is_required) {
  const json::value* v = is_required ? required(key) : present(key);
  if (!v) return nullptr;
  if (!v->is_object()) {
    wrong_type(key, "an object");
    return nullptr;
  }
  return &v->get_object();
}

namespace {

std::optional<std::string> as_str(FieldReader& r, std::string_view key, const json::value* v) {
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    r.wrong_type(key, "a string");
    return std::nullopt;
  }
  return std::string(sv(v->get_string()));
}

std::optional<bool> as_bool(FieldReader& r, std::string_view key, const json::value* v) {
  if (!v) return std::nullopt;
  if (!v->is_bool()) {
    r.wrong_type(key, "a boolean");
    return std::nullopt;
  }
  return v->get_bool();
}

std::optional<std::int64_t> as_i64(FieldReader& r, std::string_view key, const json::value* v,
                                   std::int64_t min, std::int64_t max) {
  if (!v) return std::nullopt;
  std::int64_t n = 0;
  if (v->is_int64()) {
    n = v->get_int64();
  } else if (v->is_uint64()) {
    r.fault("invalid value for field `" + std::string(key) + "`: integer out of range");
    return std::nullopt;
  } else {
    r.wrong_type(key, "an integer");
    return std::nullopt;
  }
  if (n < min || n > max) {
    r.fault("invalid value for field `" + std::string(key) + "`: integer out of range");
    return std::nullopt;
  }
  return n;
}

std::optional<std::uint64_t> as_u64(FieldReader& r, std::string_view key, const json::value* v,
                                    std::uint64_t max) {
  if (!v) return std::nullopt;
  std::uint64_t n = 0;
  if (v->is_uint64()) {
    n = v->get_uint64();
  } else if (v->is_int64()) {
    if (v->get_int64() < 0) {
      r.fault("invalid value for field `" + std::string(key) + "`: integer out of range");
      return std::nullopt;
    }
    n = static_cast<std::uint64_t>(v->get_int64());
  } else {
    r.wrong_type(key, "an integer");
    return std::nullopt;
  }
  if (n > max) {
    r.fault("invalid value for field `" + std::string(key) + "`: integer out of range");
    return std::nullopt;
  }
  return n;
}

std::optional<Instant> as_instant(FieldReader& r, std::string_view key, const json::value* v) {
  auto text = as_str(r, key, v);
  if (!text) return std::nullopt;
  if (auto t = parse_rfc3339(*text)) return t;
  r.fault("invalid value for field `" + std::string(key) + "`: not an RFC 3339 date-time");
  return std::nullopt;
}

std::optional<std::vector<std::string>> as_strings(FieldReader& r, std::string_view key, const json::value* v) {
  if (!v) return std::nullopt;
  if (!v->is_array()) {
    r.wrong_type(key, "an array of strings");
    return std::nullopt;
  }
  std::vector<std::string> out;
  out.reserve(v->get_array().size());
  for (const auto& item : v->get_array()) {
    if (!item.is_string()) {
      r.wrong_type(key, "an array of strings");
      return std::nullopt;
    }
    out.emplace_back(sv(item.get_string()));
  }
  return out;
}

}  // namespace

std::string FieldReader::str(std::string_view key) { return as_str(*this, key, required(key)).value_or(""); }
bool FieldReader::boolean(std::string_view key) { return as_bool(*this, key, required(key)).value_or(false); }
std::int64_t FieldReader::i64(std::string_view key, std::int64_t min, std::int64_t max) {
  return as_i64(*this, key, required(key), min, max).value_or(0);
}
std::uint64_t FieldReader::u64(std::string_view key, std::uint64_t max) {
  return as_u64(*this, key, required(key), max).value_or(0);
}
Instant FieldReader::instant(std::string_view key) { return as_instant(*this, key, required(key)).value_or(Instant{}); }
std::vector<std::string> FieldReader::strings(std::string_view key) {
  return as_strings(*this, key, required(key)).value_or(std::vector<std::string>{});
}

std::string FieldReader::bytes(std::string_view key) {
  const json::value* v = required(key);
  if (!v) return {};
  if (!v->is_array()) {
    wrong_type(key, "an array of bytes");
    return {};
  }
  std::string out;
  out.reserve(v->get_array().size());
  for (const auto& item : v->get_array()) {
    auto n = as_i64(*this, key, &item, 0, 255);
    if (!n) return {};
    out.push_back(static_cast<char>(static_cast<unsigned char>(*n)));
  }
  return out;
}

std::string FieldReader::any_json(std::string_view key) {
  const json::value* v = object_.if_contains(jsv(key));
  if (!v) {
    if (!missing_) missing_ = std::string(key);
    return "null";
  }
  return ruk::json::write(*v);
}

std::optional<std::string> FieldReader::opt_str(std::string_view key) { return as_str(*this, key, present(key)); }
std::optional<bool> FieldReader::opt_boolean(std::string_view key) { return as_bool(*this, key, present(key)); }
std::optional<std::int64_t> FieldReader::opt_i64(std::string_view key, std::int64_t min, std::int64_t max) {
  return as_i64(*this, key, present(key), min, max);
}
std::optional<std::uint64_t> FieldReader::opt_u64(std::string_view key, std::uint64_t max) {
  return as_u64(*this, key, present(key), max);
}
std::optional<Instant> FieldReader::opt_instant(std::string_view key) { return as_instant(*this, key, present(key)); }
std::optional<std::vector<std::string>> FieldReader::opt_strings(std::string_view key) {
  return as_strings(*this, key, present(key));
}
std::optional<std::string> FieldReader::opt_any_json(std::string_view key) {
  const json::value* v = present(key);
  if (!v) return std::nullopt;
  return ruk::json::write(*v);
}

json::value opt_value(const std::optional<std::string>& v) {
  return v ? json::value(jsv(*v)) : json::value(nullptr);
}
json::value opt_value(const std::optional<Instant>& v) { return v ? time_value(*v) : json::value(nullptr); }
json::value time_value(Instant t) { return json::value(jsv(format_rfc3339(t, FractionDigits::kAuto))); }

json::value strings_value(const std::vector<std::string>& v) {
  json::array a;
  a.reserve(v.size());
  for (const auto& s : v) a.emplace_back(jsv(s));
  return a;
}

json::value bytes_value(std::string_view bytes) {
  json::array a;
  a.reserve(bytes.size());
  for (char c : bytes) a.emplace_back(static_cast<std::int64_t>(static_cast<unsigned char>(c)));
  return a;
}

StoreResult<json::value> embedded_json(std::string_view text, std::string_view key) {
  auto parsed = ruk::json::parse(text);
  if (!parsed)
    return fail(StoreError::backend("cannot write field `" + std::string(key) + "`: " + parsed.error().message));
  return std::move(*parsed);
}

}  // namespace ruk::store::codec
