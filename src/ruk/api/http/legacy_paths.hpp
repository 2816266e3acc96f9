// Legacy paths: requests that use the old path words (workspaces, workflows, ...) are served by
// the current route and told so with deprecation, sunset and successor-link headers.
// The template table is built once and read-only; safe to share between threads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/api/http/message.hpp"

namespace ruk::api {

// One documented route path split at "/", in ascending byte order of the path text.
class LegacyRouteTable {
 public:
  explicit LegacyRouteTable(std::vector<std::string> templates);
  [[nodiscard]] const std::vector<std::vector<std::string>>& routes() const { return routes_; }

 private:
  std::vector<std::vector<std::string>> routes_;
};

// The current path for an old one, or nothing when the path needs no rewrite.
[[nodiscard]] std::optional<std::string> legacy_path_target(const LegacyRouteTable& table, std::string_view path);

// The relative reference that leads from the old path to the new one.
[[nodiscard]] std::string successor_reference(std::string_view old_path, std::string_view new_path);

// Rewrites the request in place; answers the old path when it did.
[[nodiscard]] std::optional<std::string> rewrite_legacy_request(const LegacyRouteTable& table, Request& request);

// Adds the deprecation headers to the response of a rewritten request.
void add_deprecation_headers(Response& response, std::string_view old_path, std::string_view new_path);

}  // namespace ruk::api
