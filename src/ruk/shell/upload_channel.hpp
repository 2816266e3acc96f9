// The body of a bridged request while the front end is still sending it: a channel of at most two
// chunks between the senders (the table of requests in flight and each `local_request_body` call)
// and the one body stream the router's handler reads. The body ends once every sending end is
// released and the chunks queued are read; a cancelled request's body yields one error and ends.
// Both ends may be used from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>

#include "ruk/api/http/body.hpp"
#include "ruk/base/runtime/channel.hpp"

namespace ruk::shell {

inline constexpr std::size_t kUploadCapacity = 2;

struct UploadState;

// One sending end. The body ends when the last sending end is released.
class UploadSender {
 public:
  explicit UploadSender(std::shared_ptr<UploadState> state);
  ~UploadSender();
  UploadSender(const UploadSender&) = delete;
  UploadSender& operator=(const UploadSender&) = delete;

  // Another sending end of the same channel.
  [[nodiscard]] std::unique_ptr<UploadSender> another() const;
  // Waits while two chunks are queued; false once the body's reader is gone.
  [[nodiscard]] bool send(std::string chunk);

 private:
  std::shared_ptr<UploadState> state_;
};

struct Upload {
  std::unique_ptr<UploadSender> sender;
  api::Body body;  // what the handler reads; watches the request's cancellation
};

[[nodiscard]] Upload make_upload(std::stop_token cancel);

}  // namespace ruk::shell
