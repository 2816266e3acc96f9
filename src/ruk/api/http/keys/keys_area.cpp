#include <boost/json/object.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/keys/api_key_stage.hpp"
#include "ruk/api/http/keys/app_token_stage.hpp"
#include "ruk/api/http/keys/keys_routes.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/store/job_store.hpp"

namespace ruk::api::keys {

ruk::keys::ActorWorkServices job_queue_actor_work(const AppState& state) {
  ruk::keys::ActorWorkServices services;
  std::shared_ptr<jobs::JobQueue> queue = state.core.jobs;
  std::shared_ptr<store::JobStore> job_store = state.core.stores.job_store;
  if (!queue || !job_store) return services;
  services.list_jobs_by_creator = [job_store](const std::string& organisation_id, const std::string& actor_id,
                                              std::uint64_t limit) {
    return job_store->list_jobs_by_creator(organisation_id, actor_id, limit);
  };
  services.cancel_job = [queue](const std::string& job_id) { return jobs::cancel_job(*queue, job_id).has_value(); };
  return services;
}

void install_keys_area(RouterHooks& hooks, std::shared_ptr<const AppState> state) {
  hooks.app_token_auth = app_token_stage(state);
  hooks.api_key_auth = api_key_stage(std::move(state));
}

namespace {

using RefusalKind = ruk::keys::Refusal::Kind;

std::uint16_t refusal_status(RefusalKind kind) { return kind == RefusalKind::kNotFound ? 404 : 409; }

std::string_view refusal_code(RefusalKind kind) {
  switch (kind) {
    case RefusalKind::kNotFound: return "not_found";
    case RefusalKind::kServiceIdentityLimitReached: return "service_identity_limit_reached";
    case RefusalKind::kApiKeyLimitReached: return "api_key_limit_reached";
    case RefusalKind::kManagedIdentity: return "managed_identity";
    case RefusalKind::kApiKeyExpired: return "api_key_expired";
    case RefusalKind::kIdentityInUse: return "identity_in_use";
  }
  return "conflict";
}

}  // namespace

ApiError api_error_of(const ruk::keys::ValidationFailure& failure) {
  ApiError e = validation_error(failure.field, failure.reason, failure.message);
  if (failure.field.empty()) e.field.reset();
  if (failure.max || failure.min) {
    boost::json::object details;
    if (failure.max) details["max"] = *failure.max;
    if (failure.min) details["min"] = *failure.min;
    e.details = std::move(details);
  }
  return e;
}

ApiError api_error_of(const ruk::keys::KeysError& error) {
  if (const auto* v = std::get_if<ruk::keys::ValidationFailure>(&error)) return api_error_of(*v);
  if (const auto* s = std::get_if<store::StoreError>(&error)) return api_error_from_store_error(*s);
  const auto& r = std::get<ruk::keys::Refusal>(error);
  ApiError e = new_api_error(refusal_status(r.kind), std::string(refusal_code(r.kind)), r.message);
  if (r.trigger_count) e.details = boost::json::object{{"trigger_count", *r.trigger_count}};
  return e;
}

}  // namespace ruk::api::keys
