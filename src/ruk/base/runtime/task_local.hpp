// A task-local value: set for the current thread by an RAII guard, read by code running under it,
// and carried to another thread only by explicit capture. Each TaskLocal<T> is keyed by its Tag, so
// that two slots of the same value type never mix.
//
//   auto ctx = ActorSlot::current();                       // capture before moving work
//   pool.spawn([ctx] { ActorSlot::Scope s(ctx); ... });    // re-enter on the other thread
#pragma once

#include <optional>
#include <utility>

namespace ruk {

template <class T, class Tag = T>
class TaskLocal {
 public:
  // Puts a value in force for this thread until the scope ends; scopes nest and restore.
  class Scope {
   public:
    explicit Scope(std::optional<T> value) : previous_(std::exchange(slot(), std::move(value))) {}
    ~Scope() { slot() = std::move(previous_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::optional<T> previous_;
  };

  // A copy of the value in force on this thread, if any (what work moved elsewhere should carry).
  [[nodiscard]] static std::optional<T> current() { return slot(); }
  // The value in force, borrowed; valid until the innermost scope ends.
  [[nodiscard]] static const T* get() { return slot() ? &*slot() : nullptr; }

 private:
  static std::optional<T>& slot() {
    thread_local std::optional<T> value;
    return value;
  }
};

}  // namespace ruk
