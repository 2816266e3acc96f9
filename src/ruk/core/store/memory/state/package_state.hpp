// The package area of the memory store's state: package versions with their files, the public and
// always-on lists, imports, default imports, space agents and open-with choices. Guarded by the
// store's mutex.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ruk/core/store/records/package_records.hpp"

namespace ruk::store::memory {

struct StoredPackage {
  PackageRecord record;
  std::vector<PackageFile> files;  // by path
};

using SpaceRefKey = std::pair<std::string, std::string>;  // (organisation, space)

struct PackageState {
  std::map<std::tuple<std::string, std::string, std::string>, StoredPackage> versions;  // never replaced
  std::map<SpaceRefKey, WorkspaceVersionRef> public_spaces;
  std::map<SpaceRefKey, WorkspaceVersionRef> always_on_spaces;
  std::map<SpaceRefKey, WorkspaceImportRecord> imports;
  std::map<std::string, WorkspaceVersionRef> default_imports;  // by organisation
  std::map<std::tuple<std::string, std::string, std::string>, WorkspaceAgentRecord> agents;  // (org, space, agent)
  // (organisation, space, owner, extension)
  std::map<std::tuple<std::string, std::string, std::string, std::string>, OpenWithRecord> open_with;
};

}  // namespace ruk::store::memory
