// The middleware contract: a stage gets the request and the rest of the stack, and either answers
// itself or calls the rest and returns (possibly changing) its response. The order of the stages
// is fixed in one list by the router (router.cpp). Stages are shared by all requests and keep no
// per-request state of their own.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ruk/api/http/message.hpp"

namespace ruk::api {

class Next;

using Stage = std::function<Response(Request&, const Next&)>;

// Calls the stages from a given position on; the last stage must answer without calling it.
class Next {
 public:
  Next(const std::vector<Stage>& stages, std::size_t index) : stages_(&stages), index_(index) {}
  Response operator()(Request& request) const;

 private:
  const std::vector<Stage>* stages_;
  std::size_t index_;
};

inline Response Next::operator()(Request& request) const {
  return (*stages_)[index_](request, Next(*stages_, index_ + 1));
}

// A stage that passes every request on unchanged.
[[nodiscard]] inline Stage pass_through_stage() {
  return [](Request& request, const Next& next) { return next(request); };
}

// A whole service behind one call, such as a nested router.
class HttpService {
 public:
  virtual ~HttpService() = default;
  [[nodiscard]] virtual Response handle(Request request) const = 0;
};

}  // namespace ruk::api
