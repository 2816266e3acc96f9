// The task-local contexts that events read when they are built: who acts (put
// in force by authentication layers and work done on behalf of a principal)
// and which flow run's work is running. Each thread sees only the scopes it
// runs inside; work moved to another thread carries them by explicit capture
// (`current_actor_context()` before, a scope around the work after).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ruk/base/runtime/task_local.hpp"

namespace ruk::events {

struct EventActorContext {
  std::string actor_user_id;
  std::optional<std::string> api_key_id;
  std::optional<std::string> app_instance_id;
  std::optional<std::string> share_link_id;
  friend bool operator==(const EventActorContext&, const EventActorContext&) = default;
};

struct ActorContextTag;
struct FlowRunContextTag;
struct ActingAppTag;
using ActorContextSlot = TaskLocal<EventActorContext, ActorContextTag>;
using FlowRunContextSlot = TaskLocal<std::string, FlowRunContextTag>;
// The app a request authenticated with an app token acts for (the app's id); none otherwise.
using ActingAppSlot = TaskLocal<std::string, ActingAppTag>;

// Puts an actor context in force until the scope ends; scopes nest, and the
// outer context (or none) is in force again afterwards, also on unwinding.
using ActorContextScope = ActorContextSlot::Scope;
using FlowRunContextScope = FlowRunContextSlot::Scope;
using ActingAppScope = ActingAppSlot::Scope;

inline std::optional<EventActorContext> current_actor_context() { return ActorContextSlot::current(); }
inline std::optional<std::string> current_flow_run_id() { return FlowRunContextSlot::current(); }
inline std::optional<std::string> current_acting_app() { return ActingAppSlot::current(); }

// Runs `work` with `context` in force and returns its result.
template <class Work>
decltype(auto) with_actor_context(EventActorContext context, Work&& work) {
  ActorContextScope scope(std::move(context));
  return std::forward<Work>(work)();
}

// Runs `work` with the flow run `run_id` in force and returns its result.
template <class Work>
decltype(auto) with_flow_run_context(std::string run_id, Work&& work) {
  FlowRunContextScope scope(std::move(run_id));
  return std::forward<Work>(work)();
}

// A copy of the context in force when there is one for `actor_id` and no API
// key is involved; authentication layers keep such a context (with its app
// instance or share link) rather than replacing it with a poorer one.
std::optional<EventActorContext> inherited_actor_context(std::string_view actor_id, bool api_key_involved);

}  // namespace ruk::events
