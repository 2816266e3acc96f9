// The record-source area of the memory store's state: GitHub sources with their people links,
// GitHub webhooks and the deliveries seen on them. Comment write-backs live in the record area.
// Guarded by the store's mutex.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/record_source_records.hpp"

namespace ruk::store::memory {

struct RecordSourceState {
  std::map<RecordSourceKey, RecordSourceRecord> sources;
  std::map<RecordSourceKey, std::map<std::string, std::string>> people;  // login -> person id
  std::map<std::string, GithubWebhookRecord> webhooks;
  // (webhook id, delivery id) -> when the delivery was first recorded; kept for the process's life
  std::map<std::pair<std::string, std::string>, Instant> deliveries;
};

}  // namespace ruk::store::memory
