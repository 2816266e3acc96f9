// Whether a person may still read a conversation before something taken from it is sent to them
// (an ask, a notification, a data request): a personal conversation only its owner; a
// conversation of a space only active or invited members of a live space who are among its
// readers. A conversation of a deleted space is readable by nobody. Safe from any thread.
#pragma once

#include <string>

#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/conversation_record.hpp"

namespace ruk::domain {

// The checks stop at the first "no"; later ones are not read.
[[nodiscard]] SpaceResult<bool> user_can_read_conversation(const SpaceServices& services,
                                                           const store::ConversationRecord& conversation,
                                                           const std::string& user_id);

}  // namespace ruk::domain
