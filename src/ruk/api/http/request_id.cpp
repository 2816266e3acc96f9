#include "ruk/api/http/request_id.hpp"

#include <array>

#include <algorithm>

#include "ruk/base/ids.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/base/log.hpp"

namespace ruk::api {

namespace {

constexpr std::array<std::string_view, 2> kMaskedPrefixes{"/v1/share/", "/v1/integration-requests/"};

// A version 4 UUID from the operating system's random source, drawn 256 bytes at a time per
// thread so that most requests make no system call for their id.
std::string new_request_id() {
  thread_local std::array<std::uint8_t, 256> pool{};
  thread_local std::size_t used = pool.size();
  if (used + 16 > pool.size()) {
    random_bytes(pool);
    used = 0;
  }
  UuidBytes bytes{};
  std::copy_n(pool.begin() + static_cast<std::ptrdiff_t>(used), 16, bytes.begin());
  std::fill_n(pool.begin() + static_cast<std::ptrdiff_t>(used), 16, std::uint8_t{0});  // never hand out twice
  used += 16;
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return uuid_to_string(bytes);
}

}  // namespace

std::string mask_request_path(std::string_view path) {
  for (auto prefix : kMaskedPrefixes) {
    if (!path.starts_with(prefix)) continue;
    std::string_view rest = path.substr(prefix.size());
    std::string out(prefix);
    out += "{token}";
    auto slash = rest.find('/');
    if (slash != std::string_view::npos && slash + 1 < rest.size()) {
      out += '/';
      out += rest.substr(slash + 1);
    }
    return out;
  }
  return std::string(path);
}

RequestSpan request_span_fields(const Request& request) {
  RequestSpan span;
  span.method = request.method;
  auto path = request.path();
  span.path = mask_request_path(path.empty() ? std::string_view("/") : path);
  if (auto id = request.headers.get("x-request-id"); id && is_visible_ascii(*id)) span.request_id = std::string(*id);
  return span;
}

Stage trace_request_stage() {
  return [](Request& request, const Next& next) {
    std::string id;
    if (auto sent = request.headers.get("x-request-id")) {
      id = std::string(*sent);
    } else {
      id = new_request_id();
      request.headers.set("x-request-id", id);
    }
    if (!request.ext.request_id) request.ext.request_id = id;
    Response response;
    {
      CurrentRequestSpan::Scope span(request_span_fields(request));
      SPDLOG_TRACE("http {} {} request_id={}", CurrentRequestSpan::get()->method, CurrentRequestSpan::get()->path,
                   CurrentRequestSpan::get()->request_id);
      response = next(request);
    }
    if (!response.headers.contains("x-request-id")) response.headers.set("x-request-id", std::move(id));
    return response;
  };
}

}  // namespace ruk::api
