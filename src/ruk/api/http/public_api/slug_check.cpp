// Whether an organisation slug can be taken at sign-up: GET /v1/public/slugs/{slug}.
#include <boost/json/object.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/public_api/public_handlers.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/organisation_store.hpp"

namespace ruk::api::public_api {

Result<Response, ApiError> check_slug(const PublicSettings&, const AppState& state, Request& request) {
  const std::string_view asked = request.path_param("slug").value_or("");
  boost::json::object answer;
  auto checked = identity::normalise_slug(asked);
  if (!checked) {
    answer["slug"] = identity::normalise_identifier(asked);
    answer["available"] = false;
    answer["reason"] = checked.error() == identity::SlugProblem::kReserved ? "reserved" : "invalid";
    return json_answer_of(200, answer);
  }
  const std::string& slug = *checked;
  auto found = read_with_store_retry([&] { return state.core.stores.organisation_store->get_organisation_by_slug(slug); });
  if (!found) return fail(api_error_from_store_error(found.error()));
  answer["slug"] = slug;
  answer["available"] = !found->has_value();
  if (found->has_value()) answer["reason"] = "taken";
  return json_answer_of(200, answer);
}

}  // namespace ruk::api::public_api
