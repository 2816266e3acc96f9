// The model client the Local organisation runs its turns with, built from the provider settings
// and the stored key: the agent's Messages API client with the key, the base URL without trailing
// slashes and its HTTP settings (connect within 10 s, no single read waiting over 300 s, redirects
// not followed). Immutable; shared by every running turn.
#pragma once

#include <memory>
#include <string>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/messages_client.hpp"

namespace ruk::local {

// The client, or why its HTTP client could not be set up.
[[nodiscard]] Result<std::shared_ptr<agent::MessagesClient>, std::string> make_provider_client(std::string api_key,
                                                                                             std::string base_url);

}  // namespace ruk::local
