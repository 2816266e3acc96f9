// The guards of the endpoints about the caller's own notifications, settings and devices.
// Plain functions; safe from any thread.
#pragma once

#include <string_view>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api {

class AppState;

// API keys never act for a person, and the path's organisation is the caller's own.
[[nodiscard]] Result<void, ApiError> require_person_in_organisation(const Principal& principal,
                                                                    std::string_view organisation_id);

// 404 "conversation people not found" unless conversations with people are open.
[[nodiscard]] Result<void, ApiError> require_people_conversations(const AppState& state);

}  // namespace ruk::api
