// Errors as values: every fallible operation returns Result<T, E>, never throws across modules.
// RUK_TRY propagates the error of a Result out of the calling function.
#pragma once

#include <expected>
#include <utility>

namespace ruk {

template <class T, class E>
using Result = std::expected<T, E>;

// Shorthand for returning an error: `return ruk::fail(StoreError{...});`
template <class E>
[[nodiscard]] constexpr std::unexpected<std::decay_t<E>> fail(E&& error) {
  return std::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

}  // namespace ruk

// Evaluates a Result; on error returns it from the enclosing function, else yields the value.
// Uses a GCC statement expression; __extension__ keeps -Wpedantic quiet about it.
#define RUK_TRY(expr)                                             \
  __extension__({                                                 \
    auto&& ruk_try_result_ = (expr);                              \
    if (!ruk_try_result_.has_value())                             \
      return ::std::unexpected(std::move(ruk_try_result_).error()); \
    std::move(ruk_try_result_).value();                           \
  })

// As RUK_TRY for a Result<void, E>, or where the value is not wanted.
#define RUK_CHECK(expr)                                           \
  do {                                                            \
    auto&& ruk_check_result_ = (expr);                            \
    if (!ruk_check_result_.has_value())                           \
      return ::std::unexpected(std::move(ruk_check_result_).error()); \
  } while (false)
