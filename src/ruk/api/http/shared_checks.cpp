#include "ruk/api/http/shared_checks.hpp"

namespace ruk::api {

ApiError people_adding_unsupported() {
  return new_api_error(422, "unsupported", "adding people is not supported by this installation's identity provider");
}

bool may_change_channel(bool membership_manages_channels, const Principal& caller, std::string_view channel_creator_id) {
  if (membership_manages_channels) return true;
  return !caller.is_service_identity() && caller.user.id == channel_creator_id;
}

std::string connection_secret_context(std::string_view organisation_id, std::string_view workspace_id,
                                      std::string_view connection_name) {
  std::string context = "ruk.connection-secret.v1";
  for (auto part : {organisation_id, workspace_id, connection_name}) {
    context += '|';
    context += part;
  }
  return context;
}

}  // namespace ruk::api
