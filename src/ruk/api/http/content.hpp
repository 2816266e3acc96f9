// What the operations that serve file contents and open share links share: range headers, the
// download disposition, and the views of a shared item. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/base/time.hpp"

namespace ruk::api {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// Accept-Ranges first, then Content-Length (and Content-Range for a satisfied range).
[[nodiscard]] std::vector<std::pair<std::string, std::string>> content_range_headers(std::uint64_t total_size,
                                                                                     const std::optional<ByteRange>& range);

enum class Disposition { kAttachment, kInline };

struct ShareDownloadQuery {
  std::optional<Disposition> disposition;
  std::optional<std::string> file_id;
};
[[nodiscard]] Result<ShareDownloadQuery, ApiError> read_share_download_query(Request& request);

struct SharedFile {
  std::string id;
  std::string name;
  std::uint64_t size_bytes = 0;
  std::optional<std::string> content_type;
  std::int32_t version = 0;
  Instant updated_at;
  bool available = false;
  std::string scan_status;  // "scanning", "clean", "infected" or "failed"
};

struct SharedApp {
  std::string app_id;
  std::string name;
  std::string role;  // "editor" or "viewer"
};

struct SharedItem {
  std::string kind;      // "folder", "file" or "app"
  std::string audience;  // "anyone" or "organisation"
  std::string access;    // "download" or "view"
  std::optional<Instant> expires_at;
  bool locked = false;
  std::string organisation_name;
  std::optional<std::string> name;
  std::optional<SharedFile> file;
  std::optional<boost::json::value> folder;  // the files API's folder view
  std::optional<SharedApp> app;
  std::optional<std::string> grant;  // only in the answer to unlocking
};

[[nodiscard]] boost::json::value shared_item_json(const SharedItem& item);
[[nodiscard]] Response shared_item_response(const SharedItem& item);

// The error response of a content operation: the error plus its extra headers.
[[nodiscard]] Response content_error_response(const ApiError& error);

}  // namespace ruk::api
