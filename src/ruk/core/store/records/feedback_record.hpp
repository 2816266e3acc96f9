// One person's rating of a message.
#pragma once

#include <string>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/feedback.hpp"

namespace ruk::store {

struct FeedbackRecord {
  std::string message_id;
  std::string user_id;
  Feedback rating = Feedback::kUp;
  Instant rated_at;
  friend bool operator==(const FeedbackRecord&, const FeedbackRecord&) = default;
};
RUK_DESCRIBE_RECORD(FeedbackRecord, message_id, user_id, rating, rated_at);

}  // namespace ruk::store
