// File errors as API answers, and request bodies read by the file operations.
#include <gtest/gtest.h>

#include "ruk/api/http/body_channel.hpp"
#include "ruk/api/http/files/file_errors.hpp"

namespace ruk::api::files {
namespace {

TEST(FileErrors, RefusalsKeepTheirPartsAndStoreErrorsAreMappedOnce) {
  auto taken = api_error_of(ruk::files::FileError::refusal(409, "name_taken", "an entry with this name already exists here")
                                .with_details(boost::json::object{{"existing_id", "f1"}}));
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.code, "name_taken");
  EXPECT_EQ(taken.details->at("existing_id").as_string(), "f1");
  auto name = api_error_of(ruk::files::FileError::validation("name", "required", "a name has 1-255 characters"));
  EXPECT_EQ(name.field, "name");
  EXPECT_EQ(name.reason, "required");
  auto busy = api_error_of(ruk::files::FileError::from_store(store::StoreError::transient("busy")));
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.code, "unavailable");
}

// A body that holds back its next chunk past the wait is reported as such, not as its end.
TEST(FileErrors, BodiesForwardTimedWaits) {
  auto held = byte_stream_of(Body(std::string("abc")));
  EXPECT_EQ(held->next().value(), "abc");
  EXPECT_FALSE(held->next().value().has_value());

  auto streaming = make_streaming_body(0);
  auto stream = byte_stream_of(std::move(streaming.body));
  EXPECT_FALSE(stream->next_for(std::chrono::milliseconds(1)).has_value());
  ASSERT_EQ(streaming.sender->try_send(BodyChunk(std::string("x"))), SendStatus::kSent);
  EXPECT_EQ(stream->next_for(std::chrono::milliseconds(1000))->value(), "x");
  streaming.sender->close();
  auto end = stream->next_for(std::chrono::milliseconds(1000));
  ASSERT_TRUE(end.has_value());
  EXPECT_FALSE(end->value().has_value());
}

}  // namespace
}  // namespace ruk::api::files
