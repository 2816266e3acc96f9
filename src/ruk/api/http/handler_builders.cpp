#include "ruk/api/http/handler_builders.hpp"

#include <boost/json/array.hpp>

#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/view_writer.hpp"

namespace ruk::api {

boost::json::object organisation_domain_view(std::string_view domain, std::string_view verification_token,
                                             std::optional<Instant> verified_at, Instant created_at) {
  return ViewWriter()
      .field("domain", domain)
      .field("txt_name", "_ruk-verification." + std::string(domain))
      .field("txt_value", "ruk-verification=" + std::string(verification_token))
      .field("verified_at", verified_at)
      .field("created_at", created_at)
      .finish();
}

boost::json::object egress_allow_list_view(std::string_view workspace_id, const std::set<std::string>& hosts,
                                           Instant updated_at) {
  return ViewWriter()
      .field("workspace_id", workspace_id)
      .field("hosts", std::vector<std::string>(hosts.begin(), hosts.end()))
      .field("updated_at", updated_at)
      .finish();
}

boost::json::object identity_provider_info(std::string_view organisation_id, const store::IdpRecord& idp) {
  const bool saml = idp.kind == store::IdpKind::kSaml;
  std::optional<std::string> metadata;
  if (saml) {
    metadata = "/api/v1/organisations/" + std::string(organisation_id) + "/login-config/identity-providers/" + idp.id +
               "/saml-metadata";
  }
  return ViewWriter()
      .field("id", idp.id)
      .field("kind", store::to_text(idp.kind))
      .field("display_name", idp.display_name)
      .field_if_present("issuer_url", idp.issuer_url)
      .field_if_present("client_id", idp.client_id)
      .field_if_present("tenant_id", idp.tenant_id)
      .field("client_secret_set", !saml)
      .field("scopes", idp.scopes)
      .field_if_present("sp_metadata_url", metadata)
      .finish_in_order();
}

boost::json::object login_config_view(std::string_view organisation_id, const store::LoginConfigRecord& config,
                                      const std::optional<std::string>& idp_callback_url) {
  boost::json::array providers;
  for (const auto& idp : config.identity_providers) providers.push_back(identity_provider_info(organisation_id, idp));
  return ViewWriter()
      .field("password_enabled", config.password_enabled)
      .field("magic_link_enabled", config.magic_link_enabled)
      .field("passkey_enabled", config.passkey_enabled)
      .field("mfa_required", config.mfa_required)
      .field("sso_enforced", config.sso_enforced)
      .field("jit_provisioning", config.jit_provisioning)
      .field("session_ttl_minutes", config.session_ttl_minutes)
      .field("allowed_domains", config.allowed_domains)
      .field("identity_providers", boost::json::value(std::move(providers)))
      .field_if_present("idp_callback_url", idp_callback_url)
      .finish_in_order();
}

Result<CreateWorkspace, std::string> CreateWorkspace::from_json(const boost::json::value& value) {
  auto reader = ObjectReader::open(value, kTypeName, kFields);
  if (!reader) return fail(reader.error());
  CreateWorkspace body;
  auto name = reader->required_string("name");
  if (!name) return fail(name.error());
  body.name = std::move(*name);
  auto description = reader->optional_string("description");
  if (!description) return fail(description.error());
  body.description = std::move(*description);
  auto colour = reader->optional_string("colour");
  if (!colour) return fail(colour.error());
  body.colour = std::move(*colour);
  auto auto_join = reader->bool_or("auto_join", false);
  if (!auto_join) return fail(auto_join.error());
  body.auto_join = *auto_join;
  auto add_creator = reader->optional_bool("add_creator");
  if (!add_creator) return fail(add_creator.error());
  body.add_creator = *add_creator;
  return body;
}

std::optional<std::string> share_link_visitor_id(const std::optional<std::string>& visitor_user_id,
                                                 std::string_view audience) {
  if (!visitor_user_id || audience == "anyone") return std::nullopt;
  return visitor_user_id;
}

std::optional<std::string> share_link_event_actor(const std::optional<std::string>& visitor_user_id,
                                                  std::string_view link_audience, std::string_view link_kind) {
  if (link_kind == "app") return std::nullopt;
  return share_link_visitor_id(visitor_user_id, link_audience);
}

store::WorkspaceMemberRecord new_space_member(std::string organisation_id, std::string workspace_id, std::string user_id,
                                             store::WorkspaceRole role, std::optional<std::string> added_by, Instant at) {
  store::WorkspaceMemberRecord member;
  member.organisation_id = std::move(organisation_id);
  member.workspace_id = std::move(workspace_id);
  member.user_id = std::move(user_id);
  member.workspace_role = role;
  member.joined_via = store::JoinedVia::kAdded;
  member.member_type = store::MemberType::kUser;
  member.added_by = std::move(added_by);
  member.joined_at = at;
  member.updated_at = at;
  return member;
}

store::ChannelMemberRecord new_channel_member(const store::ChannelRecord& channel, std::string user_id,
                                             std::optional<std::string> added_by, Instant now) {
  store::ChannelMemberRecord member;
  member.organisation_id = channel.organisation_id;
  member.workspace_id = channel.workspace_id;
  member.channel_id = channel.id;
  member.user_id = std::move(user_id);
  member.added_by = std::move(added_by);
  member.joined_at = now;
  return member;
}

ApiError channel_mirror_not_found() { return not_found_error("channel mirror"); }

}  // namespace ruk::api
