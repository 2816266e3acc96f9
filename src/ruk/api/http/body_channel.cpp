#include "ruk/api/http/body_channel.hpp"

namespace ruk::api {

namespace {

class ChannelBodyStream final : public BodyStream {
 public:
  ChannelBodyStream(std::shared_ptr<BodyChannel> channel, std::stop_token stop)
      : channel_(std::move(channel)), stop_(std::move(stop)) {}

  Result<std::optional<std::string>, std::string> next() override {
    if (failed_) return std::optional<std::string>();
    auto chunk = channel_->recv(stop_);
    if (!chunk) {
      if (stop_.stop_requested()) return fail(std::string("the request was cancelled"));
      return std::optional<std::string>();  // closed and drained
    }
    if (!*chunk) {
      failed_ = true;
      return fail(std::move(*chunk).error());
    }
    return std::optional<std::string>(std::move(**chunk));
  }

  std::optional<Result<std::optional<std::string>, std::string>> next_for(std::chrono::nanoseconds wait) override {
    if (failed_) return Result<std::optional<std::string>, std::string>(std::optional<std::string>());
    auto chunk = channel_->recv_for(wait, stop_);
    if (!chunk) {
      if (stop_.stop_requested()) return Result<std::optional<std::string>, std::string>(fail(std::string("the request was cancelled")));
      if (channel_->is_closed() && channel_->size() == 0)
        return Result<std::optional<std::string>, std::string>(std::optional<std::string>());
      return std::nullopt;  // nothing came in time
    }
    if (!*chunk) {
      failed_ = true;
      return Result<std::optional<std::string>, std::string>(fail(std::move(*chunk).error()));
    }
    return Result<std::optional<std::string>, std::string>(std::optional<std::string>(std::move(**chunk)));
  }

 private:
  std::shared_ptr<BodyChannel> channel_;
  std::stop_token stop_;
  bool failed_ = false;
};

}  // namespace

Body body_from_channel(std::shared_ptr<BodyChannel> channel, std::stop_token stop) {
  return Body::from_stream(std::make_shared<ChannelBodyStream>(std::move(channel), std::move(stop)));
}

StreamingBody make_streaming_body(std::size_t capacity, std::stop_token stop) {
  auto channel = std::make_shared<BodyChannel>(capacity);
  return StreamingBody{channel, body_from_channel(channel, std::move(stop))};
}

}  // namespace ruk::api
