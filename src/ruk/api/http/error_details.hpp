// The `details` member of an error body: an optional JSON value held behind a pointer, so that
// the error type (included nearly everywhere) does not bring Boost.JSON with it. Immutable once
// set; copies share the value. Safe to copy between threads.
#pragma once

#include <memory>

#include <boost/json/fwd.hpp>

namespace ruk::api {

class ErrorDetails {
 public:
  ErrorDetails() = default;

  // Sets the details (an object, usually); include <boost/json/value.hpp> to build one.
  ErrorDetails& operator=(boost::json::value value);

  [[nodiscard]] bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // Only when has_value().
  [[nodiscard]] const boost::json::value& operator*() const { return *value_; }
  [[nodiscard]] const boost::json::value* operator->() const { return value_.get(); }
  void reset() { value_.reset(); }

  // Equal when both are empty or both hold equal JSON values.
  friend bool operator==(const ErrorDetails& a, const ErrorDetails& b);
  // Equal when set to an equal JSON value.
  friend bool operator==(const ErrorDetails& a, const boost::json::value& b);

 private:
  std::shared_ptr<const boost::json::value> value_;
};

}  // namespace ruk::api
