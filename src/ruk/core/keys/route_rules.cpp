#include "ruk/core/keys/route_rules.hpp"

#include <array>
#include <unordered_map>

namespace ruk::keys {
namespace {

using Kind = ApiKeyRouteRule::Kind;

constexpr ApiKeyRouteRule scope(ApiScope s) { return {Kind::scope, s}; }
constexpr ApiKeyRouteRule kPublic{Kind::public_route, {}};
constexpr ApiKeyRouteRule kAnyKey{Kind::any_key, {}};
constexpr ApiKeyRouteRule kScim{Kind::scim, {}};
constexpr ApiKeyRouteRule kAppSecret{Kind::app_secret, {}};

// Every route not listed here is refused to API keys.
constexpr ApiKeyRouteRow kRows[] = {
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}", scope(ApiScope::workspaces_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/events", scope(ApiScope::workspaces_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces", scope(ApiScope::workspaces_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/entries", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/entries/search", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/folders/{folder_id}", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}", scope(ApiScope::files_read)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/file-checks", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}/content", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}/versions", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/trash", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/page", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/asset", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/snapshot", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/approval", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/skills", scope(ApiScope::files_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/mounts", scope(ApiScope::files_read)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/images", scope(ApiScope::files_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/folders", scope(ApiScope::files_write)},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/folders/{folder_id}", scope(ApiScope::files_write)},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/folders/{folder_id}", scope(ApiScope::files_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/files", scope(ApiScope::files_write)},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}", scope(ApiScope::files_write)},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}", scope(ApiScope::files_write)},
    {"PUT", "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}/content", scope(ApiScope::files_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}/versions/{version}/restore", scope(ApiScope::files_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/trash/{entry_id}/restore", scope(ApiScope::files_write)},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/trash/{entry_id}", scope(ApiScope::files_write)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/app-instances", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/app-instances", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/events", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/log", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/agents", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/runs/{run_id}/events", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/queue", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/events", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/sandbox", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/participants", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/agent/models", scope(ApiScope::conversations_read)},
    {"GET", "/v1/organisations/{organisation_id}/ai-settings", scope(ApiScope::conversations_read)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances", scope(ApiScope::conversations_write)},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}", scope(ApiScope::conversations_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/tools/{tool}/calls", scope(ApiScope::conversations_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/decisions", scope(ApiScope::conversations_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations", scope(ApiScope::conversations_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages", scope(ApiScope::conversations_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/runs/{run_id}/cancel", scope(ApiScope::conversations_write)},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}", scope(ApiScope::conversations_write)},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}", scope(ApiScope::conversations_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages/{message_id}/edit", scope(ApiScope::conversations_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages/{message_id}/regenerate", scope(ApiScope::conversations_write)},
    {"PUT", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages/{message_id}/branch", scope(ApiScope::conversations_write)},
    {"PUT", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages/{message_id}/feedback", scope(ApiScope::conversations_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/queue", scope(ApiScope::conversations_write)},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/queue/{queued_message_id}", scope(ApiScope::conversations_write)},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/queue/{queued_message_id}", scope(ApiScope::conversations_write)},
    {"PUT", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/queue/order", scope(ApiScope::conversations_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/queue/resume", scope(ApiScope::conversations_write)},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/sandbox", scope(ApiScope::conversations_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/sandbox/changes/{change_set_id}/apply", scope(ApiScope::conversations_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/sandbox/changes/{change_set_id}/discard", scope(ApiScope::conversations_write)},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages/{message_id}", scope(ApiScope::conversations_write)},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages/{message_id}", scope(ApiScope::conversations_write)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/runs", scope(ApiScope::code_runs_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/runs/{run_id}", scope(ApiScope::code_runs_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/runs/{run_id}/events", scope(ApiScope::code_runs_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/runs/{run_id}/log", scope(ApiScope::code_runs_read)},
    {"GET", "/v1/organisations/{organisation_id}/code-execution", scope(ApiScope::code_runs_read)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}/runs", scope(ApiScope::code_runs_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/runs/{run_id}/cancel", scope(ApiScope::code_runs_write)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/share-links", scope(ApiScope::share_links_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/share-links/{link_id}", scope(ApiScope::share_links_read)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/share-links", scope(ApiScope::share_links_write)},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/share-links/{link_id}", scope(ApiScope::share_links_write)},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/share-links/{link_id}", scope(ApiScope::share_links_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/share-links/{link_id}/refresh", scope(ApiScope::share_links_write)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/channels", scope(ApiScope::channels_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/channels/{channel_id}", scope(ApiScope::channels_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/channels/{channel_id}/pins", scope(ApiScope::channels_read)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/channels", scope(ApiScope::channels_write)},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/channels/{channel_id}", scope(ApiScope::channels_write)},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/channels/{channel_id}", scope(ApiScope::channels_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/channels/{channel_id}/pins", scope(ApiScope::channels_write)},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/channels/{channel_id}/pins/{file_id}", scope(ApiScope::channels_write)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows", scope(ApiScope::workflows_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/code-files", scope(ApiScope::workflows_read)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/check", scope(ApiScope::workflows_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/templates", scope(ApiScope::workflows_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/{file_id}/triggers", scope(ApiScope::workflows_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/{file_id}/state", scope(ApiScope::workflows_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/{file_id}/runs", scope(ApiScope::workflows_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flow-runs/{run_id}", scope(ApiScope::workflows_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flow-runs/{run_id}/events", scope(ApiScope::workflows_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flow-runs/{run_id}/steps/{step_id}/files/{n}", scope(ApiScope::workflows_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/connections", scope(ApiScope::workflows_read)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/{file_id}/deactivate", scope(ApiScope::workflows_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/{file_id}/resume", scope(ApiScope::workflows_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/{file_id}/runs", scope(ApiScope::workflows_run)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/flow-runs/{run_id}/cancel", scope(ApiScope::workflows_run)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/flow-runs/{run_id}/from", scope(ApiScope::workflows_run)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections", scope(ApiScope::records_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}", scope(ApiScope::records_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/schema", scope(ApiScope::records_read)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/query", scope(ApiScope::records_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/{record_id}", scope(ApiScope::records_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/{record_id}/comments", scope(ApiScope::records_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/views/{file_id}", scope(ApiScope::records_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/views/{file_id}/records", scope(ApiScope::records_read)},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/sources", scope(ApiScope::records_read)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records", scope(ApiScope::records_write)},
    {"PUT", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/by-key/{value}", scope(ApiScope::records_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/batch", scope(ApiScope::records_write)},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/{record_id}", scope(ApiScope::records_write)},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/{record_id}", scope(ApiScope::records_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/{record_id}/comments", scope(ApiScope::records_write)},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/{record_id}/move", scope(ApiScope::records_write)},
    {"GET", "/v1/api-key", kAnyKey},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/search", kAnyKey},
    {"GET", "/v1/organisations/{organisation_id}/search", kAnyKey},
    {"GET", "/scim/v2/organisations/{organisation_id}/ServiceProviderConfig", kScim},
    {"GET", "/scim/v2/organisations/{organisation_id}/ResourceTypes", kScim},
    {"GET", "/scim/v2/organisations/{organisation_id}/Schemas", kScim},
    {"GET", "/scim/v2/organisations/{organisation_id}/Users", kScim},
    {"POST", "/scim/v2/organisations/{organisation_id}/Users", kScim},
    {"GET", "/scim/v2/organisations/{organisation_id}/Users/{user_id}", kScim},
    {"PUT", "/scim/v2/organisations/{organisation_id}/Users/{user_id}", kScim},
    {"PATCH", "/scim/v2/organisations/{organisation_id}/Users/{user_id}", kScim},
    {"DELETE", "/scim/v2/organisations/{organisation_id}/Users/{user_id}", kScim},
    {"GET", "/scim/v2/organisations/{organisation_id}/Groups", kScim},
    {"POST", "/scim/v2/organisations/{organisation_id}/Groups", kScim},
    {"GET", "/scim/v2/organisations/{organisation_id}/Groups/{group_id}", kScim},
    {"PUT", "/scim/v2/organisations/{organisation_id}/Groups/{group_id}", kScim},
    {"PATCH", "/scim/v2/organisations/{organisation_id}/Groups/{group_id}", kScim},
    {"DELETE", "/scim/v2/organisations/{organisation_id}/Groups/{group_id}", kScim},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/secrets/{name}/token", kAppSecret},
    {"GET", "/healthz", kPublic},
    {"GET", "/readyz", kPublic},
    {"GET", "/v1/auth/info", kPublic},
    {"GET", "/v1/public/organisations/{slug}/login", kPublic},
    {"GET", "/v1/public/organisations/by-id/{organisation_id}/login", kPublic},
    {"GET", "/v1/assets/{kind}/{organisation_id}/{image}", kPublic},
    {"GET", "/v1/public/slugs/{slug}", kPublic},
    {"POST", "/v1/public/notifications/unsubscribe", kPublic},
    {"POST", "/v1/webhooks/zitadel", kPublic},
    {"GET", "/v1/share/{token}", kPublic},
    {"POST", "/v1/share/{token}/unlock", kPublic},
    {"POST", "/v1/share/{token}/app", kPublic},
    {"POST", "/v1/share/{token}/instances/{instance_id}/frontend-grants", kPublic},
    {"GET", "/v1/share/{token}/entries", kPublic},
    {"GET", "/v1/share/{token}/content", kPublic},
    {"POST", "/v1/hooks/{trigger_id}", kPublic},
    {"POST", "/v1/webhooks/github/{webhook_id}", kPublic},
    {"GET", "/v1/connectors/{provider}/callback", kPublic},
    {"POST", "/v1/connectors/{provider}/notifications", kPublic},
    {"POST", "/v1/integrations/slack/events", kPublic},
    {"POST", "/v1/integrations/slack/interactions", kPublic},
    {"POST", "/v1/integrations/teams/messages", kPublic},
    {"GET", "/v1/integrations/{platform}/install/callback", kPublic},
    {"GET", "/v1/integrations/{platform}/link/callback", kPublic},
    {"GET", "/v1/apps/google/callback", kPublic},
    {"GET", "/v1/apps/microsoft/callback", kPublic},
};

struct RowKey {
  std::string_view method;
  std::string_view route_template;
  friend bool operator==(const RowKey&, const RowKey&) = default;
};

struct RowKeyHash {
  std::size_t operator()(const RowKey& k) const {
    const std::size_t h = std::hash<std::string_view>{}(k.route_template);
    return h ^ (std::hash<std::string_view>{}(k.method) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

// Built once on first use from the constant rows; read-only afterwards.
const std::unordered_map<RowKey, ApiKeyRouteRule, RowKeyHash>& row_index() {
  static const auto index = [] {
    std::unordered_map<RowKey, ApiKeyRouteRule, RowKeyHash> m;
    for (const ApiKeyRouteRow& row : kRows) m.emplace(RowKey{row.method, row.route_template}, row.rule);
    return m;
  }();
  return index;
}

KeyRouteRefusal refusal(std::string message) { return {std::move(message), std::nullopt}; }

}  // namespace

std::span<const ApiKeyRouteRow> api_key_route_rows() { return kRows; }

std::optional<ApiKeyRouteRule> api_key_route_rule(std::string_view method,
                                                  std::string_view route_template) {
  const auto& index = row_index();
  auto it = index.find(RowKey{method, route_template});
  if (it == index.end()) return std::nullopt;
  return it->second;
}

std::optional<KeyRouteRefusal> check_key_scope(const std::optional<ApiKeyRouteRule>& rule,
                                               std::span<const ApiScope> scopes) {
  if (!rule) return refusal("API keys can't use this endpoint");
  switch (rule->kind) {
    case Kind::refused:
    case Kind::app_secret:
      return refusal("API keys can't use this endpoint");
    case Kind::public_route:
    case Kind::any_key:
      return std::nullopt;
    case Kind::scim:
      return refusal("only SCIM tokens can use SCIM");
    case Kind::scope:
      for (ApiScope held : scopes) {
        if (scope_grants(held, rule->scope)) return std::nullopt;
      }
      return KeyRouteRefusal{"this API key lacks the " + std::string(api_scope_name(rule->scope)) + " scope",
                             std::string(api_scope_name(rule->scope))};
  }
  return refusal("API keys can't use this endpoint");
}

std::optional<KeyRouteRefusal> check_key_route_rule(const std::optional<ApiKeyRouteRule>& rule,
                                                    bool is_scim_token, std::span<const ApiScope> scopes) {
  if (rule && rule->kind == Kind::scim && is_scim_token) return std::nullopt;
  if (rule && rule->kind == Kind::public_route) return std::nullopt;
  if (is_scim_token && !(rule && rule->kind == Kind::scim)) {
    return refusal("SCIM tokens can only use SCIM");
  }
  return check_key_scope(rule, scopes);
}

}  // namespace ruk::keys
