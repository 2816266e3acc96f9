#include "ruk/local/provider_client.hpp"

namespace ruk::local {

Result<std::shared_ptr<agent::MessagesClient>, std::string> make_provider_client(std::string api_key,
                                                                                std::string base_url) {
  return agent::make_messages_client(std::move(api_key), std::move(base_url));
}

}  // namespace ruk::local
