// Small builders the API handlers of several areas share: views they answer with, records they
// hand to the domain, the space-creation body, the actor of share-link events and one area error.
// None reads or writes a store; the events they publish are built in core/domain. Stateless.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "ruk/api/http/api_error.hpp"
#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/channel_records.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"

namespace ruk::api {

// --- views ---
[[nodiscard]] boost::json::object organisation_domain_view(std::string_view domain, std::string_view verification_token,
                                                           std::optional<Instant> verified_at, Instant created_at);
// Hosts in ascending byte order, each once.
[[nodiscard]] boost::json::object egress_allow_list_view(std::string_view workspace_id, const std::set<std::string>& hosts,
                                                         Instant updated_at);

// One identity provider of an organisation's login configuration, as administrators see it.
[[nodiscard]] boost::json::object identity_provider_info(std::string_view organisation_id, const store::IdpRecord& idp);
// The login configuration with its providers and, when the identity service reports one, the
// address outside providers send their sign-in answers to.
[[nodiscard]] boost::json::object login_config_view(std::string_view organisation_id, const store::LoginConfigRecord& config,
                                                    const std::optional<std::string>& idp_callback_url);

// --- the space-creation body ---
struct CreateWorkspace {
  static constexpr std::string_view kTypeName = "struct CreateWorkspace";
  static constexpr std::array<std::string_view, 5> kFields{"name", "description", "colour", "auto_join", "add_creator"};
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> colour;
  bool auto_join = false;
  std::optional<bool> add_creator;  // absent and null both mean not given

  [[nodiscard]] static Result<CreateWorkspace, std::string> from_json(const boost::json::value& value);
};

// --- share-link actors ---
[[nodiscard]] std::optional<std::string> share_link_visitor_id(const std::optional<std::string>& visitor_user_id,
                                                               std::string_view audience);
[[nodiscard]] std::optional<std::string> share_link_event_actor(const std::optional<std::string>& visitor_user_id,
                                                                std::string_view link_audience, std::string_view link_kind);

// --- records ---
[[nodiscard]] store::WorkspaceMemberRecord new_space_member(std::string organisation_id, std::string workspace_id,
                                                           std::string user_id, store::WorkspaceRole role,
                                                           std::optional<std::string> added_by, Instant at);

// A member of the channel joining now.
[[nodiscard]] store::ChannelMemberRecord new_channel_member(const store::ChannelRecord& channel, std::string user_id,
                                                           std::optional<std::string> added_by, Instant now = ruk::now());

// --- errors ---
[[nodiscard]] ApiError channel_mirror_not_found();

}  // namespace ruk::api
