// One person's rating of a message.
#pragma once

#include <string>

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

}  // namespace ruk::store
