// The channel operations of the API: listing a space's channels, reading, creating and changing
// one, answered as the `Channel` view. Handlers are called from any request thread.
#pragma once

#include <memory>
#include <string>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/route.hpp"
#include "ruk/core/channels/channel_access.hpp"
#include "ruk/core/channels/channel_view.hpp"

namespace ruk::api::channels {

// What the channel handlers need besides the application state.
struct ChannelRouteSettings {
  ::ruk::channels::ChannelServices services;
};

[[nodiscard]] std::vector<RouteGroup> channel_routes(std::shared_ptr<const ChannelRouteSettings> settings);

// The view's JSON text: keys in byte order, the space's id under "space_id" and "workspace_id".
[[nodiscard]] std::string channel_json(const ::ruk::channels::ChannelView& view);
// The one mapping of the channel reads' errors: 401, 403 and 404 keep their status, a busy store
// is a 503, anything else a 500 with its own code and message.
[[nodiscard]] ApiError channel_read_error(const domain::SpaceError& error);
// The same for channel writes, which keep 409 and 422 as well.
[[nodiscard]] ApiError channel_write_error(const domain::SpaceError& error);

}  // namespace ruk::api::channels
