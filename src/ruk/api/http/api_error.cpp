#include "ruk/api/http/api_error.hpp"

#include <algorithm>
#include <charconv>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <fmt/format.h>

#include "ruk/api/http/json_text.hpp"
#include "ruk/base/log.hpp"

namespace ruk::api {

ErrorDetails& ErrorDetails::operator=(boost::json::value value) {
  value_ = std::make_shared<const boost::json::value>(std::move(value));
  return *this;
}

bool operator==(const ErrorDetails& a, const ErrorDetails& b) {
  if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
  return *a == *b;
}

bool operator==(const ErrorDetails& a, const boost::json::value& b) { return a.has_value() && *a == b; }

ErrorDetail error_detail(const ApiError& error) {
  return ErrorDetail{error.code, error.message, error.field, error.reason, error.details};
}

ApiError new_api_error(std::uint16_t status, std::string code, std::string message) {
  return ApiError{status, std::move(code), std::move(message), std::nullopt, std::nullopt, {}};
}

ApiError validation_error(std::string field, std::string reason, std::string message) {
  return ApiError{422, "validation_failed", std::move(message), std::move(field), std::move(reason), {}};
}

ApiError not_found_error(std::string_view what) { return new_api_error(404, "not_found", fmt::format("{} not found", what)); }

ApiError out_of_range_error(std::string field, std::int64_t min, std::int64_t max) {
  ApiError e = validation_error(field, "out_of_range", fmt::format("{} must be between {} and {}", field, min, max));
  e.details = boost::json::object{{"max", max}, {"min", min}};
  return e;
}

ApiError too_many_entries_error(std::string field, std::uint64_t max) {
  ApiError e = validation_error(field, "too_many", fmt::format("{} must have at most {} entries", field, max));
  e.details = boost::json::object{{"max", max}};
  return e;
}

ApiError precondition_failed_error(const boost::json::value& current) {
  ApiError e = new_api_error(412, "precondition_failed", "it was changed since you loaded it");
  boost::json::object details;
  details["current"] = current;
  e.details = std::move(details);
  return e;
}

ApiError service_unavailable_error(std::string_view cause) {
  if (!cause.empty()) spdlog::warn("service unavailable: {}", cause);
  return new_api_error(503, std::string(kUnavailableCode), "the service is briefly unavailable, try again shortly");
}

ApiError internal_error(std::string_view cause) {
  if (!cause.empty()) spdlog::error("internal error: {}", cause);
  return new_api_error(500, "internal", "an internal error occurred");
}

std::string error_body_json(const ApiError& error) {
  std::string out = R"({"error":{"code":)";
  out += json_quote(error.code);
  out += R"(,"message":)";
  out += json_quote(error.message);
  if (error.field) {
    out += R"(,"field":)";
    out += json_quote(*error.field);
  }
  if (error.reason) {
    out += R"(,"reason":)";
    out += json_quote(*error.reason);
  }
  if (error.details) {
    out += R"(,"details":)";
    out += compact_json(sorted_json(*error.details));
  }
  out += "}}";
  return out;
}

std::string error_body_value_json(const ErrorDetail& detail) {
  boost::json::object inner;
  inner["code"] = detail.code;
  if (detail.details) inner["details"] = *detail.details;
  if (detail.field) inner["field"] = *detail.field;
  inner["message"] = detail.message;
  if (detail.reason) inner["reason"] = *detail.reason;
  boost::json::object body;
  body["error"] = std::move(inner);
  return compact_json(sorted_json(body));
}

Response with_retry_after(Response response) {
  response.headers.set("retry-after", std::to_string(kTransientRetryAfter.count()));
  return response;
}

Response error_body_response(const ApiError& error) {
  Response r = Response::json(error.status, error_body_json(error));
  if (error.is_transient()) r = with_retry_after(std::move(r));
  return r;
}

Response api_error_into_response(std::uint16_t status, const ErrorDetail& detail) {
  return Response::json(status, error_body_value_json(detail));
}

bool is_reader_refusal(const ApiError& error) {
  return error.code == "unauthenticated" || error.code == "insufficient_scope" || error.code == "invalid_body" ||
         error.code == "invalid_query";
}

Response declared_error_response(const ApiError& error, const std::vector<std::uint16_t>& declared_statuses) {
  if (error.is_transient()) return with_retry_after(api_error_into_response(503, error_detail(error)));
  const bool declared =
      std::find(declared_statuses.begin(), declared_statuses.end(), error.status) != declared_statuses.end();
  return api_error_into_response(declared || is_reader_refusal(error) ? error.status : 500, error_detail(error));
}

std::vector<std::pair<std::string, std::string>> error_extra_headers(const ApiError& error) {
  if (error.status == 416 && error.details && error.details->is_object()) {
    const auto& obj = error.details->get_object();
    if (const auto* size = obj.if_contains("size_bytes")) {
      if (size->is_uint64()) return {{"content-range", fmt::format("bytes */{}", size->get_uint64())}};
      if (size->is_int64() && size->get_int64() >= 0) return {{"content-range", fmt::format("bytes */{}", size->get_int64())}};
    }
  }
  if (error.status == 409 && error.code == "file_scanning") return {{"retry-after", "5"}};
  return {};
}

}  // namespace ruk::api
