// Matching request paths against route templates: a segment trie where "{name}" segments match
// any one non-empty segment and literal segments win over parameters. Built once, then read-only
// and safe to share between threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ruk/api/http/route.hpp"

namespace ruk::api {

// Splits at every "/"; the empty text before a leading "/" is the first segment.
[[nodiscard]] std::vector<std::string_view> split_path(std::string_view path);

// The name between "{" and "}", or nothing when the segment is not a parameter.
[[nodiscard]] std::optional<std::string_view> route_param_name(std::string_view segment);

struct RouteLookup {
  enum class Kind { kFound, kMethodNotAllowed, kNotFound };
  Kind kind = Kind::kNotFound;
  const Route* route = nullptr;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::string> allowed_methods;  // for kMethodNotAllowed
};

class RouteTable {
 public:
  RouteTable();
  ~RouteTable();
  RouteTable(RouteTable&&) noexcept;
  RouteTable& operator=(RouteTable&&) noexcept;

  // Adds a route; answers false when the method and template are already taken (or the
  // template's parameter differs in name from one already registered at the same place).
  [[nodiscard]] bool add(Route route);

  // HEAD is served by a GET route when the path has no HEAD route of its own.
  [[nodiscard]] RouteLookup find(std::string_view method, std::string_view path) const;

  // Every registered template once, in ascending byte order.
  [[nodiscard]] std::vector<std::string> templates() const;
  [[nodiscard]] std::size_t size() const { return routes_.size(); }

 private:
  struct Node;
  std::unique_ptr<Node> root_;
  std::vector<std::unique_ptr<Route>> routes_;
};

}  // namespace ruk::api
