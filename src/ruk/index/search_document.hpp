// One document handed to the index: who may read it, its texts and its facts. Its `id` alone
// identifies it: writing a document whose id is indexed already replaces that one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/index/vocabulary.hpp"

namespace ruk::index {

struct SearchDocument {
  std::string id;  // "file:", "content:", "folder:", "conversation:" or "message:" and the source's id
  DocKind kind = DocKind::kFile;
  std::string workspace_id;
  // Nobody reads a document without readers: it can never be found.
  std::vector<Reader> readers;
  std::string title;
  std::string path;
  std::string body;
  std::optional<std::string> entry_id;
  std::optional<std::string> conversation_id;
  std::optional<std::string> channel_id;
  std::optional<std::string> message_id;
  std::optional<std::string> author;
  std::int64_t created_at = 0;  // whole seconds since 1970-01-01 UTC
  std::int64_t updated_at = 0;
  std::uint64_t revision = 0;
  std::optional<std::int64_t> edited_at;
  bool trashed = false;
  // The language of the stemmed fields when the text's own cannot be told.
  Lang lang = Lang::kEn;

  friend bool operator==(const SearchDocument&, const SearchDocument&) = default;
};

}  // namespace ruk::index
