#include "ruk/core/keys/app_token.hpp"

#include <boost/json.hpp>

#include "ruk/base/json.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::keys {
namespace {

namespace bj = boost::json;

// Reads one field either from an object (by name; absent when missing) or from an array (by
// position; absent past its end). Unknown object keys are ignored.
class Fields {
 public:
  Fields(const bj::value& v, std::size_t field_count) {
    if (const bj::object* o = v.if_object()) {
      object_ = o;
    } else if (const bj::array* a = v.if_array()) {
      if (a->size() <= field_count) array_ = a;
    }
  }
  [[nodiscard]] bool ok() const { return object_ != nullptr || array_ != nullptr; }
  [[nodiscard]] bool is_array() const { return array_ != nullptr; }
  [[nodiscard]] const bj::value* get(std::size_t index, std::string_view name) const {
    if (object_ != nullptr) return object_->if_contains(name);
    if (index < array_->size()) return &(*array_)[index];
    return nullptr;
  }

 private:
  const bj::object* object_ = nullptr;
  const bj::array* array_ = nullptr;
};

std::optional<std::string> as_string(const bj::value* v) {
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

std::optional<AppAccess> as_access(const bj::value* v) {
  auto s = as_string(v);
  if (!s) return std::nullopt;
  if (*s == "read") return AppAccess::read;
  if (*s == "write") return AppAccess::write;
  return std::nullopt;
}

std::optional<AppCollection> parse_collection(const bj::value& v) {
  Fields f(v, 2);
  if (!f.ok()) return std::nullopt;
  AppCollection c;
  auto name = as_string(f.get(0, "name"));
  if (!name) return std::nullopt;
  c.name = std::move(*name);
  if (const bj::value* access = f.get(1, "access")) {
    auto a = as_access(access);
    if (!a) return std::nullopt;
    c.access = *a;
  }
  return c;
}

std::optional<AppTokenOwner> parse_owner(const bj::value& v) {
  const bj::object* o = v.if_object();
  if (o == nullptr) return std::nullopt;
  auto type = as_string(o->if_contains("type"));
  if (!type) return std::nullopt;
  AppTokenOwner owner;
  if (*type == "workspace") {
    owner.kind = AppTokenOwner::Kind::workspace;
    return owner;
  }
  if (*type != "session") return std::nullopt;
  owner.kind = AppTokenOwner::Kind::session;
  auto session = as_string(o->if_contains("session_id"));
  auto conversation = as_string(o->if_contains("conversation_id"));
  if (!session || !conversation) return std::nullopt;
  owner.session_id = std::move(*session);
  owner.conversation_id = std::move(*conversation);
  return owner;
}

std::optional<AppTokenClaims> parse_claims(const bj::value& v) {
  Fields f(v, 10);
  if (!f.ok()) return std::nullopt;
  AppTokenClaims c;
  std::string* texts[] = {&c.organisation_id, &c.workspace_id, &c.app_id, &c.instance_id};
  const std::string_view text_names[] = {"organisation_id", "workspace_id", "app_id", "instance_id"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto s = as_string(f.get(i, text_names[i]));
    if (!s) return std::nullopt;
    *texts[i] = std::move(*s);
  }
  const bj::value* owner = f.get(4, "owner");
  if (owner == nullptr) return std::nullopt;
  auto parsed_owner = parse_owner(*owner);
  if (!parsed_owner) return std::nullopt;
  c.owner = std::move(*parsed_owner);

  auto type = as_string(f.get(5, "principal_type"));
  if (!type) return std::nullopt;
  if (*type == "user") {
    c.principal_type = AppPrincipalType::user;
  } else if (*type == "service_identity") {
    c.principal_type = AppPrincipalType::service_identity;
  } else {
    return std::nullopt;
  }
  auto principal = as_string(f.get(6, "principal_id"));
  if (!principal) return std::nullopt;
  c.principal_id = std::move(*principal);

  // Optional in the object form; its place must be filled in the array form.
  const bj::value* key = f.get(7, "api_key_id");
  if (key == nullptr && f.is_array()) return std::nullopt;
  if (key != nullptr && !key->is_null()) {
    auto s = as_string(key);
    if (!s) return std::nullopt;
    c.api_key_id = std::move(*s);
  }
  auto access = as_access(f.get(8, "access"));
  if (!access) return std::nullopt;
  c.access = *access;

  if (const bj::value* collections = f.get(9, "collections")) {
    const bj::array* list = collections->if_array();
    if (list == nullptr) return std::nullopt;
    for (const bj::value& item : *list) {
      auto collection = parse_collection(item);
      if (!collection) return std::nullopt;
      c.collections.push_back(std::move(*collection));
    }
  }
  return c;
}

}  // namespace

std::optional<SealedAppToken> parse_sealed_app_token(std::string_view json_text) {
  auto doc = ruk::json::parse(json_text);
  if (!doc) return std::nullopt;
  Fields f(*doc, 2);
  if (!f.ok()) return std::nullopt;
  const bj::value* claims = f.get(0, "claims");
  const bj::value* expires = f.get(1, "expires_at");
  if (claims == nullptr || expires == nullptr) return std::nullopt;
  SealedAppToken token;
  auto parsed = parse_claims(*claims);
  if (!parsed) return std::nullopt;
  token.claims = std::move(*parsed);
  if (expires->is_int64()) {
    token.expires_at = expires->get_int64();
  } else if (expires->is_uint64() &&
             expires->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
    token.expires_at = static_cast<std::int64_t>(expires->get_uint64());
  } else {
    return std::nullopt;
  }
  return token;
}

std::optional<SealedAppToken> open_app_token(const vault::AesGcmKey& system_cipher,
                                             std::string_view bearer, Instant now) {
  if (!bearer.starts_with(kAppTokenPrefix)) return std::nullopt;
  bearer.remove_prefix(kAppTokenPrefix.size());
  auto plaintext = vault::open_sealed_value(system_cipher, bearer, kAppTokenAssociatedData);
  if (!plaintext) return std::nullopt;
  auto token = parse_sealed_app_token(*plaintext);
  if (!token || token->expires_at <= now.unix_seconds()) return std::nullopt;
  return token;
}

}  // namespace ruk::keys
