#include "ruk/core/agent/model_error.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include <boost/json/value.hpp>

#include "ruk/base/json.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/telemetry/redact.hpp"

namespace ruk::agent {

namespace {

using Kind = ModelError::Kind;

std::string_view code_of_kind(Kind kind) {
  switch (kind) {
    case Kind::kRateLimited: return "rate_limited";
    case Kind::kOverloaded: return "overloaded";
    case Kind::kInvalidRequest: return "provider_request_rejected";
    case Kind::kContextTooLong: return "conversation_too_long";
    case Kind::kAuthFailed: return "provider_auth_failed";
    case Kind::kSpendLimit: return "provider_billing_limit";
    case Kind::kModelUnavailable: return "model_unavailable";
    case Kind::kApi: return "upstream_error";
    case Kind::kNetwork: return "provider_unreachable";
    case Kind::kStream: return "upstream_error";
    case Kind::kUnavailable: return "agent_unavailable";
    case Kind::kDetailed: return "upstream_error";  // never asked: a detailed error answers its inner code
  }
  return "upstream_error";
}

bool visible_ascii_or_tab(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u != '\t' && (u < 32 || u > 126)) return false;
  }
  return true;
}

std::string_view trim_ascii(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

const boost::json::value* member(const boost::json::value& value, std::string_view key) {
  const auto* object = value.if_object();
  if (!object) return nullptr;
  return object->if_contains(key);
}

const boost::json::value* pointer(const boost::json::value& root, std::initializer_list<std::string_view> path) {
  const boost::json::value* at = &root;
  for (const std::string_view step : path) {
    if (const auto* array = at->if_array()) {
      std::size_t index = 0;
      const auto [end, ec] = std::from_chars(step.data(), step.data() + step.size(), index);
      if (ec != std::errc{} || end != step.data() + step.size() || index >= array->size()) return nullptr;
      at = &(*array)[index];
    } else {
      at = member(*at, step);
      if (!at) return nullptr;
    }
  }
  return at;
}

// A JSON string counts as its text and a number as its decimal text; anything else as nothing.
std::optional<std::string> candidate_text(const boost::json::value* value) {
  if (!value) return std::nullopt;
  if (const auto* s = value->if_string()) return std::string(*s);
  if (value->is_number()) return json::write(*value);
  return std::nullopt;
}

std::optional<std::string> provider_message(const std::optional<boost::json::value>& body, std::string_view text) {
  if (!body) {
    const std::string_view trimmed = trim_unicode_whitespace(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
  }
  if (!body->is_object() && !body->is_array()) return std::nullopt;
  for (const auto& path : {std::initializer_list<std::string_view>{"error", "message"},
                           std::initializer_list<std::string_view>{"message"},
                           std::initializer_list<std::string_view>{"detail"},
                           std::initializer_list<std::string_view>{"0", "error", "message"}}) {
    if (const auto* found = pointer(*body, path); found && found->is_string()) return std::string(found->get_string());
  }
  const auto* detail = member(*body, "detail");
  if (!detail || !detail->is_array()) return std::nullopt;
  std::string joined;
  bool any = false;
  for (const auto& element : detail->get_array()) {
    const auto* msg = member(element, "msg");
    if (!msg || !msg->is_string()) continue;
    if (any) joined += "; ";
    joined += std::string_view(msg->get_string());
    any = true;
  }
  if (!any) return std::nullopt;
  return joined;
}

}  // namespace

std::string model_error_text(const ModelError& error) {
  switch (error.kind) {
    case Kind::kRateLimited: return "rate limited by the model provider";
    case Kind::kOverloaded: return "the model provider is overloaded";
    case Kind::kInvalidRequest: return "invalid request to the model provider: " + error.message;
    case Kind::kContextTooLong: return "the conversation no longer fits the model's context window";
    case Kind::kAuthFailed: return "model provider authentication failed";
    case Kind::kSpendLimit: return "the model provider's spend or credit limit was reached: " + error.message;
    case Kind::kModelUnavailable: return "the model isn't available from its provider: " + error.message;
    case Kind::kApi: return fmt::format("model provider error {}: {}", error.status, error.message);
    case Kind::kNetwork: return "network error talking to the model provider: " + error.message;
    case Kind::kStream: return "stream error: " + error.message;
    case Kind::kUnavailable:
    case Kind::kDetailed: return error.message;
  }
  return error.message;
}

std::string_view provider_error_code(const ModelError& error) {
  return code_of_kind(error.kind == Kind::kDetailed ? error.inner : error.kind);
}

bool is_fatal_model_error_code(std::string_view code) {
  return code == "model_unavailable" || code == "provider_auth_failed" || code == "provider_request_rejected";
}

bool is_billing_limit_error(std::string_view error_type, std::string_view message) {
  if (error_type == "billing_error") return true;
  const std::string lower = unicode_lower(message);
  return lower.find("credit balance") != std::string::npos || lower.find("usage limit") != std::string::npos ||
         lower.find("spend limit") != std::string::npos;
}

ModelError model_error_from_response(std::uint16_t status, std::string_view text) {
  std::string error_type;
  std::optional<std::string> message;
  if (auto body = json::parse(text)) {
    if (const auto* error = member(*body, "error")) {
      if (const auto* type = member(*error, "type"); type && type->is_string()) error_type = type->get_string();
      if (const auto* msg = member(*error, "message"); msg && msg->is_string()) message = std::string(msg->get_string());
    }
  }
  if (!message) message = first_code_points(text, 500);

  switch (status) {
    case 400:
      if (is_billing_limit_error(error_type, *message)) return ModelError::of(Kind::kSpendLimit, std::move(*message));
      if (message->starts_with("prompt is too long")) return ModelError::of(Kind::kContextTooLong);
      return ModelError::of(Kind::kInvalidRequest, std::move(*message));
    case 401: return ModelError::of(Kind::kAuthFailed);
    case 402: return ModelError::of(Kind::kSpendLimit, std::move(*message));
    case 403:
      if (is_billing_limit_error(error_type, *message)) return ModelError::of(Kind::kSpendLimit, std::move(*message));
      return ModelError::of(Kind::kAuthFailed);
    case 404:
      if (unicode_lower(*message).find("model") != std::string::npos)
        return ModelError::of(Kind::kModelUnavailable, std::move(*message));
      return ModelError::of(Kind::kInvalidRequest, std::move(*message));
    case 413: return ModelError::of(Kind::kContextTooLong);
    case 422: return ModelError::of(Kind::kInvalidRequest, std::move(*message));
    case 429:
      if (is_billing_limit_error(error_type, *message)) return ModelError::of(Kind::kSpendLimit, std::move(*message));
      return ModelError::of(Kind::kRateLimited);
    case 529: return ModelError::of(Kind::kOverloaded);
    default: return ModelError::api(std::move(*message), status);
  }
}

std::optional<std::string> plain_token(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty() || trimmed.size() > 128) return std::nullopt;
  for (const char c : trimmed) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == ':' || c == '_';
    if (!ok) return std::nullopt;
  }
  return std::string(trimmed);
}

ModelError detailed_model_error(const ModelError& error, std::uint16_t status,
                                std::optional<std::string_view> amzn_error_type, std::string_view body) {
  std::string text = fmt::format("anthropic answered {}", status);
  std::optional<boost::json::value> parsed;
  if (auto value = json::parse(body)) parsed = std::move(*value);

  std::optional<std::string> token;
  if (parsed && parsed->is_object()) {
    for (const auto& path : {std::initializer_list<std::string_view>{"error", "type"},
                             std::initializer_list<std::string_view>{"error", "status"},
                             std::initializer_list<std::string_view>{"type"},
                             std::initializer_list<std::string_view>{"code"}}) {
      if (auto candidate = candidate_text(pointer(*parsed, path))) {
        if ((token = plain_token(*candidate))) break;
      }
    }
  }
  if (!token && amzn_error_type && visible_ascii_or_tab(*amzn_error_type)) {
    std::string_view header = *amzn_error_type;
    if (const auto colon = header.find(':'); colon != std::string_view::npos) header = header.substr(0, colon);
    token = plain_token(header);
  }
  if (token) text += " " + *token;
  if (auto message = provider_message(parsed, body)) text += ": " + redact_provider_text(*message);
  return ModelError::detailed(std::move(text), error.kind);
}

std::string redact_provider_text(std::string_view text) { return telemetry::redact_text(text); }

std::optional<std::chrono::nanoseconds> retry_after_delay(std::string_view value) {
  if (!visible_ascii_or_tab(value)) return std::nullopt;
  std::string_view number = trim_ascii(value);
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty() || number.front() == '+') return std::nullopt;
  double seconds = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), seconds);
  if (end != number.data() + number.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double's range the value is infinite (refused); below its precision it is a zero,
    // of either sign, which is accepted.
    const auto exponent = number.find_first_of("eE");
    const bool underflow = exponent != std::string_view::npos && number.substr(exponent + 1).starts_with('-');
    if (!underflow) return std::nullopt;
    seconds = 0;
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  if (!std::isfinite(seconds) || (seconds < 0)) return std::nullopt;
  constexpr double kCap = 30.0;
  const double capped = std::min(seconds, kCap);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(capped));
}

}  // namespace ruk::agent
