// Response compression: negotiation of `accept-encoding` (gzip or identity), the rule of which
// responses are worth compressing, the outer compression stage and the inner 406 check.
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "ruk/api/http/pipeline.hpp"

namespace ruk::api {

enum class Encoding { kGzip, kIdentity, kNone };

// Negotiates over every `accept-encoding` value of the request.
[[nodiscard]] Encoding negotiate_encoding(const Headers& request_headers);

[[nodiscard]] bool is_worth_compressing(const Response& response);

// Gzip at level 6 of a whole buffer (a standard gzip member, operating system byte 255).
[[nodiscard]] std::string gzip_bytes(std::string_view bytes);

// Outer stage: sets `vary`, compresses, and turns the answer of a request that accepts no
// encoding into a 406.
[[nodiscard]] Stage compression_stage();

// Inner stage: answers 406 "not_acceptable" before any handler runs when nothing can be served.
[[nodiscard]] Stage compress_responses_stage();

}  // namespace ruk::api
