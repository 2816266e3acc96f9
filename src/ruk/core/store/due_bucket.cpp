#include "ruk/core/store/due_bucket.hpp"

#include "ruk/base/tokens.hpp"

namespace ruk::store {

std::int32_t due_bucket(std::string_view text) { return static_cast<std::int32_t>(sha256(text)[1] & 0x0F); }

}  // namespace ruk::store
