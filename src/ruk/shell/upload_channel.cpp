#include "ruk/shell/upload_channel.hpp"

namespace ruk::shell {

struct UploadState {
  Channel<std::string> chunks{kUploadCapacity};
  std::atomic<int> senders{0};
  // Set when the reader stops reading, so that senders blocked on a full channel give up.
  std::stop_source reader_gone;
};

namespace {

class UploadBodyStream final : public api::BodyStream {
 public:
  UploadBodyStream(std::shared_ptr<UploadState> state, std::stop_token cancel)
      : state_(std::move(state)), cancel_(std::move(cancel)) {}
  ~UploadBodyStream() override { release(); }

  Result<std::optional<std::string>, std::string> next() override {
    if (!state_) return std::optional<std::string>();
    if (cancel_.stop_requested()) {
      release();
      return fail(std::string("the upload was cancelled"));
    }
    auto chunk = state_->chunks.recv(cancel_);
    if (chunk) return std::optional<std::string>(std::move(*chunk));
    if (cancel_.stop_requested()) {
      release();
      return fail(std::string("the upload was cancelled"));
    }
    release();
    return std::optional<std::string>();
  }

 private:
  void release() {
    if (!state_) return;
    state_->reader_gone.request_stop();
    state_->chunks.close();
    state_.reset();
  }

  std::shared_ptr<UploadState> state_;
  std::stop_token cancel_;
};

}  // namespace

UploadSender::UploadSender(std::shared_ptr<UploadState> state) : state_(std::move(state)) { ++state_->senders; }

UploadSender::~UploadSender() {
  if (--state_->senders == 0) state_->chunks.close();
}

std::unique_ptr<UploadSender> UploadSender::another() const { return std::make_unique<UploadSender>(state_); }

bool UploadSender::send(std::string chunk) {
  return state_->chunks.send(std::move(chunk), state_->reader_gone.get_token()) == SendStatus::kSent;
}

Upload make_upload(std::stop_token cancel) {
  auto state = std::make_shared<UploadState>();
  Upload upload;
  upload.sender = std::make_unique<UploadSender>(state);
  upload.body = api::Body::from_stream(std::make_shared<UploadBodyStream>(std::move(state), std::move(cancel)));
  return upload;
}

}  // namespace ruk::shell
