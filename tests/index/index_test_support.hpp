// Documents for index tests: a file document readable by one space, with the fields a test names.
#pragma once

#include <string>

#include "ruk/index/search_document.hpp"

namespace ruk::index::testing {

inline SearchDocument file_document(std::string id, std::string title, std::string body = {},
                                    std::string space = "s1") {
  SearchDocument doc;
  doc.id = "file:" + id;
  doc.kind = DocKind::kFile;
  doc.workspace_id = space;
  doc.readers = {Reader{ReaderKind::kWorkspace, space}};
  doc.title = std::move(title);
  doc.body = std::move(body);
  doc.entry_id = id;
  doc.updated_at = 1'000;
  return doc;
}

}  // namespace ruk::index::testing
