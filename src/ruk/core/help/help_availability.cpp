#include "ruk/core/help/help_availability.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "ruk/base/unicode_text.hpp"

namespace ruk::help {

namespace {

constexpr std::string_view kDefaultRelease = "14.21.0";
constexpr std::string_view kIdentityProvider = "the identity provider Ruk signs people in with";

constexpr std::array<HelpFeature, 28> kFeatures = {{
    {"conversations_people", "Conversations with several people", "CONVERSATIONS_PEOPLE_ENABLED"},
    {"conversations_channels", "Channels", "CONVERSATIONS_CHANNELS_ENABLED"},
    {"conversations_asks", "Agents asking people", "CONVERSATIONS_ASKS_ENABLED"},
    {"conversations_mirror", "Mirroring channels to Slack and Teams", "CONVERSATIONS_MIRROR_ENABLED"},
    {"workflows", "Flows", "WORKFLOWS_ENABLED"},
    {"workflows_connections", "Connections for flows", "WORKFLOWS_CONNECTIONS_ENABLED"},
    {"workflows_authoring", "Drafting flows with an agent", "WORKFLOWS_AUTHORING_ENABLED"},
    {"workflows_extended", "The extended flow triggers and steps", "WORKFLOWS_EXTENDED_ENABLED"},
    {"workflows_paths", "Paths and steps at the same time in flows", "WORKFLOWS_PATHS_ENABLED"},
    {"collections", "Collections, tasks and boards", "COLLECTIONS_ENABLED"},
    {"inbound_email", "Email triggers", "INBOUND_EMAIL_ENABLED and an inbound email domain"},
    {"sandbox", "Running code", "the sandbox service"},
    {"signup", "Self-serve sign-up", "SIGNUP_ENABLED"},
    {"email", "Sending email", "EMAIL_TRANSPORT or SMTP_HOST"},
    {"members", "More than one person in an organisation", kIdentityProvider},
    {"passkeys", "Passkeys", kIdentityProvider},
    {"totp", "Authenticator apps (TOTP)", kIdentityProvider},
    {"magic_link", "Sign-in links by email", kIdentityProvider},
    {"org_idps", "An organisation's own identity providers", kIdentityProvider},
    {"org_login_policy", "An organisation's sign-in policy", kIdentityProvider},
    {"scim", "SCIM provisioning", kIdentityProvider},
    {"connectors", "Connected drives", "CONNECTOR_PROVIDERS"},
    {"connector_google", "Google Drive as a connected drive", "CONNECTOR_PROVIDERS"},
    {"connector_microsoft", "SharePoint and OneDrive as connected drives", "CONNECTOR_PROVIDERS"},
    {"integrations", "Ruk in Slack and Teams", "INTEGRATIONS"},
    {"integration_slack", "Ruk in Slack", "INTEGRATIONS"},
    {"integration_teams", "Ruk in Microsoft Teams", "INTEGRATIONS"},
    {"mistral", "Mistral's models", "MISTRAL_ENABLED"},
}};

// Joined with ", ", a value equal to the one before it written once.
std::string join_distinct_neighbours(const std::vector<std::string_view>& values) {
  std::string out;
  std::string_view previous;
  bool first = true;
  for (auto value : values) {
    if (!first && value == previous) continue;
    if (!first) out += ", ";
    out += value;
    previous = value;
    first = false;
  }
  return out;
}

std::string join(const std::vector<std::string>& values, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += separator;
    out += values[i];
  }
  return out;
}

}  // namespace

std::optional<HelpFeature> find_help_feature(std::string_view key) {
  for (const auto& feature : kFeatures)
    if (feature.key == key) return feature;
  return std::nullopt;
}

std::string help_release_from(std::optional<std::string_view> value) {
  if (!value || trim_unicode_whitespace(*value).empty()) return std::string(kDefaultRelease);
  return std::string(*value);
}

const std::string& help_release() {
  static const std::string release = [] {
    const char* value = std::getenv("RUK_VERSION");  // read once, before any thread may set it
    return help_release_from(value ? std::optional<std::string_view>(value) : std::nullopt);
  }();
  return release;
}

std::string help_header(const HelpFacts& facts, const HelpBundle& bundle, std::string_view extra) {
  std::string out = "<ruk_help release=\"" + help_release() + "\" bundle=\"" + bundle.id + "\" interface_language=\"" +
                    std::string(help_language_code(facts.language)) + "\"";
  out += extra;
  out += ">\ncaller: organisation_role=" + facts.organisation_role +
         " workspace_role=" + facts.space_role.value_or("none") + "\n";
  return out;
}

std::string requires_text(const std::vector<std::string>& page_keys, const std::vector<std::string>* section_keys) {
  std::vector<std::string> keys = page_keys;
  if (section_keys) keys.insert(keys.end(), section_keys->begin(), section_keys->end());
  return keys.empty() ? "none" : join(keys, ",");
}

AvailabilityNote availability_note(const HelpFacts& facts, const std::vector<std::string>& keys,
                                   HelpAudience audience) {
  std::vector<HelpFeature> off;
  std::vector<std::pair<HelpFeature, std::string>> unavailable;
  std::vector<std::string> unchecked;
  for (const auto& key : keys) {
    const auto fact = std::ranges::find(facts.features, key, &std::pair<std::string, bool>::first);
    if (fact == facts.features.end()) {
      unchecked.push_back(key);
      continue;
    }
    if (fact->second) continue;
    const auto feature = find_help_feature(key);
    if (!feature) {
      unchecked.push_back(key);
      continue;
    }
    const auto reason = std::ranges::find(facts.reasons, key, &std::pair<std::string, std::string>::first);
    if (reason != facts.reasons.end()) {
      unavailable.emplace_back(*feature, reason->second);
    } else {
      off.push_back(*feature);
    }
  }
  if (!off.empty()) {
    std::vector<std::string_view> titles, switches;
    for (const auto& f : off) titles.push_back(f.title), switches.push_back(f.switch_name);
    return {Availability::kSwitchedOff,
            "Switched off in this installation: " + join_distinct_neighbours(titles) +
                ". Whoever operates the installation enables it in the deployment (" +
                join_distinct_neighbours(switches) + "); an organisation admin can't enable it in the app."};
  }
  if (!unavailable.empty()) {
    std::vector<std::string_view> titles, switches;
    std::vector<std::string> reasons;
    for (const auto& [f, reason] : unavailable) {
      titles.push_back(f.title);
      switches.push_back(f.switch_name);
      if (!reason.empty()) reasons.push_back(reason);
    }
    const std::string reasons_part = reasons.empty() ? "" : " (" + join(reasons, "; ") + ")";
    return {Availability::kUnavailable,
            "Switched on in this installation but unavailable right now: " + join_distinct_neighbours(titles) +
                reasons_part + ". Whoever operates the installation fixes it in the deployment (" +
                join_distinct_neighbours(switches) + "); an organisation admin sees why in the app but can't fix it there."};
  }
  if (!unchecked.empty())
    return {Availability::kCouldNotCheck, "This lookup couldn't check: " + join(unchecked, ", ") +
                                              ". Pass that on as a condition; an organisation admin can confirm it."};
  if (audience == HelpAudience::kAdmin && !facts.administers)
    return {Availability::kAdministratorsTask,
            "An administrator's task: the caller can't do this themselves. An organisation admin or owner does it, or "
            "the space's admin for a space's own settings."};
  return {Availability::kAvailable, std::nullopt};
}

std::string availability_text(Availability kind) {
  switch (kind) {
    case Availability::kAvailable: return "available=yes";
    case Availability::kCouldNotCheck: return "available=unknown";
    case Availability::kSwitchedOff: return "available=no reason=off";
    case Availability::kUnavailable: return "available=no reason=unavailable";
    case Availability::kAdministratorsTask: return "available=no reason=role";
  }
  return "available=unknown";
}

}  // namespace ruk::help
