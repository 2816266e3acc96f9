// The fixed catalogue of the models the agent knows, and what the agent asks of it: a model's row
// (a trailing "-eu" names the same model processed in the EU), its provider, the model that writes
// its transcript summaries, the check of a model against the organisation's AI settings, and the
// model a turn runs on when the requested one is not allowed. Static data and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/core/agent/model_client.hpp"

namespace ruk::agent {

enum class ModelFamily : std::uint8_t { kAnthropic, kMistral, kOpenAi, kGemini, kDeepSeek };
enum class AgentProvider : std::uint8_t { kAnthropic, kGoogle, kMistral, kOpenAi, kDeepSeek };

struct CatalogueModel {
  ModelFamily family;
  bool server_fallback;
  bool server_compaction;
  std::optional<std::string_view> api_model;
  bool eu_available;
  std::string_view id;
  std::string_view display_name;
  std::string_view tier;
};

[[nodiscard]] const std::vector<CatalogueModel>& model_catalogue();
[[nodiscard]] const CatalogueModel* find_catalogue_model(std::string_view model_id);
// An id the catalogue doesn't know counts as Anthropic's.
[[nodiscard]] AgentProvider provider_for_model(std::string_view model_id);
[[nodiscard]] std::string_view provider_display_name(AgentProvider provider);
[[nodiscard]] bool ends_in_eu(std::string_view model_id);
// The id without a trailing "-eu", followed by "-eu".
[[nodiscard]] std::string eu_model_id(std::string_view model_id);
// The ids under which the model may stand in an allowed-model list.
[[nodiscard]] std::vector<std::string> model_id_variants(std::string_view model_id);

// The API of another provider that serves the model; none for Anthropic's models (and unknown ids).
[[nodiscard]] std::optional<ModelEndpoint> model_endpoint_for(std::string_view model_id);

// The provider compacts on its side.
struct ServerCompaction {
  friend bool operator==(ServerCompaction, ServerCompaction) = default;
};
// None, the provider's own compaction, or a smaller model of the same provider.
using SummaryModel = std::variant<std::monostate, ServerCompaction, std::string>;
[[nodiscard]] SummaryModel summary_model_for(std::string_view model_id);

// The organisation's effective AI settings as the agent reads them.
struct EffectiveAiSettings {
  std::vector<std::string> models;
  std::vector<AgentProvider> disallowed_providers;
  bool eu_only = false;
};

// A refusal with its machine code and its message.
struct Refusal {
  std::string code;
  std::string message;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// None when the model may be used; else the 422 "invalid_model" refusal.
[[nodiscard]] std::optional<Refusal> check_model_allowed(const EffectiveAiSettings& settings, std::string_view model_id);
[[nodiscard]] std::optional<std::string> resolve_allowed_model(std::string_view requested,
                                                               const std::vector<std::string>& allowed);

}  // namespace ruk::agent
