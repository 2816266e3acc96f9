#include "ruk/api/http/route_table.hpp"

#include <algorithm>
#include <set>

namespace ruk::api {

namespace {
// Lets segment lookups use the path's own text without copying it.
struct SegmentHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
}  // namespace

struct RouteTable::Node {
  std::unordered_map<std::string, std::unique_ptr<Node>, SegmentHash, std::equal_to<>> literals;
  std::unique_ptr<Node> param;
  std::string param_name;
  std::vector<std::pair<std::string, const Route*>> methods;  // in registration order
};

std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    auto slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      out.push_back(path.substr(start));
      return out;
    }
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

std::optional<std::string_view> route_param_name(std::string_view segment) {
  if (segment.size() < 2 || segment.front() != '{' || segment.back() != '}') return std::nullopt;
  return segment.substr(1, segment.size() - 2);
}

RouteTable::RouteTable() : root_(std::make_unique<Node>()) {}
RouteTable::~RouteTable() = default;
RouteTable::RouteTable(RouteTable&&) noexcept = default;
RouteTable& RouteTable::operator=(RouteTable&&) noexcept = default;

bool RouteTable::add(Route route) {
  Node* node = root_.get();
  for (auto segment : split_path(route.meta.path)) {
    if (auto name = route_param_name(segment)) {
      if (!node->param) {
        node->param = std::make_unique<Node>();
        node->param->param_name = std::string(*name);
      } else if (node->param->param_name != *name) {
        return false;
      }
      node = node->param.get();
    } else {
      auto& child = node->literals[std::string(segment)];
      if (!child) child = std::make_unique<Node>();
      node = child.get();
    }
  }
  for (const auto& [m, _] : node->methods) {
    if (m == route.meta.method) return false;
  }
  routes_.push_back(std::make_unique<Route>(std::move(route)));
  node->methods.emplace_back(routes_.back()->meta.method, routes_.back().get());
  return true;
}

namespace {

template <class NodeT>
const NodeT* descend(const NodeT* node, const std::vector<std::string_view>& segments, std::size_t i,
                     std::vector<std::string_view>& values) {
  if (i == segments.size()) return node->methods.empty() ? nullptr : node;
  auto segment = segments[i];
  if (auto it = node->literals.find(segment); it != node->literals.end()) {
    if (const auto* found = descend(it->second.get(), segments, i + 1, values)) return found;
  }
  if (node->param && !segment.empty()) {
    values.push_back(segment);
    if (const auto* found = descend(node->param.get(), segments, i + 1, values)) return found;
    values.pop_back();
  }
  return nullptr;
}

}  // namespace

RouteLookup RouteTable::find(std::string_view method, std::string_view path) const {
  RouteLookup lookup;
  auto segments = split_path(path);
  std::vector<std::string_view> values;
  const Node* node = descend(root_.get(), segments, 0, values);
  if (node == nullptr) return lookup;
  const Route* chosen = nullptr;
  const Route* get_route = nullptr;
  for (const auto& [m, r] : node->methods) {
    if (m == method) chosen = r;
    if (m == "GET") get_route = r;
  }
  if (chosen == nullptr && method == "HEAD") chosen = get_route;
  if (chosen == nullptr) {
    lookup.kind = RouteLookup::Kind::kMethodNotAllowed;
    for (const auto& [m, _] : node->methods) {
      lookup.allowed_methods.push_back(m);
      if (m == "GET") lookup.allowed_methods.emplace_back("HEAD");
    }
    return lookup;
  }
  lookup.kind = RouteLookup::Kind::kFound;
  lookup.route = chosen;
  std::size_t v = 0;
  for (auto segment : split_path(chosen->meta.path)) {
    if (auto name = route_param_name(segment)) lookup.params.emplace_back(std::string(*name), std::string(values[v++]));
  }
  return lookup;
}

std::vector<std::string> RouteTable::templates() const {
  std::set<std::string> unique;
  for (const auto& r : routes_) unique.insert(r->meta.path);
  return {unique.begin(), unique.end()};
}

}  // namespace ruk::api
