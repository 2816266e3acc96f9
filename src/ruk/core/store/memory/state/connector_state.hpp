// The connector area of the memory store's state: provider settings, accounts, pending consents,
// mounts, drives and drive states, notification channels, the entry cache with its day index,
// and stamps. Guarded by the store's mutex.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "ruk/core/store/records/connector_records.hpp"

namespace ruk::store::memory {

using DriveKey = std::tuple<std::string, Provider, std::string>;  // (organisation, provider, drive)

struct ConnectorState {
  std::map<std::pair<std::string, Provider>, ConnectorProviderRecord> providers;
  std::map<std::tuple<std::string, std::string, Provider>, ConnectorAccountRecord> accounts;  // (holder, account, provider)
  std::map<std::string, ConnectorConsentRecord> consents;  // by state hash
  std::map<std::pair<std::string, std::string>, ConnectorMountRecord> mounts;  // (organisation, id)
  std::map<DriveKey, ConnectorDriveRecord> drives;
  std::map<DriveKey, ConnectorDriveState> drive_states;
  std::map<std::string, ConnectorChannelRecord> channels;
  std::map<std::tuple<std::string, std::string, std::string>, ConnectorCachedEntry> cached;  // (org, scope, entry)
  std::map<std::chrono::year_month_day, std::map<std::string, ConnectorCacheDay>> cache_days;  // day -> blob key
  std::map<std::string, ConnectorStampRecord> stamps;
};

}  // namespace ruk::store::memory
