#include <boost/json/object.hpp>

#include "ruk/api/http/keys/keys_routes.hpp"
#include "ruk/api/http/store_errors.hpp"

namespace ruk::api::keys {

ApiError api_error_of(const ruk::keys::ValidationFailure& failure) {
  ApiError e = validation_error(failure.field, failure.reason, failure.message);
  if (failure.field.empty()) e.field.reset();
  if (failure.max) e.details = boost::json::object{{"max", *failure.max}};
  if (failure.reason == "out_of_range") e.details = boost::json::object{{"max", 604'800}, {"min", 0}};
  return e;
}

ApiError api_error_of(const ruk::keys::KeysError& error) {
  if (const auto* v = std::get_if<ruk::keys::ValidationFailure>(&error)) return api_error_of(*v);
  if (const auto* s = std::get_if<store::StoreError>(&error)) return api_error_from_store_error(*s);
  const auto& r = std::get<ruk::keys::Refusal>(error);
  ApiError e = new_api_error(r.status, r.code, r.message);
  if (r.trigger_count) e.details = boost::json::object{{"trigger_count", *r.trigger_count}};
  return e;
}

}  // namespace ruk::api::keys
