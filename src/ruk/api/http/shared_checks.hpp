// Small checks shared by handlers of several areas: whether the identity provider lets the
// organisation add people, who may change a channel, and the sealing context of a connection's
// secret. Stateless.
#pragma once

#include <string>
#include <string_view>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api {

[[nodiscard]] ApiError people_adding_unsupported();

// Guards creating users, resending invitations and adding space members. `Provider` is the
// identity provider interface (anything with capabilities().members).
template <class Provider>
[[nodiscard]] Result<void, ApiError> require_people_adding(const Provider& identity) {
  if (identity.capabilities().members) return {};
  return fail(people_adding_unsupported());
}

// True when the caller's space membership grants managing the space's channels, or when the
// caller acts as a person and created the channel.
[[nodiscard]] bool may_change_channel(bool membership_manages_channels, const Principal& caller,
                                      std::string_view channel_creator_id);

// The associated-data text a connection's secret value is sealed under; fixed for as long as
// sealed values are kept.
[[nodiscard]] std::string connection_secret_context(std::string_view organisation_id, std::string_view workspace_id,
                                                    std::string_view connection_name);

}  // namespace ruk::api
