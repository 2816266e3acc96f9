// The handlers of the space routes, bound by spaces_routes.cpp. Internal to the area.
#pragma once

#include <memory>

#include "ruk/api/http/spaces/spaces_routes.hpp"

namespace ruk::api::spaces {

using SpacesHandler = Result<Response, ApiError> (*)(const SpacesSettings&, const AppState&, Request&);

[[nodiscard]] inline Handler spaces_handler(const std::shared_ptr<const SpacesSettings>& settings,
                                            SpacesHandler handler) {
  return [settings, handler](const AppState& state, Request& request) { return handler(*settings, state, request); };
}

[[nodiscard]] Result<Response, ApiError> get_storage_usage(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> list_spaces(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> create_space(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> get_space(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> delete_space(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> list_deleted_spaces(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> restore_space(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> archive_space(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> unarchive_space(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> stream_space_events(const SpacesSettings&, const AppState&, Request&);

[[nodiscard]] Result<Response, ApiError> list_space_members(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> add_space_member(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> add_space_members(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> update_space_member(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> remove_space_member(const SpacesSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> self_join_space(const SpacesSettings&, const AppState&, Request&);

}  // namespace ruk::api::spaces
