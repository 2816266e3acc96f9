// The table of bridged requests in flight: from the 32-bit request id to the request's
// cancellation and, while the front end may still send body chunks, a sending end of its upload.
// Safe from any thread: one lock, held for one lookup, insertion, change or removal, never across
// a wait.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_map>

#include "ruk/shell/upload_channel.hpp"

namespace ruk::shell {

class PendingRequests {
 public:
  // Registers the request; an entry already under the id (only after the counter wrapped) is
  // replaced and released.
  void insert(std::uint32_t id, std::stop_source cancel, std::unique_ptr<UploadSender> upload);

  // A second sending end of the request's upload; none when the id is unknown or takes no body.
  [[nodiscard]] std::unique_ptr<UploadSender> upload_sender(std::uint32_t id);

  // The front end has sent the whole body: the table's sending end is released. Unknown ids are
  // no error.
  void end_upload(std::uint32_t id);

  // Cancels the request and releases its sending end; the entry stays until its task removes it.
  void cancel(std::uint32_t id);

  // Removes the entry only while it still belongs to the request that registered it (`cancel` is
  // that request's source): after the counter wrapped, a newer request may hold the id.
  void remove(std::uint32_t id, const std::stop_source& cancel);

  // Cancels every request in flight (the bridge is going away).
  void cancel_all();

  [[nodiscard]] std::size_t size() const;

 private:
  struct Entry {
    std::stop_source cancel;
    std::unique_ptr<UploadSender> upload;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, Entry> entries_;
};

}  // namespace ruk::shell
