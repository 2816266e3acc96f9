// Collects the declared routes before the router is built: registering a group binds its
// handlers (the router's side) and puts its operations and component schemas into the API
// document (the document's side) in the same step. Built once at start on one task; not
// synchronised.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ruk/api/http/route.hpp"
#include "ruk/api/openapi/document.hpp"

namespace ruk::api {

class RouteRegistry {
 public:
  // Binds the group's handlers at its template (joining routes of other methods already there)
  // and fills the document: a new path item, or the empty method slots of the one there; then
  // the group's component schemas, a name already held taking the later schema. A method bound
  // twice at one template is a programming error: it ends the program, naming both.
  void add(RouteGroup group);
  void add(std::vector<RouteGroup> groups);
  // Takes in another registry's routes under the same rule; of its document, the paths join as
  // above and its component schemas only where the name is not yet present.
  void merge(RouteRegistry other);

  [[nodiscard]] const openapi::Document& document() const { return document_; }
  [[nodiscard]] const std::vector<Route>& routes() const { return routes_; }
  [[nodiscard]] std::vector<Route> take() && { return std::move(routes_); }

 private:
  void bind(Route route);

  std::vector<Route> routes_;
  std::set<std::pair<std::string, std::string>> bound_;  // (path, method)
  openapi::Document document_;
};

}  // namespace ruk::api
