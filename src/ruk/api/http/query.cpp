#include "ruk/api/http/query.hpp"

#include <charconv>

#include <fmt/format.h>

#include "ruk/base/form_urlencoded.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/vocabulary.hpp"

namespace ruk::api {

ApiError api_error_from_query_rejection(std::string_view parser_text) {
  return new_api_error(400, "invalid_query", fmt::format("Failed to deserialize query string: {}", parser_text));
}

QueryReader QueryReader::from_request(Request& request, std::span<const std::string_view> fields) {
  auto query = request.query();
  if (query) {
    if (auto rewritten = rewrite_query_aliases(*query, fields)) {
      request.target = uri_with_query(request.target, *rewritten);
      return from_text(*rewritten);
    }
  }
  return from_text(query.value_or(std::string_view()));
}

QueryReader QueryReader::from_text(std::string_view query) {
  QueryReader reader;
  reader.pairs_ = parse_form_urlencoded(query);
  return reader;
}

Result<const std::string*, ApiError> QueryReader::single(std::string_view name) const {
  const std::string* found = nullptr;
  for (const auto& [n, v] : pairs_) {
    if (n != name) continue;
    if (found != nullptr) return fail(api_error_from_query_rejection(fmt::format("duplicate field `{}`", name)));
    found = &v;
  }
  return found;
}

Result<std::optional<std::string>, ApiError> QueryReader::optional_string(std::string_view name) const {
  auto v = single(name);
  if (!v) return fail(std::move(v).error());
  if (*v == nullptr) return std::optional<std::string>();
  return std::optional<std::string>(**v);
}

namespace {
template <class T>
Result<std::optional<T>, ApiError> parse_unsigned(const std::string* text, std::string_view name) {
  if (text == nullptr) return std::optional<T>();
  T value{};
  const char* b = text->data();
  const char* e = b + text->size();
  if (b != e && *b == '+') ++b;
  auto [ptr, ec] = std::from_chars(b, e, value);
  if (text->empty()) return fail(api_error_from_query_rejection(fmt::format("{}: cannot parse integer from empty string", name)));
  if (ec == std::errc::result_out_of_range) {
    return fail(api_error_from_query_rejection(fmt::format("{}: number too large to fit in target type", name)));
  }
  if (ec != std::errc() || ptr != e) return fail(api_error_from_query_rejection(fmt::format("{}: invalid digit found in string", name)));
  return std::optional<T>(value);
}
}  // namespace

Result<std::optional<std::uint32_t>, ApiError> QueryReader::optional_u32(std::string_view name) const {
  auto v = single(name);
  if (!v) return fail(std::move(v).error());
  return parse_unsigned<std::uint32_t>(*v, name);
}

Result<std::optional<std::uint64_t>, ApiError> QueryReader::optional_u64(std::string_view name) const {
  auto v = single(name);
  if (!v) return fail(std::move(v).error());
  return parse_unsigned<std::uint64_t>(*v, name);
}

Result<std::optional<bool>, ApiError> QueryReader::optional_bool(std::string_view name) const {
  auto v = single(name);
  if (!v) return fail(std::move(v).error());
  if (*v == nullptr) return std::optional<bool>();
  if (**v == "true") return std::optional<bool>(true);
  if (**v == "false") return std::optional<bool>(false);
  return fail(api_error_from_query_rejection(fmt::format("{}: provided string was not `true` or `false`", name)));
}

Result<std::optional<std::string>, ApiError> QueryReader::optional_enum(std::string_view name,
                                                                        std::span<const std::string_view> allowed) const {
  auto v = optional_string(name);
  if (!v || !*v) return v;
  for (auto a : allowed) {
    if (a == **v) return v;
  }
  return fail(api_error_from_query_rejection(fmt::format("{}: unknown variant `{}`, {}", name, **v, expected_one_of(allowed))));
}

}  // namespace ruk::api
