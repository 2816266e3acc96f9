#include "ruk/api/http/spaces/space_calls.hpp"

#include <boost/json/array.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/api/http/auth/step_up_guard.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/domain/images.hpp"

namespace ruk::api::spaces {

namespace {

boost::json::object details_json(const std::vector<domain::ErrorDetail>& details) {
  boost::json::object out;
  for (const auto& detail : details) {
    std::visit(
        [&](const auto& value) {
          using V = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<V, std::vector<std::string>>) {
            boost::json::array items;
            for (const auto& item : value) items.emplace_back(item);
            out[detail.key] = std::move(items);
          } else {
            out[detail.key] = value;
          }
        },
        detail.value);
  }
  return out;
}

// A step-up refusal of the identity area as the domain carries it.
domain::Refusal refusal_of(const ApiError& error) {
  domain::Refusal refusal{error.status, error.code, error.message, {}};
  if (error.details && error.details->is_object()) {
    for (const auto& [key, value] : error.details->get_object()) {
      if (value.is_array()) {
        std::vector<std::string> texts;
        for (const auto& item : value.get_array()) {
          if (item.is_string()) texts.emplace_back(item.get_string());
        }
        refusal.details.push_back({std::string(key), std::move(texts)});
      } else if (value.is_string()) {
        refusal.details.push_back({std::string(key), std::string(value.get_string())});
      } else if (value.is_int64()) {
        refusal.details.push_back({std::string(key), value.get_int64()});
      }
    }
  }
  return refusal;
}

}  // namespace

domain::Caller caller_of(const AppState& state, const Principal& principal) {
  domain::Caller caller;
  caller.user = principal.user;
  caller.service_identity = principal.is_service_identity();
  // A copy of the state: an event stream keeps its caller well after the request returned.
  caller.step_up = [state, principal]() -> Result<void, domain::Refusal> {
    auto passed = auth::require_step_up(state, principal);
    if (!passed) return fail(refusal_of(passed.error()));
    return {};
  };
  return caller;
}

ApiError api_error_of(const domain::SpaceError& error) {
  return std::visit(
      [](const auto& e) -> ApiError {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, domain::NotFound>) {
          return not_found_error(e.noun);
        } else if constexpr (std::is_same_v<E, domain::Refusal>) {
          ApiError out = new_api_error(e.status, e.code, e.message);
          if (!e.details.empty()) out.details = details_json(e.details);
          return out;
        } else if constexpr (std::is_same_v<E, domain::InvalidInput>) {
          ApiError out = validation_error(e.field, e.reason, e.message);
          if (e.field.empty()) out.field.reset();
          if (e.reason.empty()) out.reason.reset();
          if (!e.details.empty()) out.details = details_json(e.details);
          return out;
        } else if constexpr (std::is_same_v<E, store::StoreError>) {
          return api_error_from_store_error(e);
        } else if constexpr (std::is_same_v<E, identity::IdentityError>) {
          return auth::identity_error_to_api_error(e);
        } else {
          return internal_error(e.cause);
        }
      },
      error.value);
}

domain::PageReader page_reader(std::optional<std::string> cursor, std::optional<std::uint32_t> limit) {
  return [cursor = std::move(cursor), limit]() -> domain::SpaceResult<store::PageRequest> {
    auto page = parse_page_params(cursor, limit);
    // The paging errors carry no field or reason: the domain hands them back as they are.
    if (!page) return fail(domain::SpaceError::invalid("", "", page.error().message));
    return store::PageRequest{page->cursor, page->limit};
  };
}

Response json_of(std::uint16_t status, const boost::json::value& view) {
  return Response::json(status, ruk::json::write(view));
}

std::string revision_etag(std::uint64_t revision) { return "\"r" + std::to_string(revision) + "\""; }

boost::json::object workspace_json(const domain::WorkspaceView& view) {
  ViewWriter w;
  w.field("id", view.id)
      .field("organisation_id", view.organisation_id)
      .field("name", view.name)
      .field("description", view.description)
      .field("colour", view.colour)
      .field("is_default", view.is_default)
      .field("status", store::to_text(view.status))
      .field("auto_join", view.auto_join)
      .field("member_count", view.member_count);
  if (view.my_role) {
    w.field("my_role", store::to_text(*view.my_role));
  } else {
    w.field("my_role", boost::json::value(nullptr));
  }
  w.field("content_access", view.content_access).field("managed_by_organisation", view.managed_by_organisation);
  if (view.share) {
    w.field("share", ViewWriter()
                         .field("parent_workspace_id", view.share->parent_workspace_id)
                         .field("parent_workspace_name", view.share->parent_workspace_name)
                         .field("app_id", view.share->app_id)
                         .field("app_name", view.share->app_name)
                         .field("link_id", view.share->link_id)
                         .field("service_identity_id", view.share->service_identity_id)
                         .finish_in_order());
  }
  boost::json::array joins;
  for (const auto& join : view.recent_admin_joins) {
    joins.push_back(ViewWriter()
                        .field("user_id", join.user_id)
                        .field("display_name", join.display_name)
                        .field("joined_at", join.joined_at)
                        .field("workspace_role", store::to_text(join.workspace_role))
                        .finish_in_order());
  }
  w.field("recent_admin_joins", boost::json::value(std::move(joins)))
      .field("time_zone", view.time_zone)
      .field("revision", static_cast<std::int64_t>(view.revision))
      .field("created_by", view.created_by)
      .field("created_at", view.created_at)
      .field("updated_at", view.updated_at);
  return w.finish_in_order();
}

boost::json::object member_json(const domain::MemberView& view) {
  ViewWriter w;
  w.field("user_id", view.user_id).field("display_name", view.display_name).field("email", view.email);
  w.field_if_present("avatar_url", view.avatar_url);
  w.field("user_status", store::to_text(view.user_status))
      .field("workspace_role", store::to_text(view.workspace_role))
      .field("joined_via", store::to_text(view.joined_via));
  w.field_if_present("added_by", view.added_by);
  w.field("joined_at", view.joined_at).field("member_type", store::to_text(view.member_type));
  if (!view.group_ids.empty()) w.field("group_ids", view.group_ids);
  return w.finish_in_order();
}

boost::json::object deleted_workspace_json(const domain::DeletedWorkspaceView& view) {
  return ViewWriter()
      .field("id", view.id)
      .field("organisation_id", view.organisation_id)
      .field("name", view.name)
      .field("colour", view.colour)
      .field("status_before", store::to_text(view.status_before))
      .field("deleted_at", view.deleted_at)
      .field("deleted_by", view.deleted_by)
      .field("purge_after", view.purge_after)
      .finish_in_order();
}

boost::json::object organisation_json(const domain::SpaceSettings& settings,
                                      const store::OrganisationRecord& organisation) {
  ViewWriter w;
  w.field("id", organisation.id).field("slug", organisation.slug).field("name", organisation.name);
  if (organisation.logo) {
    w.field("logo_url", domain::asset_url(settings, domain::AssetKind::kLogos, organisation.id, *organisation.logo));
  }
  w.field_if_present("brand_color", organisation.brand_color);
  w.field("default_locale", store::to_text(organisation.default_locale.value_or(store::Locale::kEn)))
      .field("default_workspace_id", organisation.default_workspace_id)
      .field("members_create_workspaces", organisation.members_create_workspaces)
      .field("app_approval", store::to_text(organisation.app_approval))
      .field("created_at", organisation.created_at)
      .field("updated_at", organisation.updated_at)
      .field("user_count", organisation.user_count);
  return w.finish_in_order();
}

boost::json::object user_json(const domain::UserView& view) {
  ViewWriter w;
  w.field("id", view.id)
      .field("organisation_id", view.organisation_id)
      .field("email", view.email)
      .field("display_name", view.display_name)
      .field("role", store::to_text(view.role))
      .field("status", store::to_text(view.status));
  w.field_if_present("avatar_url", view.avatar_url);
  w.field_if_present("last_login_at", view.last_login_at);
  w.field("created_at", view.created_at).field("updated_at", view.updated_at);
  w.field_if_present("invite_sent_at", view.invite_sent_at);
  if (view.locale) {
    w.field("locale", store::to_text(*view.locale));
  } else {
    w.field("locale", boost::json::value(nullptr));
  }
  w.field("scim_managed", view.scim_managed).field("deprovisioned_by_scim", view.deprovisioned_by_scim);
  return w.finish_in_order();
}

}  // namespace ruk::api::spaces
