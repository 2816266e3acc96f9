// Query strings: the extractor that reads a request's query into named parameters (after the
// user-facing aliases are renamed), failing with 400 "invalid_query". Unknown parameters are
// ignored. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/message.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api {

// The 400 "invalid_query" of a query that does not fit its type.
[[nodiscard]] ApiError api_error_from_query_rejection(std::string_view parser_text);

class QueryReader {
 public:
  // Renames aliases of `fields` (rewriting the request's target when that changes anything),
  // then decodes the pairs.
  [[nodiscard]] static QueryReader from_request(Request& request, std::span<const std::string_view> fields);
  [[nodiscard]] static QueryReader from_text(std::string_view query);

  [[nodiscard]] Result<std::optional<std::string>, ApiError> optional_string(std::string_view name) const;
  [[nodiscard]] Result<std::optional<std::uint32_t>, ApiError> optional_u32(std::string_view name) const;
  [[nodiscard]] Result<std::optional<std::uint64_t>, ApiError> optional_u64(std::string_view name) const;
  [[nodiscard]] Result<std::optional<bool>, ApiError> optional_bool(std::string_view name) const;
  // A value that must be one of `allowed`.
  [[nodiscard]] Result<std::optional<std::string>, ApiError> optional_enum(std::string_view name,
                                                                           std::span<const std::string_view> allowed) const;

 private:
  [[nodiscard]] Result<const std::string*, ApiError> single(std::string_view name) const;
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace ruk::api
