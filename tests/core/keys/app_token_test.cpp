#include "ruk/core/keys/app_token.hpp"

#include <gtest/gtest.h>

#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::keys {
namespace {

const vault::AesGcmKey& cipher() {
  static const vault::AesGcmKey key = *vault::AesGcmKey::from_bytes(std::string(32, 's'));
  return key;
}

// Stands in for the outside issuer: the same format under the same system cipher.
std::string issue(std::string_view json, std::string_view aad = kAppTokenAssociatedData) {
  return std::string(kAppTokenPrefix) + *vault::seal_secret(cipher(), json, aad);
}

const Instant kNow = Instant::from_unix_seconds(1'700'000'000);

constexpr const char* kClaimsObject =
    R"({"organisation_id":"o","workspace_id":"w","app_id":"a","instance_id":"i",)"
    R"("owner":{"type":"session","session_id":"s","conversation_id":"c"},)"
    R"("principal_type":"service_identity","principal_id":"p","api_key_id":"k","access":"write",)"
    R"("collections":[{"name":"tasks","access":"write"},{"name":"notes"}]})";

std::string object_token(std::string_view claims, std::int64_t expires_at) {
  return R"({"claims":)" + std::string(claims) + R"(,"expires_at":)" + std::to_string(expires_at) + "}";
}

TEST(AppToken, OpensTheObjectForm) {
  auto token = open_app_token(cipher(), issue(object_token(kClaimsObject, 1'700'000'001)), kNow);
  ASSERT_TRUE(token.has_value());
  const AppTokenClaims& c = token->claims;
  EXPECT_EQ(c.organisation_id, "o");
  EXPECT_EQ(c.workspace_id, "w");
  EXPECT_EQ(c.owner.kind, AppTokenOwner::Kind::session);
  EXPECT_EQ(c.owner.conversation_id, "c");
  EXPECT_EQ(c.principal_type, AppPrincipalType::service_identity);
  EXPECT_EQ(c.api_key_id, "k");
  EXPECT_EQ(c.access, AppAccess::write);
  EXPECT_EQ(c.collections, (std::vector<AppCollection>{{"tasks", AppAccess::write}, {"notes", AppAccess::read}}));
}

TEST(AppToken, ArrayFormOpensLikeTheObjectForm) {
  const std::string owner = R"({"type":"session","session_id":"s","conversation_id":"c"})";
  const std::string claims = R"(["o","w","a","i",)" + owner +
                             R"(,"service_identity","p","k","write",[["tasks","write"],["notes"]]])";
  auto from_array = open_app_token(cipher(), issue("[" + claims + ",1700000001]"), kNow);
  auto from_object = open_app_token(cipher(), issue(object_token(kClaimsObject, 1'700'000'001)), kNow);
  ASSERT_TRUE(from_array.has_value());
  EXPECT_EQ(from_array->claims, from_object->claims);
}

TEST(AppToken, OptionalFields) {
  const std::string owner = R"({"type":"workspace"})";
  const std::string nine = R"(["o","w","a","i",)" + owner + R"(,"user","p",null,"read"])";
  auto t = parse_sealed_app_token("[" + nine + ",5]");
  ASSERT_TRUE(t.has_value());
  EXPECT_FALSE(t->claims.api_key_id.has_value());
  EXPECT_TRUE(t->claims.collections.empty());

  const std::string minimal_object =
      R"({"organisation_id":"o","workspace_id":"w","app_id":"a","instance_id":"i",)"
      R"("owner":{"type":"workspace"},"principal_type":"user","principal_id":"p","access":"read","extra":1})";
  auto o = parse_sealed_app_token(object_token(minimal_object, 5));
  ASSERT_TRUE(o.has_value());
  EXPECT_FALSE(o->claims.api_key_id.has_value());
  EXPECT_TRUE(o->claims.collections.empty());
}

TEST(AppToken, Refusals) {
  const std::string owner = R"({"type":"workspace"})";
  const std::string seven = R"(["o","w","a","i",)" + owner + R"(,"user","p"])";
  const std::string eleven = R"(["o","w","a","i",)" + owner + R"(,"user","p",null,"read",[],1])";
  std::string bad_type = kClaimsObject;
  bad_type.replace(bad_type.find("service_identity"), 16, "robot");
  std::string no_conversation = kClaimsObject;
  no_conversation.replace(no_conversation.find(R"(,"conversation_id":"c")"), 22, "");

  const std::string documents[] = {
      "[" + seven + ",5]",
      "[" + eleven + ",5]",
      object_token(bad_type, 5),
      object_token(no_conversation, 5),
      R"({"claims":)" + std::string(kClaimsObject) + R"(,"expires_at":1,"expires_at":2})",
      object_token(kClaimsObject, 5) + " x",
      R"({"claims":)" + std::string(kClaimsObject) + R"(,"expires_at":"5"})",
      R"({"claims":)" + std::string(kClaimsObject) + "}",
      "[" + std::string(kClaimsObject) + ",5,6]",
  };
  for (const std::string& doc : documents) {
    EXPECT_FALSE(parse_sealed_app_token(doc).has_value()) << doc;
  }
}

TEST(AppToken, ExpiryAndSealing) {
  const std::string at_now = object_token(kClaimsObject, 1'700'000'000);
  const std::string later = object_token(kClaimsObject, 1'700'000'001);
  EXPECT_FALSE(open_app_token(cipher(), issue(at_now), kNow).has_value());
  EXPECT_TRUE(open_app_token(cipher(), issue(later), kNow).has_value());
  EXPECT_FALSE(open_app_token(cipher(), issue(later, "ruk.data-key.v1|o"), kNow).has_value());
  EXPECT_FALSE(open_app_token(cipher(), "ruk_at_", kNow).has_value());
  EXPECT_FALSE(open_app_token(cipher(), "ruk_at_garbage", kNow).has_value());
  EXPECT_FALSE(open_app_token(cipher(), issue(later).substr(1), kNow).has_value());
}

}  // namespace
}  // namespace ruk::keys
