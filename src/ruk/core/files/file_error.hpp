// The one error of the file operations: a refusal the caller is told (status, code, message and
// the optional field, reason and details of the answer), or a store failure that the API layer
// maps in its one place. A value type; safe to copy between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::files {

// The entry as it stands now, shown under details.current of a failed precondition (views.hpp).
struct CurrentEntry;

struct FileError {
  std::uint16_t status = 500;
  std::string code;
  std::string message;
  std::optional<std::string> field;
  std::optional<std::string> reason;
  std::optional<boost::json::object> details;
  // Set: the answer is the store error's mapping (409 "conflict", 503 "unavailable", 500).
  std::optional<store::StoreError> store;
  // Set: the API layer writes this view under details.current.
  std::shared_ptr<const CurrentEntry> current;

  [[nodiscard]] static FileError refusal(std::uint16_t status, std::string code, std::string message);
  // 404 "not_found": the noun followed by " not found".
  [[nodiscard]] static FileError not_found(std::string_view noun);
  [[nodiscard]] static FileError from_store(store::StoreError error);
  // 500 "internal" "an internal error occurred"; the cause goes to the log only.
  [[nodiscard]] static FileError internal(std::string_view cause);
  // 422 "validation_failed" with a field and a reason.
  [[nodiscard]] static FileError validation(std::string field, std::string reason, std::string message);
  // 503 "storage_unavailable": the blob store failed; its own text goes to the log only.
  [[nodiscard]] static FileError storage_unavailable(std::string_view cause);

  [[nodiscard]] FileError with_details(boost::json::object d) && {
    details = std::move(d);
    return std::move(*this);
  }
  [[nodiscard]] bool is_not_found() const { return !store && status == 404; }
  // The message the caller would read (a store error's own message).
  [[nodiscard]] std::string text() const;

  friend bool operator==(const FileError&, const FileError&) = default;
};

template <class T>
using FileResult = Result<T, FileError>;

// A store result with its error turned into a FileError.
template <class T>
[[nodiscard]] FileResult<T> from_store(store::StoreResult<T> result) {
  if (!result) return fail(FileError::from_store(std::move(result.error())));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace ruk::files
