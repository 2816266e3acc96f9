// Reading a described request body (json_body.hpp) with the record codec in the request-body
// dialect. For the one .cpp file that defines a body type's functions: it brings the record
// codec's templates, instantiated once per body there.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ruk/api/http/json_body.hpp"
#include "ruk/base/json_record_codec.hpp"

namespace ruk::api {

template <class T>
[[nodiscard]] Result<T, std::string> read_request_body(const boost::json::value& value) {
  return json::read_record<T>(value, request_body_dialect());
}

}  // namespace ruk::api

// Defines Body::from_json and Body::json_fields. At namespace scope, in the body's namespace.
#define RUK_REQUEST_BODY_CODEC(Body)                                                             \
  ::ruk::Result<Body, std::string> Body::from_json(const boost::json::value& value) {            \
    return ::ruk::api::read_request_body<Body>(value);                                           \
  }                                                                                              \
  std::span<const std::string_view> Body::json_fields() { return ::ruk::json::field_names<Body>(); } \
  static_assert(true)
