// A memory store holding one organisation with a space, and helpers that put folders and files
// (with listing rows, versions and stored text) into it, for the search and indexing tests.
#pragma once

#include <gtest/gtest.h>

#include "core/store/temp_dir.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/index/index_registry.hpp"

namespace ruk::search::testing {

inline constexpr std::string_view kOrg = "org-1";
inline constexpr std::string_view kSpace = "space-1";

class SearchFixture : public ::testing::Test {
 protected:
  SearchFixture()
      : stores_(store::memory::memory_bundle(store::memory::MemoryStore::create())),
        registry_(*index::open_index_registry(dir_.path() / "search")) {
    store::OrganisationRecord organisation;
    organisation.id = kOrg;
    organisation.slug = "org";
    organisation.name = "Org";
    EXPECT_TRUE(stores_.organisation_store->create_organisation(organisation, {}));
    add_space(std::string(kSpace), "Team");
  }

  void add_space(const std::string& id, const std::string& name) {
    store::WorkspaceRecord space;
    space.organisation_id = kOrg;
    space.id = id;
    space.name = name;
    EXPECT_TRUE(stores_.workspace_store->create_workspace(space, {}, {}));
  }

  void add_folder(const std::string& id, const std::string& parent, const std::string& name,
                  const std::string& space = std::string(kSpace)) {
    store::FolderRecord folder;
    folder.organisation_id = kOrg;
    folder.workspace_id = space;
    folder.id = id;
    folder.parent_id = parent;
    folder.name = name;
    folder.created_by = "u1";
    folder.created_at = folder.updated_at = Instant::from_unix_seconds(946'684'800);
    apply({store::file_change::PutFolder{folder}, store::file_change::PutEntry{row(space, parent, id, name, store::EntryKind::kFolder)}});
  }

  struct FileSpec {
    FileSpec(std::string file_id, std::string file_name) : id(std::move(file_id)), name(std::move(file_name)) {}
    FileSpec& in(std::string folder) { parent = std::move(folder); return *this; }
    FileSpec& type(std::string type) { content_type = std::move(type); return *this; }
    FileSpec& unserved() { served = false; return *this; }
    FileSpec& with_text(std::string stored) { text = std::move(stored); return *this; }
    FileSpec& in_trash() { trashed = true; return *this; }

    std::string id;
    std::string name;
    std::string parent = "root";
    std::string content_type = "text/plain";
    bool served = true;
    std::optional<std::string> text;  // stored search text of the served version
    bool trashed = false;
    std::string space = std::string(kSpace);
  };

  void add_file(const FileSpec& spec) {
    store::FileRecord file;
    file.organisation_id = kOrg;
    file.workspace_id = spec.space;
    file.id = spec.id;
    file.parent_id = spec.parent;
    file.name = spec.name;
    file.content_type = spec.content_type;
    file.status = spec.trashed ? store::FileStatus::kTrashed : store::FileStatus::kActive;
    file.created_by = "u1";
    file.created_at = file.updated_at = Instant::from_unix_seconds(946'684'800);
    std::vector<store::FileChange> changes = {store::file_change::PutFile{file},
                                              store::file_change::PutEntry{row(spec.space, spec.parent, spec.id, spec.name,
                                                                               store::EntryKind::kFile)}};
    if (spec.served) {
      store::FileVersionRecord version;
      version.organisation_id = kOrg;
      version.file_id = spec.id;
      version.version = 1;
      version.id = spec.id + "-v1";
      version.content_type = spec.content_type;
      changes.push_back(store::file_change::PutVersion{version});
      changes.push_back(store::file_change::ServeVersion{std::string(kOrg), spec.space, spec.id, version.id, 1});
    }
    apply(changes);
    if (spec.text) {
      EXPECT_TRUE(stores_.file_store->put_search_text(std::string(kOrg), spec.id, spec.id + "-v1", *spec.text));
    }
  }

  std::shared_ptr<index::OrgIndex> org_index() { return *registry_->organisation_index(kOrg); }

  store::testing::TempDir dir_;
  store::Stores stores_;
  std::shared_ptr<index::IndexRegistry> registry_;

 private:
  static store::EntryRow row(const std::string& space, const std::string& parent, const std::string& id,
                             const std::string& name, store::EntryKind kind) {
    store::EntryRow row;
    row.organisation_id = kOrg;
    row.workspace_id = space;
    row.parent_id = parent;
    row.kind = kind;
    row.name_key = name;
    row.id = id;
    row.name = name;
    return row;
  }
  void apply(const std::vector<store::FileChange>& changes) {
    ASSERT_TRUE(stores_.file_store->apply_file_change(changes, {}));
  }
};

}  // namespace ruk::search::testing
