#include "ruk/core/conversations/conversation_error.hpp"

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
