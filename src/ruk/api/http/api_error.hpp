// ApiError, the one error value of every HTTP operation, and its JSON form ErrorBody:
// the fixed constructors, the two ways of rendering it as a response and the headers some errors add.
// Plain values; safe to use from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/api/http/error_details.hpp"
#include "ruk/api/http/message.hpp"

namespace ruk::api {

// The code of an error worth retrying shortly (a store or service briefly unavailable).
inline constexpr std::string_view kUnavailableCode = "unavailable";
// How long a client should wait before retrying a transient error.
inline constexpr std::chrono::seconds kTransientRetryAfter{2};

struct ApiError {
  std::uint16_t status = 500;
  std::string code;
  std::string message;
  std::optional<std::string> field;
  std::optional<std::string> reason;
  ErrorDetails details;

  // Worth retrying shortly: answered as 503 with Retry-After whatever its status, and never
  // mistaken for the other 503 answers (an assistant or sign-in service that is unavailable).
  [[nodiscard]] bool is_transient() const { return code == kUnavailableCode; }
  // The Retry-After a transient error carries; none for every other error.
  [[nodiscard]] std::optional<std::chrono::seconds> retry_after() const {
    return is_transient() ? std::optional(kTransientRetryAfter) : std::nullopt;
  }

  friend bool operator==(const ApiError&, const ApiError&) = default;
};

// The serialisable part of an ApiError (everything but the status).
struct ErrorDetail {
  std::string code;
  std::string message;
  std::optional<std::string> field;
  std::optional<std::string> reason;
  ErrorDetails details;
};

[[nodiscard]] ErrorDetail error_detail(const ApiError& error);

[[nodiscard]] ApiError new_api_error(std::uint16_t status, std::string code, std::string message);
[[nodiscard]] ApiError validation_error(std::string field, std::string reason, std::string message);
[[nodiscard]] ApiError not_found_error(std::string_view what);
[[nodiscard]] ApiError out_of_range_error(std::string field, std::int64_t min, std::int64_t max);
[[nodiscard]] ApiError too_many_entries_error(std::string field, std::uint64_t max);
[[nodiscard]] ApiError precondition_failed_error(const boost::json::value& current);
// The cause is dropped from what the client sees; it goes to the log only.
[[nodiscard]] ApiError service_unavailable_error(std::string_view cause = {});
[[nodiscard]] ApiError internal_error(std::string_view cause = {});

// ErrorBody as compact JSON, detail members in the order code, message, field, reason, details.
[[nodiscard]] std::string error_body_json(const ApiError& error);
// ErrorBody as the user-facing serializer builds it: detail members in key order.
[[nodiscard]] std::string error_body_value_json(const ErrorDetail& detail);

// The response of an error on its own (extractors, guards, stages, handlers answering directly).
[[nodiscard]] Response error_body_response(const ApiError& error);
// The response of an error through an operation's declared responses.
[[nodiscard]] Response api_error_into_response(std::uint16_t status, const ErrorDetail& detail);
// Whether the error is a refusal of the request readers (the caller's credentials, the body, the
// query): such an error keeps its status whatever the operation declares.
[[nodiscard]] bool is_reader_refusal(const ApiError& error);
// How a handler's error becomes the operation's response: a transient error becomes the 503
// response with Retry-After; an error whose status the operation declares, or a reader's
// refusal, keeps its status; any other error is answered 500 with its own code and message.
[[nodiscard]] Response declared_error_response(const ApiError& error, const std::vector<std::uint16_t>& declared_statuses);

// Sets Retry-After to the transient errors' "2".
[[nodiscard]] Response with_retry_after(Response response);
// The headers that content responses add to their errors (Content-Range of a 416, Retry-After of
// a scanning file); at most one.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> error_extra_headers(const ApiError& error);

}  // namespace ruk::api
