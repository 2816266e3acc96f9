#include "ruk/core/identity/sealing.hpp"

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::identity {

Result<std::string, AuthError> seal_string(const IdentityContext& ctx, std::string_view associated_data,
                                           std::string_view text) {
  auto sealed = vault::seal_secret(*ctx.sealing_key, text, associated_data);
  if (!sealed) return fail(InternalFault{"sealing a sign-in secret failed"});
  return std::move(*sealed);
}

Result<std::optional<std::string>, AuthError> seal_optional_string(const IdentityContext& ctx,
                                                                   std::string_view associated_data,
                                                                   const std::optional<std::string>& text) {
  if (!text) return std::optional<std::string>{};
  auto sealed = RUK_TRY(seal_string(ctx, associated_data, *text));
  return std::optional<std::string>(std::move(sealed));
}

std::optional<std::string> open_sealed_string(const IdentityContext& ctx, std::string_view associated_data,
                                              const std::optional<std::string>& sealed) {
  if (!sealed) return std::nullopt;
  auto opened = vault::open_sealed_value(*ctx.sealing_key, *sealed, associated_data);
  if (!opened || !is_valid_utf8(*opened)) return std::nullopt;
  return std::move(*opened);
}

}  // namespace ruk::identity
