#include "ruk/shell/pending_requests.hpp"

namespace ruk::shell {

void PendingRequests::insert(std::uint32_t id, std::stop_source cancel, std::unique_ptr<UploadSender> upload) {
  Entry replaced;
  {
    std::lock_guard lock(mutex_);
    auto& entry = entries_[id];
    replaced = std::exchange(entry, Entry{std::move(cancel), std::move(upload)});
  }
  // The replaced entry's sending end is released here, outside the lock.
}

std::unique_ptr<UploadSender> PendingRequests::upload_sender(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end() || !found->second.upload) return nullptr;
  return found->second.upload->another();
}

void PendingRequests::end_upload(std::uint32_t id) {
  std::unique_ptr<UploadSender> released;
  std::lock_guard lock(mutex_);
  if (auto found = entries_.find(id); found != entries_.end()) released = std::move(found->second.upload);
}

void PendingRequests::cancel(std::uint32_t id) {
  std::unique_ptr<UploadSender> released;
  std::lock_guard lock(mutex_);
  if (auto found = entries_.find(id); found != entries_.end()) {
    found->second.cancel.request_stop();
    released = std::move(found->second.upload);
  }
}

void PendingRequests::remove(std::uint32_t id, const std::stop_source& cancel) {
  Entry removed;
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end() || found->second.cancel != cancel) return;
  removed = std::move(found->second);
  entries_.erase(found);
}

void PendingRequests::cancel_all() {
  std::lock_guard lock(mutex_);
  for (auto& [id, entry] : entries_) {
    entry.cancel.request_stop();
    entry.upload.reset();
  }
}

std::size_t PendingRequests::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace ruk::shell
