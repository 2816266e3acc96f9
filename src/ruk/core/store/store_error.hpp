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

class StoreError {
 public:
  // "organisation slug", "user email", "user changed", "last owner", "conversation message", ...
  [[nodiscard]] static StoreError conflict(std::string text) {
    return StoreError(StoreErrorKind::kConflict, std::move(text), false);
  }
  [[nodiscard]] static StoreError backend(std::string cause) {
    return StoreError(StoreErrorKind::kBackend, std::move(cause), false);
  }
  // A failure worth retrying shortly: the database stayed busy past its time-out, or a memory-store
  // switch simulates an unavailable store. The API answers it with 503 "unavailable".
  [[nodiscard]] static StoreError transient(std::string cause) {
    return StoreError(StoreErrorKind::kBackend, std::move(cause), true);
  }

  [[nodiscard]] StoreErrorKind kind() const { return kind_; }
  [[nodiscard]] bool is_conflict() const { return kind_ == StoreErrorKind::kConflict; }
  [[nodiscard]] bool is_transient() const { return transient_; }
  // The conflict's fixed text, or the cause's message.
  [[nodiscard]] const std::string& text() const { return text_; }
  // A conflict reads as its text followed by " already exists"; a backend error as its cause.
  [[nodiscard]] std::string message() const {
    return kind_ == StoreErrorKind::kConflict ? text_ + " already exists" : text_;
  }

  friend bool operator==(const StoreError&, const StoreError&) = default;

 private:
  StoreError(StoreErrorKind kind, std::string text, bool transient)
      : kind_(kind), text_(std::move(text)), transient_(transient) {}

  StoreErrorKind kind_;
  std::string text_;
  bool transient_;
};

template <class T>
using StoreResult = Result<T, StoreError>;

}  // namespace ruk::store
