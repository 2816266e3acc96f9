// The trigger area of the memory store's state: triggers and their due index, notice times, fires
// and the due-fire index, webhook secrets, delivery claims, e-mail address claims, followers and
// notice references. Guarded by the store's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/trigger_records.hpp"

namespace ruk::store::memory {

struct StoredDeliveryClaim {
  DeliveryClaim claim;
  Instant claimed_at;  // when the store took it; live for a day from then
};

struct TriggerState {
  std::map<std::pair<std::string, std::string>, TriggerRecord> triggers;  // (organisation, id)
  std::set<TriggerDue> trigger_due;
  std::map<std::tuple<std::string, std::string, std::uint8_t>, Instant> notice_times;  // (org, trigger, kind)
  // (organisation, trigger) -> (at, fire id); gone fires stay until replaced
  std::map<std::pair<std::string, std::string>, std::map<std::pair<Instant, std::string>, TriggerFire>> fires;
  std::set<FireDue> fire_due;
  std::map<std::pair<std::string, std::string>, std::map<std::string, TriggerSecret>> secrets;  // by secret id
  std::map<std::pair<std::string, std::string>, StoredDeliveryClaim> delivery_claims;  // (trigger, delivery key)
  std::map<std::string, EmailAddressClaim> email_addresses;
  std::map<std::pair<std::string, std::string>, std::set<std::string>> followers;  // (organisation, flow)
  // (organisation, user, flow, notice kind)
  std::map<std::tuple<std::string, std::string, std::string, std::uint8_t>, std::string> notice_references;
};

}  // namespace ruk::store::memory
