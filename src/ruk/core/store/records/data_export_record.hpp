// A personal-data export request. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class DataExportStatus { kQueued, kRunning, kReady, kFailed, kExpired };
RUK_STORE_ENUM_WORDS(DataExportStatus, std::string_view("queued"), std::string_view("running"),
                     std::string_view("ready"), std::string_view("failed"), std::string_view("expired"));

struct DataExportRecord {
  std::string organisation_id;
  std::string id;
  std::string subject_user_id;
  std::string requested_by;
  std::optional<std::string> job_id;
  DataExportStatus status = DataExportStatus::kQueued;
  std::optional<std::string> object_key;
  std::optional<std::int64_t> size_bytes;
  std::string locale;  // one of the Locale codes
  Instant created_at;
  std::optional<Instant> completed_at;
  std::optional<Instant> expires_at;
  std::optional<Instant> downloaded_at;
  friend bool operator==(const DataExportRecord&, const DataExportRecord&) = default;
};
RUK_DESCRIBE_RECORD(DataExportRecord, organisation_id, id, subject_user_id, requested_by, job_id, status, object_key,
                    size_bytes, locale, created_at, completed_at, expires_at, downloaded_at);

}  // namespace ruk::store
