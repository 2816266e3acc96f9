// Organisations' uploaded images by their content address: GET /v1/assets/{kind}/{organisation_id}/{image}.
#include <algorithm>
#include <array>

#include <boost/url/parse.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/public_api/public_handlers.hpp"
#include "ruk/base/log.hpp"
#include "ruk/core/blob/blob_store.hpp"

namespace ruk::api::public_api {

namespace {

constexpr std::size_t kDigestLength = 64;

struct ImageType {
  std::string_view extension;
  std::string_view content_type;
};
constexpr std::array<ImageType, 4> kImageTypes = {{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
}};

ApiError image_not_found() { return not_found_error("image"); }

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The host the request was addressed to: a Host header of printable ASCII and tabs; none otherwise.
std::optional<std::string_view> request_host(const Request& request) {
  auto host = request.headers.get("host");
  if (!host) return std::nullopt;
  const bool printable = std::all_of(host->begin(), host->end(), [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
  return printable ? host : std::nullopt;
}

// The host (and a port other than its scheme's default) images must be asked for, or nothing when
// the configured address can't be read: then no image is served.
std::optional<std::string> expected_host(const std::string& public_api_url) {
  auto url = boost::urls::parse_absolute_uri(public_api_url);
  if (!url || !url->has_authority() || url->host().empty()) return std::nullopt;
  std::string host(url->encoded_host());
  if (url->has_port()) {
    const bool default_port = (url->scheme() == "https" && url->port_number() == 443) ||
                              (url->scheme() == "http" && url->port_number() == 80);
    if (!default_port) host += ":" + std::string(url->port());
  }
  return host;
}

}  // namespace

std::optional<ParsedImageName> parse_image_name(std::string_view name) {
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view digest = name.substr(0, dot);
  const std::string_view extension = name.substr(dot + 1);
  if (digest.size() != kDigestLength ||
      !std::all_of(digest.begin(), digest.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    return std::nullopt;
  }
  for (const auto& type : kImageTypes) {
    if (type.extension == extension) return ParsedImageName{std::string(digest), type.extension, type.content_type};
  }
  return std::nullopt;
}

Result<Response, ApiError> get_asset_image(const PublicSettings& settings, const AppState& state, Request& request) {
  const std::string_view kind = request.path_param("kind").value_or("");
  const std::string_view organisation_id = request.path_param("organisation_id").value_or("");
  const std::string_view image = request.path_param("image").value_or("");
  if (kind != "logos" && kind != "avatars") return fail(image_not_found());
  if (settings.public_api_url) {
    auto expected = expected_host(*settings.public_api_url);
    auto host = request_host(request);
    if (!expected || !host || !ascii_equal_ignoring_case(*host, *expected)) return fail(image_not_found());
  }
  const bool plain_id = !organisation_id.empty() && std::all_of(organisation_id.begin(), organisation_id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  if (!plain_id) return fail(image_not_found());
  auto name = parse_image_name(image);
  if (!name) return fail(image_not_found());
  if (!state.core.files.blobs) return fail(image_not_found());

  // The key is rebuilt from the parsed name, so it always has the normalised form.
  const std::string file = name->digest + "." + std::string(name->extension);
  const std::string key = "orgs/" + std::string(organisation_id) + "/images/" + std::string(kind) + "/" + file;
  auto read = state.core.files.blobs->get_blob_range(key, std::nullopt);
  if (!read) {
    if (read.error().kind == blob::BlobError::Kind::kNotFound) return fail(image_not_found());
    spdlog::warn("image {} could not be read: {}", key, read.error().text());
    return fail(new_api_error(503, "storage_unavailable", "file storage is temporarily unavailable, try again shortly"));
  }
  std::string bytes;
  for (;;) {
    auto chunk = read->body->next();
    if (!chunk) {
      spdlog::warn("image {} could not be read: {}", key, chunk.error());
      return fail(new_api_error(503, "storage_unavailable", "file storage is temporarily unavailable, try again shortly"));
    }
    if (!*chunk) break;
    bytes += **chunk;
  }
  Response response;
  response.status = 200;
  response.headers.set("content-type", std::string(name->content_type));
  response.headers.set("content-length", std::to_string(bytes.size()));
  response.headers.set("etag", "\"" + file + "\"");
  response.headers.set("cache-control", "public, max-age=31536000, immutable");
  response.headers.set("x-content-type-options", "nosniff");
  response.headers.set("content-security-policy", "sandbox; default-src 'none'");
  response.headers.set("cross-origin-resource-policy", "cross-origin");
  response.body = Body(std::move(bytes));
  return response;
}

}  // namespace ruk::api::public_api
