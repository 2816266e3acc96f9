// Admission of uploads: the declared length against the largest file, and the uploads running
// per caller, each held by a slot that gives itself back however its upload ends.
// The table is shared by every request: safe from any thread; its lock is held only to read or
// change one count.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ruk/core/files/file_error.hpp"

namespace ruk::files {

class UploadSlot;

class UploadTable {
 public:
  // The uploads of the caller running now.
  [[nodiscard]] std::uint32_t running(const std::string& caller_id) const;

 private:
  friend class UploadSlot;
  friend FileResult<UploadSlot> take_upload_slot(const std::shared_ptr<UploadTable>& table,
                                                       const std::string& caller_id, std::uint32_t limit);
  void release(const std::string& caller_id);

  mutable std::mutex mutex_;
  std::map<std::string, std::uint32_t> counts_;  // callers with a running upload only
};

// The hold of one admitted upload; releasing it (by destruction) counts the upload as ended.
class UploadSlot {
 public:
  UploadSlot(UploadSlot&& other) noexcept = default;
  UploadSlot& operator=(UploadSlot&& other) noexcept;
  UploadSlot(const UploadSlot&) = delete;
  UploadSlot& operator=(const UploadSlot&) = delete;
  ~UploadSlot();

 private:
  friend FileResult<UploadSlot> take_upload_slot(const std::shared_ptr<UploadTable>& table,
                                                 const std::string& caller_id, std::uint32_t limit);
  UploadSlot(std::shared_ptr<UploadTable> table, std::string caller_id)
      : table_(std::move(table)), caller_id_(std::move(caller_id)) {}
  void release();

  std::shared_ptr<UploadTable> table_;  // null once released or moved from
  std::string caller_id_;
};

// None: 411 "length_required". Above the largest file: 413 "file_too_large" with "max_bytes".
[[nodiscard]] FileResult<void> check_upload_size(std::optional<std::uint64_t> declared_length,
                                                 std::uint64_t max_file_bytes);
// 429 "too_many_uploads" when the caller already runs `limit` uploads.
[[nodiscard]] FileResult<UploadSlot> take_upload_slot(const std::shared_ptr<UploadTable>& table,
                                                      const std::string& caller_id, std::uint32_t limit);

}  // namespace ruk::files
