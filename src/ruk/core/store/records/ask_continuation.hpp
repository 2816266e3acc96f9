// How an agent's turn that ended to wait for an ask resumes once the ask is settled: the
// conversation, agent and model of the turn, whom it ran for, and whether an expiry stops the
// work. A value kept inside the stored ask.
#pragma once

#include <optional>
#include <string>

#include "ruk/base/json_record.hpp"
#include "ruk/core/store/records/principal_type.hpp"

namespace ruk::store {

struct AskContinuation {
  std::string conversation_id;
  std::optional<std::string> turn_agent;
  std::string model;
  PrincipalType principal_type = PrincipalType::kUser;
  std::optional<std::string> api_key_id;
  bool fail_on_expiry = false;  // an ask that expires unanswered stops the work
  friend bool operator==(const AskContinuation&, const AskContinuation&) = default;
};
RUK_DESCRIBE_RECORD(AskContinuation, conversation_id, turn_agent, model, principal_type, api_key_id,
                    fail_on_expiry);

// Also read in the form that names the variant as the one key of an object with a null value.
void read_principal_type(json::FieldReader& reader, std::string_view key, PrincipalType& out);

constexpr auto json_field_forms(const AskContinuation*) {
  using T = AskContinuation;
  using json::Presence;
  return std::tuple{json::custom_field(&T::principal_type, read_principal_type, nullptr, Presence::kDefault),
                    json::field(&T::api_key_id, Presence::kDefault),
                    json::field(&T::fail_on_expiry, Presence::kDefault)};
}

}  // namespace ruk::store
