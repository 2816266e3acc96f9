// The liveness and readiness probes, GET /healthz and GET /readyz.
#include <boost/json/object.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/public_api/probes.hpp"
#include "ruk/base/json.hpp"
#include "ruk/base/runtime/channel.hpp"
#include "ruk/base/runtime/elastic_pool.hpp"
#include "ruk/core/store/store_probe.hpp"

namespace ruk::api::public_api {

namespace {

std::string_view status_text(CheckStatus status) {
  switch (status) {
    case CheckStatus::kOk: return "ok";
    case CheckStatus::kError: return "error";
    case CheckStatus::kDisabled: return "disabled";
  }
  return "error";
}

}  // namespace

Response json_answer_of(std::uint16_t status, const boost::json::value& value) {
  return Response::json(status, ruk::json::write(value));
}

CheckStatus ping_store(const PublicSettings& settings, std::shared_ptr<store::StoreProbe> probe) {
  if (!probe || !settings.probes) return CheckStatus::kError;
  // The ping runs on a pool of its own: a store that never answers keeps that thread, not this one.
  auto answer = std::make_shared<Channel<bool>>(1);
  const bool started = settings.probes->post([probe = std::move(probe), answer] {
    (void)answer->try_send(probe->ping().has_value());
  });
  if (!started) return CheckStatus::kError;
  auto ok = answer->recv_for(settings.readiness_limit);
  return ok && *ok ? CheckStatus::kOk : CheckStatus::kError;
}

Readiness readiness(const PublicSettings& settings, std::shared_ptr<store::StoreProbe> probe) {
  Readiness r;
  r.store = ping_store(settings, std::move(probe));
  if (settings.message_transport) {
    switch (settings.message_transport()) {
      case TransportState::kConnected: r.events = CheckStatus::kOk; break;
      case TransportState::kNotConnected: r.events = CheckStatus::kError; break;
      case TransportState::kNotApplicable: r.events = CheckStatus::kDisabled; break;
    }
  }
  r.status = r.store == CheckStatus::kError || r.events == CheckStatus::kError ? CheckStatus::kError : CheckStatus::kOk;
  return r;
}

Result<Response, ApiError> healthz(const PublicSettings&, const AppState&, Request&) {
  return json_answer_of(200, boost::json::object{{"status", "ok"}});
}

Result<Response, ApiError> readyz(const PublicSettings& settings, const AppState& state, Request&) {
  const Readiness r = readiness(settings, state.core.stores.store_probe);
  boost::json::object body;
  body["status"] = status_text(r.status);
  body["store"] = status_text(r.store);
  body["events"] = status_text(r.events);
  Response response = json_answer_of(r.status == CheckStatus::kError ? 503 : 200, body);
  response.headers.set("cache-control", "no-store");
  return response;
}

}  // namespace ruk::api::public_api
