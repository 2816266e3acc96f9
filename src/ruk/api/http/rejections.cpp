#include "ruk/api/http/rejections.hpp"

#include <string>

#include "ruk/base/unicode_text.hpp"

namespace ruk::api {

std::string_view rejection_code_for_status(std::uint16_t status) {
  switch (status) {
    case 404: return "not_found";
    case 405: return "method_not_allowed";
    case 413: return "payload_too_large";
    case 415: return "unsupported_media_type";
    case 422: return "validation_failed";
    default: return status >= 500 ? "internal" : "bad_request";
  }
}

std::string_view status_reason_phrase(std::uint16_t status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "error";
  }
}

namespace {

bool is_plain_error(const Response& response) {
  if (response.status < 400 || response.status > 599) return false;
  if (response.headers.contains("content-disposition")) return false;
  auto ct = response.headers.get("content-type");
  if (!ct) return true;
  if (!is_visible_ascii(*ct)) return true;
  return ct->starts_with("text/plain");
}

// Invalid UTF-8 becomes U+FFFD; Unicode white space at either end is dropped.
std::string lossy_trimmed(std::string_view bytes) {
  const std::string text = lossy_utf8(bytes);
  return std::string(trim_unicode_whitespace(text));
}

}  // namespace

Stage map_framework_rejections_stage() {
  return [](Request& request, const Next& next) {
    Response response = next(request);
    if (!is_plain_error(response)) return response;
    std::optional<std::string> text;
    if (response.body.is_stream()) {
      if (auto all = response.body.read_all(4096)) text = std::move(*all);
    } else if (response.body.bytes().size() <= 4096) {
      text = response.body.bytes();
    }
    std::string message;
    if (text && response.status < 500) message = lossy_trimmed(*text);
    if (message.empty()) message = std::string(status_reason_phrase(response.status));
    Response rewritten = error_body_response(
        new_api_error(response.status, std::string(rejection_code_for_status(response.status)), std::move(message)));
    for (const auto& [name, value] : response.headers.entries()) {
      if (name == "content-type" || name == "content-length" || name == "content-encoding") continue;
      rewritten.headers.set(name, value);
    }
    return rewritten;
  };
}

Response plain_text_rejection(std::uint16_t status, std::string_view text) {
  Response r;
  r.status = status;
  r.headers.set("content-type", "text/plain; charset=utf-8");
  r.body = Body(std::string(text));
  return r;
}

}  // namespace ruk::api
