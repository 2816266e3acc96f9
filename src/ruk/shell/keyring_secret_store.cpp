#include "ruk/shell/keyring_secret_store.hpp"

#include <libsecret/secret.h>

#include <string.h>

#include <string>

#include "ruk/base/unicode_text.hpp"

#if defined(__SANITIZE_THREAD__)
// libsecret talks to D-Bus from glib's own worker threads, which hand data over through glib's
// futex code; glib is not built for ThreadSanitizer, so it cannot see that hand-over.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so.0\nrace:libglib-2.0.so.0\nrace:libgio-2.0.so.0\n";
}
#endif

namespace ruk::shell {

namespace {

// Items are found by the two attributes, as a keychain finds a generic password.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "app.quenor.ruk.Secret",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// Takes a GError over and answers its message.
std::string error_text(GError* error, std::string_view otherwise) {
  std::string text = error && error->message ? error->message : std::string(otherwise);
  if (error) g_error_free(error);
  return text;
}

}  // namespace

Result<std::optional<std::string>, std::string> KeyringSecretStore::get_secret(std::string_view account) {
  const std::string service(kSecretService), name(account);
  GError* error = nullptr;
  gchar* password = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                                                name.c_str(), nullptr);
  if (error) return fail(error_text(error, "the keyring could not be read"));
  if (!password) return std::optional<std::string>();
  std::string value(password);
  secret_password_free(password);
  if (!is_valid_utf8(value)) return fail(std::string("the keyring item is not valid UTF-8 text"));
  return std::optional<std::string>(std::move(value));
}

Result<void, std::string> KeyringSecretStore::set_secret(std::string_view account, std::string_view value) {
  const std::string service(kSecretService), name(account), label = "Ruk: " + name;
  std::string secret(value);
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                     nullptr, &error, "service", service.c_str(), "account",
                                                     name.c_str(), nullptr);
  explicit_bzero(secret.data(), secret.size());
  if (!stored || error) return fail(error_text(error, "the keyring refused the item"));
  return {};
}

Result<void, std::string> KeyringSecretStore::delete_secret(std::string_view account) {
  const std::string service(kSecretService), name(account);
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account", name.c_str(), nullptr);
  if (error) return fail(error_text(error, "the keyring could not delete the item"));
  return {};
}

}  // namespace ruk::shell
