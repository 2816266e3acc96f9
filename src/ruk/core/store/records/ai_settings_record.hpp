// An organisation's stored AI settings: only what an owner or admin changed. Value types.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

// Declaration order is the order of the stored map.
enum class AiProvider { anthropic, google, mistral, openai, deepseek };
RUK_STORE_ENUM_WORDS(AiProvider, std::string_view("anthropic"), std::string_view("google"),
                     std::string_view("mistral"), std::string_view("openai"), std::string_view("deepseek"));

struct AiSettingsRecord {
  std::string updated_by;
  std::map<AiProvider, bool> providers;  // choices made so far; absent providers take defaults
  Instant updated_at;                    // whole milliseconds
  bool eu_only = false;
  friend bool operator==(const AiSettingsRecord&, const AiSettingsRecord&) = default;
};

}  // namespace ruk::store
