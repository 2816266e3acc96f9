// What every conversation handler needs from its request: the caller as the conversations core
// sees it, the core's services over the application state, and the one mapping of its errors.
// Plain functions; safe from any thread.
#pragma once

#include <stop_token>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/message.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/core/conversations/caller.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/conversation_views.hpp"

namespace ruk::domain {
struct SpaceServices;
}

namespace ruk::api {

class AppState;

// A person, or a service identity with the key it acts through.
[[nodiscard]] conversations::Caller conversation_caller(const Principal& principal);

// The conversations core over the state's stores, clock, release gate and job queue, and the
// services of spaces whose guard it passes; waits end when `stop` is requested.
[[nodiscard]] conversations::ConversationServices conversation_services(
    const AppState& state, std::shared_ptr<const domain::SpaceServices> spaces, std::stop_token stop = {});

// The one place a conversation error becomes the answer: its own status, code, message, field,
// reason and details; a store failure through the store mapping.
[[nodiscard]] ApiError api_error_of(const conversations::ConversationError& error);

// 200 with the detail as compact JSON in its API form.
[[nodiscard]] Response conversation_detail_response(const conversations::ConversationDetail& detail);

}  // namespace ruk::api
