// The fixed conversation of `ruk-fake-provider`: a message whose last turn holds no tool result
// gets a short text and a call of list_files; a message answering a tool call gets a text that
// quotes the tool's result. Lets the assistant be tried offline, tool round trip included.
// A pure function; safe from any thread.
#pragma once

#include "fake_provider.hpp"

namespace ruk::fake_provider {

[[nodiscard]] Reply fixed_script_reply(const RecordedRequest& request);

}  // namespace ruk::fake_provider
