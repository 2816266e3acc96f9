#include "ruk/core/files/file_error.hpp"

#include <fmt/format.h>

#include "ruk/base/log.hpp"

namespace ruk::files {

FileError FileError::refusal(std::uint16_t status, std::string code, std::string message) {
  FileError e;
  e.status = status;
  e.code = std::move(code);
  e.message = std::move(message);
  return e;
}

FileError FileError::not_found(std::string_view noun) {
  return refusal(404, "not_found", fmt::format("{} not found", noun));
}

FileError FileError::from_store(store::StoreError error) {
  FileError e;
  e.store = std::move(error);
  return e;
}

FileError FileError::internal(std::string_view cause) {
  if (!cause.empty()) spdlog::error("internal error: {}", cause);
  return refusal(500, "internal", "an internal error occurred");
}

FileError FileError::validation(std::string field, std::string reason, std::string message) {
  FileError e = refusal(422, "validation_failed", std::move(message));
  e.field = std::move(field);
  e.reason = std::move(reason);
  return e;
}

FileError FileError::storage_unavailable(std::string_view cause) {
  if (!cause.empty()) spdlog::warn("file storage unavailable: {}", cause);
  return refusal(503, "storage_unavailable", "file storage is temporarily unavailable, try again shortly");
}

std::string FileError::text() const {
  return store ? store->message() : message;
}

}  // namespace ruk::files
