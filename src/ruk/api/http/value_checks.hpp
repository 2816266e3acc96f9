// Checks and normalisations of request values shared by several API areas: connection secrets,
// optional short profile texts, user id lists, channel purposes, presence client ids, and the
// words of an e-mail local part. Refusals are 422 ApiErrors with field and reason. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/api/http/api_error.hpp"
#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"

namespace ruk::api {

enum class ConnectionAuthKind { kBearer, kBasic, kHeader, kQuery, kOauth2ClientCredentials, kGithubApp };

struct ConnectionAuth {
  ConnectionAuthKind kind = ConnectionAuthKind::kBearer;
  std::uint64_t github_app_id = 0;  // for kGithubApp
};

[[nodiscard]] Result<void, ApiError> check_secret_text(std::string_view field, std::string_view value);

// The text to store for a connection's secret value.
[[nodiscard]] Result<std::string, ApiError> normalise_connection_secret(const ConnectionAuth& auth, std::string_view value,
                                                                        const std::optional<std::string>& client_id,
                                                                        Instant now = ruk::now());

[[nodiscard]] ApiError value_kind_changed_error(std::string_view connection_name);

struct NotGiven {};
struct ClearText {};
using OptionalTextChange = std::variant<NotGiven, ClearText, std::string>;

[[nodiscard]] Result<OptionalTextChange, ApiError> optional_short_text(const std::optional<std::string>& text,
                                                                       std::size_t max_chars, std::string_view field);
[[nodiscard]] Result<std::vector<std::string>, ApiError> normalise_user_ids(const std::vector<std::string>& ids);
[[nodiscard]] Result<std::string, ApiError> channel_purpose(std::string_view text);
[[nodiscard]] Result<void, ApiError> check_presence_client_id(std::string_view text);

// "mary-jane.o_neil" -> Mary, Jane, O, Neil.
[[nodiscard]] std::vector<std::string> email_name_words(std::string_view text);

}  // namespace ruk::api
