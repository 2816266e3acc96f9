// The app-approval area of the memory store's state: approvals and open approval requests per
// app of a space. Guarded by the store's mutex.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "ruk/core/store/records/app_approval_record.hpp"

namespace ruk::store::memory {

using AppKey = std::tuple<std::string, std::string, std::string>;  // (organisation, space, app)

struct AppApprovalState {
  std::map<AppKey, AppApprovalRecord> approvals;
  std::map<AppKey, std::set<std::string>> requests;  // a set stays, perhaps empty, until its space is purged
};

}  // namespace ruk::store::memory
