#include "ruk/api/http/legacy_paths.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "ruk/api/http/route_table.hpp"

namespace ruk::api {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kWords{{
    {"spaces", "workspaces"},
    {"flows", "workflows"},
    {"flow-runs", "workflow-runs"},
    {"public-spaces", "public-workspaces"},
    {"share-spaces", "share-workspaces"},
    {"space-connections", "workspace-connections"},
    {"space-graph", "workspace-graph"},
}};

bool is_old_word(std::string_view segment) {
  return std::any_of(kWords.begin(), kWords.end(), [&](const auto& w) { return w.second == segment; });
}

std::optional<std::string_view> old_word_for(std::string_view current) {
  for (const auto& [now, old] : kWords) {
    if (now == current) return old;
  }
  return std::nullopt;
}

}  // namespace

LegacyRouteTable::LegacyRouteTable(std::vector<std::string> templates) {
  std::sort(templates.begin(), templates.end());
  templates.erase(std::unique(templates.begin(), templates.end()), templates.end());
  routes_.reserve(templates.size());
  for (const auto& t : templates) {
    std::vector<std::string> segments;
    for (auto s : split_path(t)) segments.emplace_back(s);
    routes_.push_back(std::move(segments));
  }
}

std::optional<std::string> legacy_path_target(const LegacyRouteTable& table, std::string_view path) {
  auto segments = split_path(path);
  if (std::none_of(segments.begin(), segments.end(), is_old_word)) return std::nullopt;
  std::optional<std::string> candidate;
  for (const auto& route : table.routes()) {
    if (route.size() != segments.size()) continue;
    bool matched = true;
    bool replaced = false;
    for (std::size_t i = 0; i < route.size() && matched; ++i) {
      if (route_param_name(route[i])) {
        matched = !segments[i].empty();
      } else if (route[i] == segments[i]) {
        continue;
      } else if (auto old = old_word_for(route[i]); old && *old == segments[i]) {
        replaced = true;
      } else {
        matched = false;
      }
    }
    if (!matched) continue;
    if (!replaced) return std::nullopt;  // already a current path
    if (!candidate) {
      std::string joined;
      for (std::size_t i = 0; i < route.size(); ++i) {
        if (i > 0) joined += '/';
        joined += route_param_name(route[i]) || route[i] == segments[i] ? std::string(segments[i]) : route[i];
      }
      candidate = std::move(joined);
    }
  }
  return candidate;
}

std::string successor_reference(std::string_view old_path, std::string_view new_path) {
  auto a = split_path(old_path);
  auto b = split_path(new_path);
  std::size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  std::string out;
  if (a.size() > common + 1) {
    for (std::size_t i = 0; i < a.size() - 1 - common; ++i) out += "../";
  }
  for (std::size_t i = common; i < b.size(); ++i) {
    if (i > common) out += '/';
    out += b[i];
  }
  return out;
}

std::optional<std::string> rewrite_legacy_request(const LegacyRouteTable& table, Request& request) {
  // Every old word holds "work"; most requests need no further look.
  if (request.path().find("work") == std::string_view::npos) return std::nullopt;
  std::string old_path(request.path());
  auto target = legacy_path_target(table, old_path);
  if (!target) return std::nullopt;
  request.set_path(*target);
  return old_path;
}

void add_deprecation_headers(Response& response, std::string_view old_path, std::string_view new_path) {
  response.headers.set("deprecation", "@1795478400");
  response.headers.set("sunset", "Mon, 31 May 2027 00:00:00 GMT");
  std::string link = "<" + successor_reference(old_path, new_path) + ">; rel=\"successor-version\"";
  if (is_valid_header_value(link)) response.headers.add("link", std::move(link));
}

}  // namespace ruk::api
