#include "ruk/api/http/message.hpp"

#include "ruk/api/http/route.hpp"

namespace ruk::api {

std::string_view Request::path() const {
  std::string_view t = target;
  auto q = t.find('?');
  return q == std::string_view::npos ? t : t.substr(0, q);
}

std::optional<std::string_view> Request::query() const {
  std::string_view t = target;
  auto q = t.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  return t.substr(q + 1);
}

void Request::set_path(std::string_view new_path) {
  std::string rebuilt(new_path);
  if (auto q = query()) {
    rebuilt += '?';
    rebuilt += *q;
  }
  target = std::move(rebuilt);
}

std::optional<std::string_view> Request::route_template() const {
  if (ext.route == nullptr) return std::nullopt;
  return std::string_view(ext.route->meta.path);
}

std::optional<std::string_view> Request::path_param(std::string_view name) const {
  for (const auto& [n, v] : ext.path_params) {
    if (n == name) return std::string_view(v);
  }
  return std::nullopt;
}

Response Response::json(std::uint16_t status, std::string json_text) {
  Response r;
  r.status = status;
  r.headers.set("content-type", "application/json");
  r.body = Body(std::move(json_text));
  return r;
}

Response Response::empty(std::uint16_t status) {
  Response r;
  r.status = status;
  return r;
}

}  // namespace ruk::api
