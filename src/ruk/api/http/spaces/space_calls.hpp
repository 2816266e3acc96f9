// What the handlers of spaces, organisations and people share when they call the domain of
// organisations, spaces and members: the domain's caller for a request's principal, the one
// mapping of the domain's errors to ApiError, and the ordered JSON views of spaces and members.
// Stateless; safe from any thread.
#pragma once

#include <type_traits>

#include <boost/json/object.hpp>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/api/http/paging.hpp"
#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/members.hpp"
#include "ruk/core/domain/space_deletion.hpp"
#include "ruk/core/domain/space_error.hpp"
#include "ruk/core/domain/space_listing.hpp"
#include "ruk/core/domain/space_view.hpp"
#include "ruk/core/domain/user_views.hpp"
#include "ruk/core/store/records/organisation_record.hpp"

namespace ruk::api {
class AppState;
}

namespace ruk::api::spaces {

// The caller as the domain sees it; its step-up check is the identity area's.
[[nodiscard]] domain::Caller caller_of(const AppState& state, const Principal& principal);

// The one mapping of the domain's errors.
[[nodiscard]] ApiError api_error_of(const domain::SpaceError& error);

template <class T>
[[nodiscard]] Result<T, ApiError> answer_of(domain::SpaceResult<T> result) {
  if (!result) return fail(api_error_of(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// The page of a list, read from the query's cursor and limit once the domain asks for it.
[[nodiscard]] domain::PageReader page_reader(std::optional<std::string> cursor, std::optional<std::uint32_t> limit);

// A JSON answer written in the view's own order.
[[nodiscard]] Response json_of(std::uint16_t status, const boost::json::value& view);

[[nodiscard]] boost::json::object workspace_json(const domain::WorkspaceView& view);
[[nodiscard]] boost::json::object member_json(const domain::MemberView& view);
[[nodiscard]] boost::json::object deleted_workspace_json(const domain::DeletedWorkspaceView& view);
// The organisation as every operation answers it; its logo's public address from the settings.
[[nodiscard]] boost::json::object organisation_json(const domain::SpaceSettings& settings,
                                                   const store::OrganisationRecord& organisation);
// A person of an organisation as every operation answers them.
[[nodiscard]] boost::json::object user_json(const domain::UserView& view);

// The revision's ETag: a double quote, "r", the revision, a double quote.
[[nodiscard]] std::string revision_etag(std::uint64_t revision);

}  // namespace ruk::api::spaces
