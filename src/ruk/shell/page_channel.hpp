// How native code reaches the page: messages on the channels the page handed to a command (JSON
// text, or raw bytes that the page receives as Base64), and named events. The window implements it
// over its web view; a send fails once the page is gone. Implementations are safe from any thread
// and keep each channel's messages in the order they were sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"

namespace ruk::shell {

class PageChannel {
 public:
  virtual ~PageChannel() = default;
  [[nodiscard]] virtual Result<void, std::string> send_json(std::uint64_t channel, std::string json) = 0;
  [[nodiscard]] virtual Result<void, std::string> send_bytes(std::uint64_t channel, std::string bytes) = 0;
  // A page-wide event ("deep-link"), its detail as JSON text.
  virtual void emit(std::string_view event, std::string json) = 0;
};

// One channel of the page, as a command holds it.
class Channel {
 public:
  Channel(std::shared_ptr<PageChannel> page, std::uint64_t id) : page_(std::move(page)), id_(id) {}
  [[nodiscard]] Result<void, std::string> send_json(std::string json) const { return page_->send_json(id_, std::move(json)); }
  [[nodiscard]] Result<void, std::string> send_bytes(std::string bytes) const {
    return page_->send_bytes(id_, std::move(bytes));
  }
  [[nodiscard]] std::uint64_t id() const { return id_; }

 private:
  std::shared_ptr<PageChannel> page_;
  std::uint64_t id_;
};

}  // namespace ruk::shell
