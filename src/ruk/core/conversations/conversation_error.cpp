#include "ruk/core/conversations/conversation_error.hpp"

#include <boost/json/array.hpp>

#include "ruk/core/domain/space_error.hpp"

namespace ruk::conversations {

ConversationError ConversationError::refusal(std::uint16_t status, std::string code, std::string message) {
  ConversationError e;
  e.status = status;
  e.code = std::move(code);
  e.message = std::move(message);
  return e;
}

ConversationError ConversationError::not_found(std::string_view noun) {
  return refusal(404, "not_found", std::string(noun) + " not found");
}

ConversationError ConversationError::from_store(store::StoreError error) {
  ConversationError e;
  e.status = error.is_conflict() ? 409 : error.is_transient() ? 503 : 500;
  e.cause = error.message();
  e.store = std::move(error);
  return e;
}

ConversationError ConversationError::internal(std::string_view cause) {
  ConversationError e = refusal(500, "internal", "an internal error occurred");
  e.cause = std::string(cause);
  return e;
}

ConversationError ConversationError::validation(std::string field, std::string reason, std::string message) {
  ConversationError e = refusal(422, "validation_failed", std::move(message));
  e.field = std::move(field);
  e.reason = std::move(reason);
  return e;
}

std::string ConversationError::text() const { return store ? store->message() : message; }

namespace {

boost::json::object details_of(const std::vector<domain::ErrorDetail>& details) {
  boost::json::object out;
  for (const auto& d : details) {
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::vector<std::string>>) {
            boost::json::array texts;
            for (const auto& t : v) texts.emplace_back(boost::json::string(t));
            out[d.key] = std::move(texts);
          } else {
            out[d.key] = v;
          }
        },
        d.value);
  }
  return out;
}

}  // namespace

ConversationError conversation_error_of(const domain::SpaceError& error) {
  if (const auto* missing = error.as<domain::NotFound>()) return ConversationError::not_found(missing->noun);
  if (const auto* refusal = error.as<domain::Refusal>()) {
    auto e = ConversationError::refusal(refusal->status, refusal->code, refusal->message);
    if (!refusal->details.empty()) e.details = details_of(refusal->details);
    return e;
  }
  if (const auto* invalid = error.as<domain::InvalidInput>()) {
    auto e = ConversationError::validation(invalid->field, invalid->reason, invalid->message);
    if (invalid->field.empty()) e.field.reset();
    if (invalid->reason.empty()) e.reason.reset();
    if (!invalid->details.empty()) e.details = details_of(invalid->details);
    return e;
  }
  if (const auto* stored = error.as<store::StoreError>()) return ConversationError::from_store(*stored);
  return ConversationError::internal(error.message());
}

ConversationError conversation_not_found() { return ConversationError::not_found("conversation"); }

ConversationError conversation_people_not_found() { return ConversationError::not_found("conversation people"); }

ConversationError not_a_participant_error() {
  return ConversationError::refusal(403, "not_a_participant", "join this conversation first");
}

ConversationError channel_archived_error() {
  return ConversationError::refusal(409, "channel_archived", "this channel is archived and read-only");
}

ConversationError people_out_of_reach_error() {
  return ConversationError::refusal(403, "insufficient_scope", "API keys never invite, mention or reach people");
}

}  // namespace ruk::conversations
