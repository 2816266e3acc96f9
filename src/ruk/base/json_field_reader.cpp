#include "ruk/base/json_field_reader.hpp"

#include <fmt/format.h>

#include "ruk/base/json.hpp"

namespace ruk::json {
namespace bj = boost::json;

namespace {

bj::string_view jsv(std::string_view s) { return {s.data(), s.size()}; }
std::string_view sv(const bj::string& s) { return {s.data(), s.size()}; }

}  // namespace

std::string Dialect::missing_field(std::string_view key) const { return fmt::format("missing field `{}`", key); }

std::string array_too_short(std::size_t length, std::string_view record, std::size_t fields) {
  return fmt::format("invalid length {}, expected struct {} with {} element{}", length, record, fields,
                     fields == 1 ? "" : "s");
}

std::string array_too_long(std::size_t length) {
  return fmt::format("invalid length {}, expected fewer elements in array", length);
}

const bj::value* FieldReader::slot(std::string_view key) const { return object_.if_contains(jsv(key)); }

void FieldReader::fault(std::string message) {
  if (fault_) return;
  fault_ = std::move(message);
}

void FieldReader::missing(std::string_view key) {
  if (missing_) return;
  missing_ = std::string(key);
  missing_first_ = !fault_;
}

void FieldReader::wrong_type(std::string_view key, const bj::value& found, Want want) {
  fault(dialect_.wrong_type(key, found, want));
}

void FieldReader::null_value(std::string_view key, Want want) { fault(dialect_.null_value(key, want)); }

void FieldReader::nested_fault(std::string_view key, std::string_view inner) {
  fault(dialect_.nested(key, inner));
}

void FieldReader::absorb(std::string_view key, const FieldReader& inner) {
  if (auto done = inner.finish(); !done) nested_fault(key, done.error());
}

Result<void, std::string> FieldReader::finish() const {
  const bool report_missing = missing_ && (!fault_ || (missing_first_ && !dialect_.missing_yields_to_faults()));
  if (report_missing) return fail(dialect_.missing_field(*missing_));
  if (fault_) return fail(*fault_);
  return {};
}

// ---- readers of a present value

bool FieldReader::read(std::string_view key, const bj::value& v, std::string& out) {
  if (!v.is_string()) {
    wrong_type(key, v, Want{Want::Kind::kString});
    return false;
  }
  out.assign(sv(v.get_string()));
  return true;
}

bool FieldReader::read(std::string_view key, const bj::value& v, bool& out) {
  if (!v.is_bool()) {
    wrong_type(key, v, Want{Want::Kind::kBoolean});
    return false;
  }
  out = v.get_bool();
  return true;
}

bool FieldReader::read_int(std::string_view key, const bj::value& v, std::int64_t min, std::int64_t max, Want want,
                           std::int64_t& out) {
  if (v.is_int64() && v.get_int64() >= min && v.get_int64() <= max) {
    out = v.get_int64();
    return true;
  }
  if (v.is_int64() || v.is_uint64()) {
    fault(dialect_.out_of_range(key, v, want));
  } else {
    wrong_type(key, v, want);
  }
  return false;
}

bool FieldReader::read(std::string_view key, const bj::value& v, std::int32_t& out) {
  std::int64_t n = 0;
  if (!read_int(key, v, INT32_MIN, INT32_MAX, Want{Want::Kind::kI32}, n)) return false;
  out = static_cast<std::int32_t>(n);
  return true;
}

bool FieldReader::read(std::string_view key, const bj::value& v, std::uint32_t& out) {
  std::int64_t n = 0;
  if (!read_int(key, v, 0, UINT32_MAX, Want{Want::Kind::kU32}, n)) return false;
  out = static_cast<std::uint32_t>(n);
  return true;
}

bool FieldReader::read(std::string_view key, const bj::value& v, std::int64_t& out) {
  return read_int(key, v, INT64_MIN, INT64_MAX, Want{Want::Kind::kI64}, out);
}

bool FieldReader::read(std::string_view key, const bj::value& v, std::uint64_t& out) {
  if (v.is_uint64()) {
    out = v.get_uint64();
    return true;
  }
  std::int64_t n = 0;
  if (!read_int(key, v, 0, INT64_MAX, Want{Want::Kind::kU64}, n)) return false;
  out = static_cast<std::uint64_t>(n);
  return true;
}

bool FieldReader::read(std::string_view key, const bj::value& v, Instant& out) {
  if (!v.is_string()) {
    wrong_type(key, v, Want{Want::Kind::kDateTime});
    return false;
  }
  auto t = parse_rfc3339(sv(v.get_string()));
  if (!t) {
    fault(dialect_.bad_date_time(key, sv(v.get_string())));
    return false;
  }
  out = *t;
  return true;
}

bool FieldReader::read_word(std::string_view key, const bj::value& v, std::span<const std::string_view> words,
                            std::size_t& index) {
  if (!v.is_string()) {
    wrong_type(key, v, Want{Want::Kind::kWord});
    return false;
  }
  const std::string_view text = sv(v.get_string());
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == text) {
      index = i;
      return true;
    }
  }
  fault(dialect_.unknown_variant(key, text, words));
  return false;
}

bool FieldReader::read_bytes(std::string_view key, const bj::value& v, std::string& out) {
  if (!v.is_array()) {
    wrong_type(key, v, Want{Want::Kind::kBytes});
    return false;
  }
  out.clear();
  out.reserve(v.get_array().size());
  for (const auto& item : v.get_array()) {
    std::int64_t n = 0;
    if (!read_int(key, item, 0, 255, Want{Want::Kind::kByte}, n)) return false;
    out.push_back(static_cast<char>(static_cast<unsigned char>(n)));
  }
  return true;
}

bool FieldReader::read_strings(std::string_view key, const bj::value& v, std::vector<std::string>& out) {
  if (!v.is_array()) {
    wrong_type(key, v, Want{Want::Kind::kStrings});
    return false;
  }
  out.clear();
  out.reserve(v.get_array().size());
  for (const auto& item : v.get_array()) {
    if (!item.is_string()) {
      fault(dialect_.wrong_item_type(key, item, Want{Want::Kind::kString}, Want{Want::Kind::kStrings}));
      return false;
    }
    out.emplace_back(sv(item.get_string()));
  }
  return true;
}

void FieldReader::read_json_text(const bj::value& v, std::string& out) { out = ruk::json::write(v); }

// ---- by name

const bj::value* FieldReader::present(std::string_view key) {
  const bj::value* v = slot(key);
  return v && !v->is_null() ? v : nullptr;
}

const bj::value* FieldReader::required(std::string_view key, Want want) {
  const bj::value* v = slot(key);
  if (!v) {
    missing(key);
    return nullptr;
  }
  if (v->is_null()) {
    null_value(key, want);
    return nullptr;
  }
  return v;
}

const bj::object* FieldReader::object_at(std::string_view key, bool is_required, std::string_view record) {
  const Want want{Want::Kind::kRecord, record};
  const bj::value* v = is_required ? required(key, want) : present(key);
  if (!v) return nullptr;
  if (!v->is_object()) {
    wrong_type(key, *v, want);
    return nullptr;
  }
  return &v->get_object();
}

namespace {

// Reads the present value under `key` with `read`, or answers `fallback`.
template <class T>
T read_or(FieldReader& r, std::string_view key, const bj::value* v, T fallback) {
  if (v) r.read(key, *v, fallback);
  return fallback;
}

template <class T>
std::optional<T> read_opt(FieldReader& r, std::string_view key, const bj::value* v) {
  if (!v) return std::nullopt;
  T out{};
  if (!r.read(key, *v, out)) return std::nullopt;
  return out;
}

}  // namespace

std::string FieldReader::str(std::string_view key) {
  return read_or(*this, key, required(key, Want{Want::Kind::kString}), std::string());
}

bool FieldReader::boolean(std::string_view key) {
  return read_or(*this, key, required(key, Want{Want::Kind::kBoolean}), false);
}

std::int64_t FieldReader::i64(std::string_view key, std::int64_t min, std::int64_t max) {
  const bj::value* v = required(key, Want{Want::Kind::kI64});
  std::int64_t n = 0;
  return v && read_int(key, *v, min, max, Want{Want::Kind::kI64}, n) ? n : 0;
}

std::uint64_t FieldReader::u64(std::string_view key, std::uint64_t max) {
  const bj::value* v = required(key, Want{Want::Kind::kU64});
  std::uint64_t n = 0;
  if (!v || !read(key, *v, n)) return 0;
  if (n > max) {
    fault(dialect_.out_of_range(key, *v, Want{Want::Kind::kU64}));
    return 0;
  }
  return n;
}

Instant FieldReader::instant(std::string_view key) {
  return read_or(*this, key, required(key, Want{Want::Kind::kDateTime}), Instant{});
}

std::vector<std::string> FieldReader::strings(std::string_view key) {
  std::vector<std::string> out;
  if (const bj::value* v = required(key, Want{Want::Kind::kStrings}); v && !read_strings(key, *v, out)) out.clear();
  return out;
}

std::string FieldReader::bytes(std::string_view key) {
  std::string out;
  if (const bj::value* v = required(key, Want{Want::Kind::kBytes}); v && !read_bytes(key, *v, out)) out.clear();
  return out;
}

std::string FieldReader::any_json(std::string_view key) {
  const bj::value* v = slot(key);
  if (!v) {
    missing(key);
    return "null";
  }
  return ruk::json::write(*v);
}

std::optional<std::string> FieldReader::opt_str(std::string_view key) {
  return read_opt<std::string>(*this, key, present(key));
}

std::optional<bool> FieldReader::opt_boolean(std::string_view key) { return read_opt<bool>(*this, key, present(key)); }

std::optional<std::int64_t> FieldReader::opt_i64(std::string_view key, std::int64_t min, std::int64_t max) {
  const bj::value* v = present(key);
  std::int64_t n = 0;
  if (!v || !read_int(key, *v, min, max, Want{Want::Kind::kI64}, n)) return std::nullopt;
  return n;
}

std::optional<std::uint64_t> FieldReader::opt_u64(std::string_view key, std::uint64_t max) {
  const bj::value* v = present(key);
  std::uint64_t n = 0;
  if (!v || !read(key, *v, n)) return std::nullopt;
  if (n > max) {
    fault(dialect_.out_of_range(key, *v, Want{Want::Kind::kU64}));
    return std::nullopt;
  }
  return n;
}

std::optional<std::int32_t> FieldReader::opt_i32(std::string_view key) {
  return read_opt<std::int32_t>(*this, key, present(key));
}

std::optional<Instant> FieldReader::opt_instant(std::string_view key) {
  return read_opt<Instant>(*this, key, present(key));
}

std::optional<std::vector<std::string>> FieldReader::opt_strings(std::string_view key) {
  const bj::value* v = present(key);
  std::vector<std::string> out;
  if (!v || !read_strings(key, *v, out)) return std::nullopt;
  return out;
}

std::optional<std::string> FieldReader::opt_any_json(std::string_view key) {
  const bj::value* v = present(key);
  if (!v) return std::nullopt;
  return ruk::json::write(*v);
}

}  // namespace ruk::json
