// The routes of a space's file tree: listing a folder, uploading a file and downloading its
// content. Each handler reads its request, calls one file operation and renders its view.
// Handlers are called from any request thread and share nothing but the application state.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ruk/api/http/route.hpp"
#include "ruk/core/blob/blob_store.hpp"

namespace ruk::api::files {

// The routes, in registration order.
[[nodiscard]] std::vector<RouteGroup> file_routes();

// A `Content-Length` that counts: tab and visible ASCII only, an unsigned decimal number with an
// optional leading "+"; anything else counts as absent.
[[nodiscard]] std::optional<std::uint64_t> usable_content_length(std::optional<std::string_view> header);

// A `Range` header of one range ("bytes=S-E", "bytes=S-", "bytes=-N"); anything else is ignored.
struct RangeRequest {
  std::optional<std::uint64_t> first;  // none: a suffix of `last` bytes
  std::optional<std::uint64_t> last;   // inclusive; none: to the end
};
[[nodiscard]] std::optional<RangeRequest> parse_range_header(std::optional<std::string_view> header);

// The `Content-Disposition` of a download: inline only when asked for and the type is one a
// browser may show; the plain name with unsafe characters as "_", and the UTF-8 name encoded.
[[nodiscard]] std::string content_disposition(bool inline_asked, std::string_view content_type,
                                              std::string_view file_name);

}  // namespace ruk::api::files
