// The one strict reader and writer of described records (json_record.hpp): keys in declared
// order, absent, null and value told apart, defaults, the array form, unknown keys skipped or
// refused, nested records, optionals, vectors, maps and enumerations as their words. Include it
// only in the .cpp file that instantiates a record's codec: it brings Boost.JSON and Boost.Describe
// templates. Stateless; safe from any thread.
//
// Leaf types read and write themselves through functions found by argument-dependent lookup:
//   void json_read(json::FieldReader&, std::string_view key, const boost::json::value&, Leaf&);
//   boost::json::value json_write(const Leaf&);
// and an enumeration gives its words with `json_enum_words(E)` (a span of string_view).
#pragma once

#include <boost/describe/members.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/pfr/core.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ruk/base/json_field_reader.hpp"
#include "ruk/base/json_record.hpp"
#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"

namespace ruk::json {
namespace record_detail {

namespace bd = boost::describe;
namespace bj = boost::json;

template <class T>
concept Described = bd::has_describe_members<T>::value;

template <class T>
using Members = bd::describe_members<T, bd::mod_public>;

template <class T>
struct OptionalOf {};
template <class T>
struct OptionalOf<std::optional<T>> {
  using type = T;
};
template <class T>
concept Optional = requires { typename OptionalOf<T>::type; };

template <class T>
struct VectorOf {};
template <class T>
struct VectorOf<std::vector<T>> {
  using type = T;
};
template <class T>
concept Vector = requires { typename VectorOf<T>::type; };

template <class T>
struct MapOf {};
template <class T>
struct MapOf<std::map<std::string, T>> {
  using type = T;
};
template <class T>
concept Map = requires { typename MapOf<T>::type; };

template <class T>
concept Worded = std::is_enum_v<T> && requires(T e) { json_enum_words(e); };

template <class T>
concept ReadsItself = requires(FieldReader& r, std::string_view key, const bj::value& v, T& out) {
  json_read(r, key, v, out);
};

template <class T>
concept WritesItself = requires(const T& value) {
  { json_write(value) } -> std::convertible_to<bj::value>;
};

template <class P>
struct MemberOf {};
template <class R, class M>
struct MemberOf<M R::*> {
  using type = M;
};
// The type of the member a descriptor's pointer points to.
template <auto Pointer>
using MemberType = typename MemberOf<std::remove_cv_t<decltype(Pointer)>>::type;

template <class T>
consteval auto forms_of() {
  if constexpr (requires { json_field_forms(static_cast<const T*>(nullptr)); }) {
    return json_field_forms(static_cast<const T*>(nullptr));
  } else {
    return std::tuple<>{};
  }
}

template <class T>
consteval RecordOptions options_of() {
  if constexpr (requires { json_record_options(static_cast<const T*>(nullptr)); }) {
    return json_record_options(static_cast<const T*>(nullptr));
  } else {
    return RecordOptions{};
  }
}

// The form given for the member `Pointer` points to, or the natural form.
template <class T, auto Pointer>
consteval auto form_for() {
  using M = MemberType<Pointer>;
  FieldForm<T, M> found{Pointer};
  std::apply(
      [&](const auto&... form) {
        [[maybe_unused]] auto take = [&](const auto& f) {
          if constexpr (std::is_same_v<decltype(f.member), M T::*>) {
            if (f.member == Pointer) found = f;
          }
        };
        (take(form), ...);
      },
      forms_of<T>());
  return found;
}

// Every form names a described member, so that a misplaced form cannot go unnoticed.
template <class T>
consteval bool forms_name_described_members() {
  bool all = true;
  std::apply(
      [&](const auto&... form) {
        [[maybe_unused]] auto named = [&](const auto& f) {
          bool found = false;
          boost::mp11::mp_for_each<Members<T>>([&](auto d) {
            if constexpr (std::is_same_v<decltype(f.member), std::remove_cv_t<decltype(d.pointer)>>) {
              found = found || f.member == d.pointer;
            }
          });
          return found;
        };
        ((all = all && named(form)), ...);
      },
      forms_of<T>());
  return all;
}

template <class T>
consteval std::size_t field_count() {
  return boost::mp11::mp_size<Members<T>>::value;
}

template <class T>
consteval auto field_names() {
  std::array<std::string_view, field_count<T>()> names{};
  std::size_t i = 0;
  boost::mp11::mp_for_each<Members<T>>([&](auto d) { names[i++] = d.name; });
  return names;
}

// Whether a field may be left out of the array form: only one with a default.
constexpr bool defaulted(Presence p) {
  return p == Presence::kDefault || p == Presence::kDefaultOrNull || p == Presence::kOmitDefault ||
         p == Presence::kOmitDefaultNoNull;
}

// The shortest array form: up to the last field without a default.
template <class T>
consteval std::size_t shortest_array() {
  std::size_t i = 0;
  std::size_t shortest = 0;
  boost::mp11::mp_for_each<Members<T>>([&](auto d) {
    ++i;
    if (!defaulted(form_for<T, decltype(d)::pointer>().presence)) shortest = i;
  });
  return shortest;
}

template <class T>
consteval Want::Kind want_of() {
  using K = Want::Kind;
  if constexpr (std::is_same_v<T, std::string>) return K::kString;
  else if constexpr (std::is_same_v<T, bool>) return K::kBoolean;
  else if constexpr (std::is_same_v<T, std::int32_t>) return K::kI32;
  else if constexpr (std::is_same_v<T, std::uint32_t>) return K::kU32;
  else if constexpr (std::is_same_v<T, std::int64_t>) return K::kI64;
  else if constexpr (std::is_same_v<T, std::uint64_t>) return K::kU64;
  else if constexpr (std::is_same_v<T, Instant>) return K::kDateTime;
  else if constexpr (Worded<T>) return K::kWord;
  else if constexpr (Optional<T>) return want_of<typename OptionalOf<T>::type>();
  else if constexpr (Described<T>) return K::kRecord;
  else if constexpr (Map<T>) return K::kMap;
  else if constexpr (Vector<T>) {
    using E = typename VectorOf<T>::type;
    if constexpr (std::is_same_v<E, std::string>) return K::kStrings;
    else if constexpr (Described<E>) return K::kRecords;
    else return K::kArray;
  } else return K::kJson;
}

template <class T, Shape S = Shape::kNatural>
consteval Want want() {
  if (S == Shape::kBytes) return Want{Want::Kind::kBytes};
  if (S == Shape::kJsonText) return Want{Want::Kind::kJson};
  if (S == Shape::kInt32) return Want{Want::Kind::kI32};
  if constexpr (Optional<T>) return want<typename OptionalOf<T>::type>();
  if constexpr (Described<T>) return Want{Want::Kind::kRecord, json_record_name(static_cast<const T*>(nullptr))};
  if constexpr (Vector<T>) {
    if constexpr (Described<typename VectorOf<T>::type>) {
      using E = typename VectorOf<T>::type;
      return Want{Want::Kind::kRecords, json_record_name(static_cast<const E*>(nullptr))};
    }
  }
  return Want{want_of<T>()};
}

// ---- reading

// The members of an object, or of the array form laid out under the field names. Non-template,
// in json_record_codec.cpp.
struct OpenedRecord {
  const bj::object* object = nullptr;  // points into `value` or to `laid_out`
  bj::object laid_out;
};
Result<void, std::string> open_record(const bj::value& value, std::string_view record,
                                      std::span<const std::string_view> fields, std::size_t shortest_array,
                                      const RecordOptions& options, const Dialect& dialect, OpenedRecord& out);

template <class T>
void read_value(FieldReader& r, std::string_view key, const bj::value& v, T& out);

template <class T>
Result<void, std::string> read_fields(const bj::value& v, const Dialect& dialect, T& out);

template <class T>
void read_item(FieldReader& r, std::string_view key, const bj::value& item, T& out, Want container) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!item.is_string()) {
      r.fault(r.dialect().wrong_item_type(key, item, Want{Want::Kind::kString}, container));
      return;
    }
  } else if constexpr (Described<T>) {
    if (!item.is_object() && !(options_of<T>().array_form && item.is_array())) {
      r.fault(r.dialect().wrong_item_type(key, item, want<T>(), container));
      return;
    }
  }
  read_value(r, key, item, out);
}

template <class T>
void read_value(FieldReader& r, std::string_view key, const bj::value& v, T& out) {
  if constexpr (ReadsItself<T>) {
    json_read(r, key, v, out);
  } else if constexpr (Worded<T>) {
    std::size_t index = 0;
    if (r.read_word(key, v, json_enum_words(T{}), index)) out = static_cast<T>(index);
  } else if constexpr (Described<T>) {
    if (!v.is_object() && !(options_of<T>().array_form && v.is_array())) {
      r.wrong_type(key, v, want<T>());
      return;
    }
    if (auto done = read_fields(v, r.dialect(), out); !done) r.nested_fault(key, done.error());
  } else if constexpr (Optional<T>) {
    out.emplace();
    read_value(r, key, v, *out);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    r.read_strings(key, v, out);
  } else if constexpr (Vector<T>) {
    if (!v.is_array()) {
      r.wrong_type(key, v, want<T>());
      return;
    }
    out.clear();
    out.reserve(v.get_array().size());
    for (const auto& item : v.get_array()) {
      read_item(r, key, item, out.emplace_back(), want<T>());
      if (r.failed()) return;
    }
  } else if constexpr (Map<T>) {
    if (!v.is_object()) {
      r.wrong_type(key, v, want<T>());
      return;
    }
    out.clear();
    for (const auto& entry : v.get_object()) {
      read_item(r, key, entry.value(), out[std::string(entry.key())], want<T>());
      if (r.failed()) return;
    }
  } else {
    r.read(key, v, out);
  }
}

template <Shape S, class T>
void read_shaped(FieldReader& r, std::string_view key, const bj::value& v, T& out) {
  if constexpr (S == Shape::kBytes) {
    static_assert(std::is_same_v<T, std::string>, "bytes are held in a std::string");
    r.read_bytes(key, v, out);
  } else if constexpr (S == Shape::kJsonText) {
    static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<std::string>>,
                  "JSON text is held in a std::string, a list of them in a std::vector");
    if constexpr (std::is_same_v<T, std::string>) {
      r.read_json_text(v, out);
    } else {
      if (!v.is_array()) {
        r.wrong_type(key, v, Want{Want::Kind::kArray});
        return;
      }
      out.clear();
      out.reserve(v.get_array().size());
      for (const auto& item : v.get_array()) r.read_json_text(item, out.emplace_back());
    }
  } else if constexpr (S == Shape::kInt32) {
    static_assert(std::is_same_v<T, std::int64_t>, "the 32-bit range is for a std::int64_t");
    r.read_int(key, v, INT32_MIN, INT32_MAX, Want{Want::Kind::kI32}, out);
  } else {
    read_value(r, key, v, out);
  }
}

template <class T, class D>
void read_field(FieldReader& r, T& record) {
  constexpr auto form = form_for<T, D::pointer>();
  using M = MemberType<D::pointer>;
  M& member = record.*D::pointer;
  const std::string_view key = D::name;
  if constexpr (form.read != nullptr) {
    form.read(r, key, member);
  } else {
    static_assert(form.presence != Presence::kOmitNone || Optional<M>, "only an optional can be left out as none");
    const bj::value* v = r.slot(key);
    if (v == nullptr) {
      if constexpr (form.presence == Presence::kNatural && !Optional<M>) r.missing(key);
      return;
    }
    if constexpr (Optional<M>) {
      if (v->is_null()) {
        // An optional of an optional tells null (a present none) from absence.
        if constexpr (Optional<typename OptionalOf<M>::type>) member.emplace();
        else member.reset();
        return;
      }
      read_shaped<form.shape>(r, key, *v, member.emplace());
    } else {
      if (v->is_null() && form.shape != Shape::kJsonText) {
        if constexpr (form.presence == Presence::kNatural || form.presence == Presence::kDefault ||
                      form.presence == Presence::kOmitDefaultNoNull) {
          r.null_value(key, want<M, form.shape>());
        }
        return;
      }
      read_shaped<form.shape>(r, key, *v, member);
    }
  }
}

// Every field of an aggregate is described, so that a field added later cannot be left unstored.
template <class T>
consteval bool describes_every_field() {
  if constexpr (std::is_aggregate_v<T>) return boost::pfr::tuple_size_v<T> == field_count<T>();
  return true;
}

template <class T>
Result<void, std::string> read_fields(const bj::value& v, const Dialect& dialect, T& out) {
  static_assert(forms_name_described_members<T>(), "a field form names a member the description leaves out");
  static_assert(describes_every_field<T>(), "the description leaves out a field of the record");
  static constexpr auto names = field_names<T>();
  OpenedRecord opened;
  RUK_CHECK(open_record(v, json_record_name(static_cast<const T*>(nullptr)), names, shortest_array<T>(),
                        options_of<T>(), dialect, opened));
  FieldReader r(*opened.object, dialect);
  [&]<template <class...> class L, class... D>(L<D...>) { (read_field<T, D>(r, out), ...); }(Members<T>{});
  return r.finish();
}

// ---- writing

struct Writer {
  std::optional<std::string> error;  // the first JSON text that would not parse
};

// Parses a JSON text to embed it. Non-template, in json_record_codec.cpp.
bj::value embedded_json(Writer& w, std::string_view key, std::string_view text);

template <class T>
bj::object write_fields(Writer& w, const T& record);

template <class T>
bj::value write_value(Writer& w, std::string_view key, const T& value) {
  if constexpr (WritesItself<T>) {
    return json_write(value);
  } else if constexpr (Worded<T>) {
    const std::string_view word = json_enum_words(value)[static_cast<std::size_t>(value)];
    return bj::value(bj::string_view(word.data(), word.size()));
  } else if constexpr (Described<T>) {
    return write_fields(w, value);
  } else if constexpr (Optional<T>) {
    return value ? write_value(w, key, *value) : bj::value(nullptr);
  } else if constexpr (Vector<T>) {
    bj::array a;
    a.reserve(value.size());
    for (const auto& item : value) a.push_back(write_value(w, key, item));
    return a;
  } else if constexpr (Map<T>) {
    bj::object o;
    o.reserve(value.size());
    for (const auto& [k, item] : value) o.emplace(bj::string_view(k.data(), k.size()), write_value(w, key, item));
    return o;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return bj::value(bj::string_view(value.data(), value.size()));
  } else if constexpr (std::is_same_v<T, Instant>) {
    const std::string text = format_rfc3339(value, FractionDigits::kAuto);
    return bj::value(bj::string_view(text.data(), text.size()));
  } else {
    static_assert(std::is_arithmetic_v<T>, "no JSON form for this type");
    return bj::value(value);
  }
}

template <Shape S, class T>
bj::value write_shaped(Writer& w, std::string_view key, const T& value) {
  if constexpr (S == Shape::kBytes) {
    bj::array a;
    a.reserve(value.size());
    for (char c : value) a.emplace_back(static_cast<std::int64_t>(static_cast<unsigned char>(c)));
    return a;
  } else if constexpr (S == Shape::kJsonText) {
    if constexpr (std::is_same_v<T, std::string>) {
      return embedded_json(w, key, value);
    } else {
      bj::array a;
      a.reserve(value.size());
      for (const auto& text : value) a.push_back(embedded_json(w, key, text));
      return a;
    }
  } else {
    return write_value(w, key, value);
  }
}

template <class T, class D>
void write_field(Writer& w, bj::object& o, const T& record) {
  constexpr auto form = form_for<T, D::pointer>();
  using M = MemberType<D::pointer>;
  const M& member = record.*D::pointer;
  const std::string_view key = D::name;
  const bj::string_view json_key(key.data(), key.size());
  if constexpr (form.write != nullptr) {
    form.write(o, key, member);
  } else if constexpr (Optional<M>) {
    constexpr bool left_out_when_none = form.presence == Presence::kOmitNone || form.presence == Presence::kOmitDefault;
    if (member) o.emplace(json_key, write_shaped<form.shape>(w, key, *member));
    else if (!left_out_when_none) o.emplace(json_key, nullptr);
  } else {
    if constexpr (form.presence == Presence::kOmitDefault || form.presence == Presence::kOmitDefaultNoNull) {
      if (member == T{}.*D::pointer) return;
    }
    o.emplace(json_key, write_shaped<form.shape>(w, key, member));
  }
}

template <class T>
bj::object write_fields(Writer& w, const T& record) {
  bj::object o;
  o.reserve(field_count<T>());
  [&]<template <class...> class L, class... D>(L<D...>) { (write_field<T, D>(w, o, record), ...); }(Members<T>{});
  return o;
}

// Whether writing can fail: only a record holding JSON text can.
template <class T>
consteval bool may_fail_to_write() {
  if constexpr (Optional<T>) return may_fail_to_write<typename OptionalOf<T>::type>();
  else if constexpr (Vector<T>) return may_fail_to_write<typename VectorOf<T>::type>();
  else if constexpr (Map<T>) return may_fail_to_write<typename MapOf<T>::type>();
  else if constexpr (Described<T> && !WritesItself<T>) {
    bool may = false;
    boost::mp11::mp_for_each<Members<T>>([&](auto d) {
      using M = MemberType<decltype(d)::pointer>;
      may = may || form_for<T, decltype(d)::pointer>().shape == Shape::kJsonText || may_fail_to_write<M>();
    });
    return may;
  } else {
    return false;
  }
}

std::string write_text(bj::object object);

}  // namespace record_detail

template <class T>
inline constexpr auto kFieldNames = record_detail::field_names<T>();

// The described fields' keys, in declared order.
template <class T>
[[nodiscard]] std::span<const std::string_view> field_names() {
  return kFieldNames<T>;
}

// Reads a described record from a parsed JSON value into `out` (which starts as T{}); the error
// is the dialect's text.
template <class T>
[[nodiscard]] Result<void, std::string> read_record_into(const boost::json::value& value, const Dialect& dialect,
                                                         T& out) {
  return record_detail::read_fields(value, dialect, out);
}

template <class T>
[[nodiscard]] Result<T, std::string> read_record(const boost::json::value& value, const Dialect& dialect) {
  T out{};
  RUK_CHECK(record_detail::read_fields(value, dialect, out));
  return out;
}

// The record as a JSON object, keys in declared order.
template <class T>
[[nodiscard]] boost::json::object record_object(const T& record) {
  static_assert(!record_detail::may_fail_to_write<T>(), "a record holding JSON text is written with try_record_text");
  record_detail::Writer w;
  return record_detail::write_fields(w, record);
}

// The record as compact canonical JSON text.
template <class T>
[[nodiscard]] std::string record_text(const T& record) {
  return record_detail::write_text(record_object(record));
}

// As record_text, for a record holding JSON text: fails when that text is not JSON.
template <class T>
[[nodiscard]] Result<std::string, std::string> try_record_text(const T& record) {
  record_detail::Writer w;
  boost::json::object o = record_detail::write_fields(w, record);
  if (w.error) return fail(std::move(*w.error));
  return record_detail::write_text(o);
}

}  // namespace ruk::json
