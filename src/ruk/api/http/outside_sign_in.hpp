// The shapes shared by sign-in round trips through an outside provider (app sign-in, chat
// platform connection): the start body with return_to, the authorize_url answer with its flow
// cookie, and the provider's callback query. Stateless.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/message.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api {

struct ReturnToBody {
  static constexpr std::string_view kTypeName = "struct ReturnToBody";
  static constexpr std::array<std::string_view, 1> kFields{"return_to"};
  std::optional<std::string> return_to;
  // Other members are ignored.
  [[nodiscard]] static Result<ReturnToBody, std::string> from_json(const boost::json::value& value);
};

struct OAuthCallbackQuery {
  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;
};
[[nodiscard]] Result<OAuthCallbackQuery, ApiError> read_oauth_callback_query(Request& request);

// 200 {"authorize_url": ...} with Cache-Control "no-store" and the flow cookie (Max-Age 600).
[[nodiscard]] Response authorize_url_response(std::string_view authorize_url, bool secure_cookies,
                                              std::string_view flow_cookie_base, std::string_view flow_key);

}  // namespace ruk::api
