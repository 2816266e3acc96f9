// The error every store operation answers besides its result, for both store implementations.
// A value type; safe to copy between threads.
#pragma once

#include <string>
#include <utility>

#include "ruk/base/result.hpp"

namespace ruk::store {

enum class StoreErrorKind {
  kConflict,  // a claim on a unique key was lost, or a compared record changed; carries a fixed text
  kBackend,   // any other failure; carries the cause's message unchanged
};

// What kind of conflict a kConflict error is, so that callers react to it without reading its text.
enum class StoreConflict {
  kTaken,        // a unique key ("organisation slug", "user email", ...) is held by another record
  kUserChanged,  // the person changed since it was read (an optimistic update lost its race)
  kLastOwner,    // the change would leave the organisation without an active owner
  kFileChanged,  // the file record changed since it was read (a conditional write lost its race)
};

class StoreError {
 public:
  // A unique key held by another record: "organisation slug", "user email", "conversation message", ...
  [[nodiscard]] static StoreError conflict(std::string text) {
    return StoreError(StoreErrorKind::kConflict, StoreConflict::kTaken, std::move(text), false);
  }
  [[nodiscard]] static StoreError user_changed() {
    return StoreError(StoreErrorKind::kConflict, StoreConflict::kUserChanged, "user changed", false);
  }
  [[nodiscard]] static StoreError last_owner() {
    return StoreError(StoreErrorKind::kConflict, StoreConflict::kLastOwner, "last owner", false);
  }
  [[nodiscard]] static StoreError file_changed() {
    return StoreError(StoreErrorKind::kConflict, StoreConflict::kFileChanged, "file changed", false);
  }
  [[nodiscard]] static StoreError backend(std::string cause) {
    return StoreError(StoreErrorKind::kBackend, StoreConflict::kTaken, std::move(cause), false);
  }
  // A failure worth retrying shortly: the database stayed busy past its time-out, or a memory-store
  // switch simulates an unavailable store. The API answers it with 503 "unavailable".
  [[nodiscard]] static StoreError transient(std::string cause) {
    return StoreError(StoreErrorKind::kBackend, StoreConflict::kTaken, std::move(cause), true);
  }

  [[nodiscard]] StoreErrorKind kind() const { return kind_; }
  [[nodiscard]] bool is_conflict() const { return kind_ == StoreErrorKind::kConflict; }
  [[nodiscard]] bool is_conflict(StoreConflict conflict) const { return is_conflict() && conflict_ == conflict; }
  [[nodiscard]] bool is_transient() const { return transient_; }
  // The conflict's fixed text, or the cause's message.
  [[nodiscard]] const std::string& text() const { return text_; }
  // A conflict reads as its text followed by " already exists"; a backend error as its cause.
  [[nodiscard]] std::string message() const {
    return kind_ == StoreErrorKind::kConflict ? text_ + " already exists" : text_;
  }

  friend bool operator==(const StoreError&, const StoreError&) = default;

 private:
  StoreError(StoreErrorKind kind, StoreConflict conflict, std::string text, bool transient)
      : kind_(kind), conflict_(conflict), text_(std::move(text)), transient_(transient) {}

  StoreErrorKind kind_;
  StoreConflict conflict_;
  std::string text_;
  bool transient_;
};

template <class T>
using StoreResult = Result<T, StoreError>;

}  // namespace ruk::store
