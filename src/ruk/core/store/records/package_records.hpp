// Versions of spaces that are shipped or offered for import, with their files, and what
// organisations and spaces made of them: imports, the default import, agent settings and open-with
// choices. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"

namespace ruk::store {

// A package's bundle index and manifest as the package reader read them.
struct PackageContents {
  std::string index_json;
  std::string manifest_toml;
  bool always_on = false;
  friend bool operator==(const PackageContents&, const PackageContents&) = default;
};

// One version of a shipped or public space.
struct PackageRecord {
  std::string organisation_id;  // the publisher; "ruk-platform" for the spaces the application ships
  std::string workspace_id;
  std::string version_id;
  std::string source;  // "seed" for the shipped spaces
  PackageContents contents;
  std::optional<std::string> author;
  Instant published_at;
  friend bool operator==(const PackageRecord&, const PackageRecord&) = default;
};

struct PackageFile {
  std::string path;
  std::string sha256;   // lower-case hex of the content
  std::string content;  // the bytes
  std::uint64_t size = 0;
  friend bool operator==(const PackageFile&, const PackageFile&) = default;
};

// A reference to one version of a space.
struct WorkspaceVersionRef {
  std::string organisation_id;
  std::string workspace_id;
  std::string version_id;
  Instant at;
  friend bool operator==(const WorkspaceVersionRef&, const WorkspaceVersionRef&) = default;
};

// A space an organisation made by importing a public space.
struct WorkspaceImportRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string source_organisation_id;
  std::string source_workspace_id;
  std::string source_version_id;
  std::string imported_by;
  Instant imported_at;
  bool default_chosen = false;  // set once the import was chosen as the default
  friend bool operator==(const WorkspaceImportRecord&, const WorkspaceImportRecord&) = default;
};

struct WorkspaceAgentRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string agent_id;
  std::string settings_json = "{}";
  friend bool operator==(const WorkspaceAgentRecord&, const WorkspaceAgentRecord&) = default;
};

// Which app opens files of an extension in a space, for a person or ("workspace") by default.
struct OpenWithRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string owner;
  std::string extension;
  std::string app_id;
  std::string app_workspace_id;  // the space that declares the app
  Instant chosen_at;
  friend bool operator==(const OpenWithRecord&, const OpenWithRecord&) = default;
};

struct SpaceAgents {
  std::vector<WorkspaceAgentRecord> agents;
  std::vector<std::string> withheld;  // agent ids kept from the space
  friend bool operator==(const SpaceAgents&, const SpaceAgents&) = default;
};

}  // namespace ruk::store
