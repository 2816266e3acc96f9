// Turns the plain-text or empty error answers that arise outside handlers (405, body and path
// rejections) into ErrorBody, and maps body and query extraction failures to ApiError.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/pipeline.hpp"

namespace ruk::api {

// "not_found", "method_not_allowed", ... for a status of 400..599.
[[nodiscard]] std::string_view rejection_code_for_status(std::uint16_t status);
// The standard reason phrase, or "error".
[[nodiscard]] std::string_view status_reason_phrase(std::uint16_t status);

[[nodiscard]] Stage map_framework_rejections_stage();

// A plain-text answer, as the framework gives for a path parameter that does not parse.
[[nodiscard]] Response plain_text_rejection(std::uint16_t status, std::string_view text);

}  // namespace ruk::api
