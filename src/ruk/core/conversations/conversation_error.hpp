// The one error of the conversation operations: a refusal the caller is told (status, code,
// message and the optional field, reason and details of the answer), or a store failure that the
// API layer maps in its one place. A value type; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/json/object.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::domain {
struct SpaceError;
}

namespace ruk::conversations {

struct ConversationError {
  std::uint16_t status = 500;
  std::string code;
  std::string message;
  std::optional<std::string> field;
  std::optional<std::string> reason;
  std::optional<boost::json::object> details;
  // Set: the answer is the store error's mapping (409 "conflict", 503 "unavailable", 500).
  std::optional<store::StoreError> store;
  // What went wrong inside, for the log only (an internal error's cause).
  std::string cause;

  [[nodiscard]] static ConversationError refusal(std::uint16_t status, std::string code, std::string message);
  // 404 "not_found": the noun followed by " not found".
  [[nodiscard]] static ConversationError not_found(std::string_view noun);
  [[nodiscard]] static ConversationError from_store(store::StoreError error);
  // 500 "internal" "an internal error occurred"; the cause goes to the log only.
  [[nodiscard]] static ConversationError internal(std::string_view cause);
  // 422 "validation_failed" with a field and a reason.
  [[nodiscard]] static ConversationError validation(std::string field, std::string reason, std::string message);

  [[nodiscard]] ConversationError with_details(boost::json::object d) && {
    details = std::move(d);
    return std::move(*this);
  }
  [[nodiscard]] bool is_not_found() const { return !store && status == 404; }
  // The message the caller would read (a store error's own message).
  [[nodiscard]] std::string text() const;

  friend bool operator==(const ConversationError&, const ConversationError&) = default;
};

template <class T>
using ConversationResult = Result<T, ConversationError>;

// A store result with its error turned into a ConversationError.
template <class T>
[[nodiscard]] ConversationResult<T> from_store(store::StoreResult<T> result) {
  if (!result) return fail(ConversationError::from_store(std::move(result.error())));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// An error of organisations and spaces (the space guard) as this area answers it, unchanged.
[[nodiscard]] ConversationError conversation_error_of(const domain::SpaceError& error);

// The refusals several operations share.
[[nodiscard]] ConversationError conversation_not_found();         // 404 "conversation not found"
[[nodiscard]] ConversationError conversation_people_not_found();  // 404 "conversation people not found"
[[nodiscard]] ConversationError not_a_participant_error();        // 403 "join this conversation first"
[[nodiscard]] ConversationError channel_archived_error();         // 409 "this channel is archived and read-only"
[[nodiscard]] ConversationError people_out_of_reach_error();      // 403 "insufficient_scope" for API keys

}  // namespace ruk::conversations
