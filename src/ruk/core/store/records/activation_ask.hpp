// The request to turn on one version of an app or a flow, carried by the ask that asks for it:
// the target and its versions, what makes approving it an admin's decision, what the version may
// do or reach, how many of its files changed, and whether the request is out of date. Values kept
// inside the stored ask.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/json_record.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/localised_text.hpp"

namespace ruk::store {

enum class ActivationTarget { kApp, kFlow };
RUK_STORE_ENUM_WORDS(ActivationTarget, std::string_view("app"), std::string_view("flow"));

// One thing of one kind the version may do or reach ("egress", "api.example.com").
struct ActivationReach {
  std::string kind;
  std::string value;
  friend bool operator==(const ActivationReach&, const ActivationReach&) = default;
};
RUK_DESCRIBE_RECORD(ActivationReach, kind, value);

// The version's files against the version that is on, compared by path.
struct ActivationChanges {
  std::uint32_t added = 0;
  std::uint32_t removed = 0;
  std::uint32_t modified = 0;
  friend bool operator==(const ActivationChanges&, const ActivationChanges&) = default;
};
RUK_DESCRIBE_RECORD(ActivationChanges, added, removed, modified);

struct ActivationAsk {
  ActivationTarget target = ActivationTarget::kApp;
  std::string target_id;  // the app's id, or the flow's file id
  std::string version;    // the app's snapshot hash, or the flow file's version id
  std::optional<std::string> previous_version;
  std::optional<std::int64_t> version_number;           // flows only
  std::optional<std::int64_t> previous_version_number;  // flows only
  std::optional<LocalisedText> name;
  std::vector<std::string> needs_admin;  // empty: the space's editors may approve
  std::vector<ActivationReach> reach;
  ActivationChanges changes;
  bool superseded = false;
  friend bool operator==(const ActivationAsk&, const ActivationAsk&) = default;
};
RUK_DESCRIBE_RECORD(ActivationAsk, target, target_id, version, previous_version, version_number,
                    previous_version_number, name, needs_admin, reach, changes, superseded);

// Also read in the form that names the variant as the one key of an object with a null value.
void read_activation_target(json::FieldReader& reader, std::string_view key, ActivationTarget& out);

constexpr auto json_field_forms(const ActivationAsk*) {
  using T = ActivationAsk;
  using json::Presence;
  return std::tuple{json::custom_field(&T::target, read_activation_target, nullptr),
                    json::field(&T::previous_version, Presence::kOmitDefault),
                    json::field(&T::version_number, Presence::kOmitDefault),
                    json::field(&T::previous_version_number, Presence::kOmitDefault),
                    json::field(&T::name, Presence::kOmitDefault),
                    json::field(&T::needs_admin, Presence::kDefault),
                    json::field(&T::reach, Presence::kDefault),
                    json::field(&T::changes, Presence::kDefault),
                    json::field(&T::superseded, Presence::kDefault)};
}

}  // namespace ruk::store
