#include "ruk/core/files/upload_slots.hpp"

#include <boost/json/object.hpp>
#include <fmt/format.h>

namespace ruk::files {

std::uint32_t UploadTable::running(const std::string& caller_id) const {
  std::lock_guard lock(mutex_);
  auto found = counts_.find(caller_id);
  return found == counts_.end() ? 0 : found->second;
}

void UploadTable::release(const std::string& caller_id) {
  std::lock_guard lock(mutex_);
  auto found = counts_.find(caller_id);
  if (found == counts_.end()) return;
  if (--found->second == 0) counts_.erase(found);
}

UploadSlot& UploadSlot::operator=(UploadSlot&& other) noexcept {
  if (this != &other) {
    release();
    table_ = std::move(other.table_);
    caller_id_ = std::move(other.caller_id_);
  }
  return *this;
}

UploadSlot::~UploadSlot() { release(); }

void UploadSlot::release() {
  if (auto table = std::exchange(table_, nullptr)) table->release(caller_id_);
}

FileResult<void> check_upload_size(std::optional<std::uint64_t> declared_length, std::uint64_t max_file_bytes) {
  if (!declared_length) return fail(FileError::refusal(411, "length_required", "uploads need a Content-Length"));
  if (*declared_length > max_file_bytes) {
    return fail(FileError::refusal(413, "file_too_large", fmt::format("files can have at most {} bytes", max_file_bytes))
                    .with_details(boost::json::object{{"max_bytes", max_file_bytes}}));
  }
  return {};
}

FileResult<UploadSlot> take_upload_slot(const std::shared_ptr<UploadTable>& table, const std::string& caller_id,
                                        std::uint32_t limit) {
  {
    std::lock_guard lock(table->mutex_);
    auto& count = table->counts_[caller_id];
    if (count >= limit) {
      if (count == 0) table->counts_.erase(caller_id);
      return fail(FileError::refusal(429, "too_many_uploads", "wait for your other uploads to finish"));
    }
    ++count;
  }
  return UploadSlot(table, caller_id);
}

}  // namespace ruk::files
