// The issuer client: token signatures for every accepted algorithm, the refused ones, the two
// caches and their lifetimes, discovery checks, authorisation URLs and token endpoint answers.
#include "ruk/core/identity/oidc_client.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "fake_issuer.hpp"
#include "ruk/base/json.hpp"
#include "ruk/base/manual_clock.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/identity/curl_http_fetcher.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "test_signer.hpp"

namespace ruk::identity {
namespace {

using testing::FakeIssuer;
using testing::FakeReply;
using testing::TestSigner;
using namespace std::chrono_literals;

const std::vector<std::string> kAudiences = {"api://ruk"};

class OidcClientTest : public ::testing::Test {
 protected:
  OidcClientTest() {
    issuer_.set_keys({rs256().jwk()});
    client_ = make_client(issuer_.issuer());
  }

  std::shared_ptr<OidcClient> make_client(std::string issuer, std::optional<std::string> secret = std::nullopt) {
    OidcClientConfig config{.issuer = std::move(issuer),
                            .client_id = "ruk-web",
                            .redirect_uri = "https://ruk.example/api/v1/auth/callback",
                            .api_audiences = kAudiences,
                            .client_secret = std::move(secret),
                            .internal_issuer = std::nullopt};
    return std::make_shared<OidcClient>(config, std::make_shared<CurlHttpFetcher>(), wall_, mono_);
  }

  static const TestSigner& rs256() {
    static const TestSigner signer("RS256", "k1");
    return signer;
  }

  boost::json::object claims(std::int64_t exp_offset = 300) const {
    return boost::json::object{{"iss", issuer_.issuer()},
                               {"sub", "user-1"},
                               {"aud", "api://ruk"},
                               {"exp", wall_->now().unix_seconds() + exp_offset},
                               {"nonce", "n-1"}};
  }

  Result<boost::json::object, OidcError> verify(const std::string& token) {
    return client_->verify_token(token, kAudiences);
  }

  std::shared_ptr<ManualClock> wall_ = std::make_shared<ManualClock>();
  std::shared_ptr<ManualClock> mono_ = std::make_shared<ManualClock>(Instant::from_unix_seconds(5'000));
  FakeIssuer issuer_;
  std::shared_ptr<OidcClient> client_;
};

// Guards against an algorithm that the client accepts but cannot verify (EC signatures are raw R||S).
TEST_F(OidcClientTest, VerifiesEveryAcceptedAlgorithm) {
  std::vector<std::unique_ptr<TestSigner>> signers;
  std::vector<boost::json::object> jwks;
  for (const char* alg : {"RS256", "RS384", "RS512", "PS256", "ES256", "ES384", "EdDSA"}) {
    signers.push_back(std::make_unique<TestSigner>(alg, std::string("kid-") + alg));
    jwks.push_back(signers.back()->jwk());
  }
  issuer_.set_keys(jwks);
  for (const auto& signer : signers) {
    auto result = verify(signer->sign(claims()));
    ASSERT_TRUE(result.has_value()) << signer->alg() << ": " << result.error().message;
    EXPECT_EQ(result->at("sub").as_string(), "user-1");
  }
  EXPECT_EQ(issuer_.hits("/jwks"), 1);
}

// Guards against algorithm confusion: a key must be of the type its header's algorithm names.
TEST_F(OidcClientTest, RefusesAKeyOfAnotherType) {
  TestSigner es("ES256", "ec");
  TestSigner ps("PS256", "rsa");
  // An RS256 header naming the EC key, and an ES256 header naming the RSA key.
  auto jwk_ec = es.jwk();
  auto jwk_rsa = ps.jwk();
  issuer_.set_keys({jwk_ec, jwk_rsa});
  auto rs_on_ec = ps.sign_with_header({{"alg", "RS256"}, {"kid", "ec"}}, claims());
  auto es_on_rsa = es.sign_with_header({{"alg", "ES256"}, {"kid", "rsa"}}, claims());
  for (const auto& token : {rs_on_ec, es_on_rsa}) {
    auto result = verify(token);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message.starts_with("invalid JWT: ")) << result.error().message;
  }
  // A P-384 key cannot serve ES256 either.
  TestSigner es384("ES384", "p384");
  issuer_.set_keys({es384.jwk()});
  mono_->advance(3600s);
  auto wrong_curve = es384.sign_with_header({{"alg", "ES256"}, {"kid", "p384"}}, claims());
  ASSERT_FALSE(verify(wrong_curve).has_value());
}

// Guards against HMAC and "none" tokens, which a public key set could be abused to "verify".
TEST_F(OidcClientTest, RefusesAlgorithmsOutsideTheSevenBeforeAnyFetch) {
  for (const char* alg : {"HS256", "HS384", "HS512", "PS384", "PS512", "none"}) {
    std::string header = base64url_encode(json::write(boost::json::object{{"alg", alg}, {"kid", "k1"}}));
    std::string token = header + "." + base64url_encode(json::write(claims())) + ".c2ln";
    auto result = verify(token);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, std::string("JWT algorithm ") + alg + " is not allowed");
  }
  EXPECT_EQ(issuer_.hits("/jwks"), 0);
  EXPECT_EQ(issuer_.hits("/.well-known/openid-configuration"), 0);
}

TEST_F(OidcClientTest, MalformedTokens) {
  for (const char* token : {"", "abc", "a.b", "!!.e30.c2ln", "e30.e30.c2ln" /* header without alg */}) {
    auto result = verify(token);
    ASSERT_FALSE(result.has_value()) << token;
    EXPECT_EQ(result.error().message, "malformed JWT") << token;
  }
}

// Guards against a token signed by another key passing, and a tampered payload.
TEST_F(OidcClientTest, RefusesForgedSignaturesAndTamperedPayloads) {
  TestSigner impostor("RS256", "k1");
  auto forged = verify(impostor.sign(claims()));
  ASSERT_FALSE(forged.has_value());
  EXPECT_EQ(forged.error().message, "invalid JWT: InvalidSignature");

  std::string token = rs256().sign(claims());
  auto first_dot = token.find('.');
  auto second_dot = token.find('.', first_dot + 1);
  auto other = claims();
  other["sub"] = "admin";
  std::string tampered = token.substr(0, first_dot + 1) + base64url_encode(json::write(other)) + token.substr(second_dot);
  EXPECT_FALSE(verify(tampered).has_value());
}

TEST_F(OidcClientTest, ClaimRules) {
  struct Case {
    const char* name;
    std::function<void(boost::json::object&)> change;
    bool passes;
  };
  const std::int64_t now = wall_->now().unix_seconds();
  const std::vector<Case> cases = {
      {"exp 59 s ago", [&](auto& c) { c["exp"] = now - 59; }, true},
      {"exp 61 s ago", [&](auto& c) { c["exp"] = now - 61; }, false},
      {"nbf 30 s ahead", [&](auto& c) { c["nbf"] = now + 30; }, true},
      {"nbf 61 s ahead", [&](auto& c) { c["nbf"] = now + 61; }, false},
      {"nbf in the past", [&](auto& c) { c["nbf"] = now - 1000; }, true},
      {"aud array with one accepted", [&](auto& c) { c["aud"] = boost::json::array{"other", "api://ruk"}; }, true},
      {"aud of another api", [&](auto& c) { c["aud"] = "api://other"; }, false},
      {"no sub", [&](auto& c) { c.erase("sub"); }, false},
      {"no aud", [&](auto& c) { c.erase("aud"); }, false},
      {"no exp", [&](auto& c) { c.erase("exp"); }, false},
      {"another iss", [&](auto& c) { c["iss"] = "https://evil.example"; }, false},
      {"iss with trailing slash", [&](auto& c) { c["iss"] = issuer_.issuer() + "/"; }, false},
  };
  for (const auto& c : cases) {
    auto body = claims();
    c.change(body);
    auto result = verify(rs256().sign(body));
    EXPECT_EQ(result.has_value(), c.passes) << c.name << (result ? "" : ": " + result.error().message);
    if (!result) {
      EXPECT_TRUE(result.error().message.starts_with("invalid JWT: ")) << c.name;
    }
  }
}

TEST_F(OidcClientTest, TokenWithoutKidNeedsASetOfExactlyOneKey) {
  ASSERT_TRUE(verify(rs256().sign(claims(), /*omit_kid=*/true)).has_value());

  TestSigner second("ES256", "k2");
  issuer_.set_keys({rs256().jwk(), second.jwk()});
  mono_->advance(3600s);  // the set of two keys replaces the cached one
  auto result = verify(rs256().sign(claims(), true));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "no signing key None in the issuer's key set");
  EXPECT_EQ(issuer_.hits("/jwks"), 2);
  mono_->advance(30s);  // old enough to be fetched again for a missing key
  EXPECT_EQ(verify(rs256().sign(claims(), true)).error().message, "no signing key None in the issuer's key set");
  EXPECT_EQ(issuer_.hits("/jwks"), 3);
}

// Guards the refetch throttle: a forged kid must not make every request hit the issuer.
TEST_F(OidcClientTest, UnknownKidRefetchesOnlyWhenTheSetIs30SecondsOld) {
  ASSERT_TRUE(verify(rs256().sign(claims())).has_value());
  TestSigner rotated("RS256", "k\"2");
  mono_->advance(10s);
  auto result = verify(rotated.sign(claims()));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "no signing key Some(\"k\\\"2\") in the issuer's key set");
  EXPECT_EQ(issuer_.hits("/jwks"), 1);

  issuer_.set_keys({rs256().jwk(), rotated.jwk()});
  mono_->advance(35s);  // 45 s old
  EXPECT_TRUE(verify(rotated.sign(claims())).has_value());
  EXPECT_EQ(issuer_.hits("/jwks"), 2);
}

TEST_F(OidcClientTest, CachesLiveJustUnderAnHour) {
  ASSERT_TRUE(verify(rs256().sign(claims())).has_value());
  mono_->advance(3599s);
  ASSERT_TRUE(verify(rs256().sign(claims())).has_value());
  EXPECT_EQ(issuer_.hits("/jwks"), 1);
  EXPECT_EQ(issuer_.hits("/.well-known/openid-configuration"), 1);
  mono_->advance(1s);
  ASSERT_TRUE(verify(rs256().sign(claims())).has_value());
  EXPECT_EQ(issuer_.hits("/jwks"), 2);
  EXPECT_EQ(issuer_.hits("/.well-known/openid-configuration"), 2);
}

TEST_F(OidcClientTest, FailedFetchesKeepThePreviousEntries) {
  ASSERT_TRUE(verify(rs256().sign(claims())).has_value());
  mono_->advance(3600s);
  issuer_.set_jwks_reply(FakeReply{404, "{}"});
  auto not_found = verify(rs256().sign(claims()));
  ASSERT_FALSE(not_found.has_value());
  EXPECT_EQ(not_found.error().message, "fetching the issuer's JWKS");

  issuer_.set_jwks_reply(FakeReply{200, "<html>hello</html>", "text/html"});
  auto html = verify(rs256().sign(claims()));
  ASSERT_FALSE(html.has_value());
  EXPECT_EQ(html.error().message, "parsing the issuer's JWKS");

  issuer_.set_discovery_reply(FakeReply{500, "{}"});
  mono_->advance(3600s);
  auto discovery = client_->discover();
  ASSERT_FALSE(discovery.has_value());
  EXPECT_EQ(discovery.error().message, "fetching the OIDC discovery document");
  issuer_.set_discovery_reply(FakeReply{200, "<html/>", "text/html"});
  discovery = client_->discover();
  ASSERT_FALSE(discovery.has_value());
  EXPECT_EQ(discovery.error().message, "parsing the OIDC discovery document");
  // A repeated key is not a readable document either.
  issuer_.set_discovery_reply(FakeReply{200, R"({"issuer":"a","issuer":"b"})"});
  EXPECT_EQ(client_->discover().error().message, "parsing the OIDC discovery document");
}

TEST_F(OidcClientTest, DiscoveryIssuerMustMatch) {
  auto doc = [&](const std::string& iss) {
    return FakeReply{200, json::write(boost::json::object{{"issuer", iss},
                                                          {"authorization_endpoint", iss + "/authorize"},
                                                          {"token_endpoint", iss + "/token"},
                                                          {"jwks_uri", iss + "/jwks"}})};
  };
  issuer_.set_discovery_reply(doc(issuer_.issuer() + "//"));
  auto ok = client_->discover();
  ASSERT_TRUE(ok.has_value()) << ok.error().message;
  EXPECT_FALSE(ok->end_session_endpoint.has_value());

  auto other = make_client(issuer_.issuer());
  issuer_.set_discovery_reply(doc(issuer_.issuer() + "/tenant"));
  auto bad = other->discover();
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "the discovery document names issuer " + issuer_.issuer() + "/tenant, expected " +
                                     issuer_.issuer());
}

TEST(Pkce, ChallengeMatchesTheRfc7636Example) {
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, VerifierAndChallengeForms) {
  EXPECT_TRUE(is_valid_pkce_verifier(std::string(43, 'a')));
  EXPECT_TRUE(is_valid_pkce_verifier(std::string(128, '~')));
  EXPECT_FALSE(is_valid_pkce_verifier(std::string(42, 'a')));
  EXPECT_FALSE(is_valid_pkce_verifier(std::string(129, 'a')));
  EXPECT_FALSE(is_valid_pkce_verifier(std::string(42, 'a') + "+"));
  EXPECT_FALSE(is_valid_pkce_verifier(std::string(42, 'a') + "/"));
  const std::string good = pkce_challenge("verifier");
  EXPECT_TRUE(is_s256_challenge(good));
  EXPECT_FALSE(is_s256_challenge(good.substr(0, 42)));
  EXPECT_FALSE(is_s256_challenge(good + "A"));
  EXPECT_FALSE(is_s256_challenge(good.substr(0, 42) + "="));
  EXPECT_FALSE(is_s256_challenge(good.substr(0, 42) + "+"));
}

TEST_F(OidcClientTest, AuthorizeUrlCarriesPkceAndKeepsTheEndpointsQuery) {
  auto request = new_auth_request({"openid", "profile", "email"});
  EXPECT_EQ(request.state.size(), 32u);
  EXPECT_EQ(request.nonce.size(), 32u);
  EXPECT_EQ(request.pkce_verifier.size(), 64u);
  auto url = client_->authorize_url(request);
  ASSERT_TRUE(url.has_value());
  const std::string expected = issuer_.issuer() +
                               "/authorize?response_type=code&client_id=ruk-web&redirect_uri=https%3A%2F%2Fruk.example%"
                               "2Fapi%2Fv1%2Fauth%2Fcallback&scope=openid+profile+email&state=" +
                               request.state + "&nonce=" + request.nonce +
                               "&code_challenge=" + pkce_challenge(request.pkce_verifier) + "&code_challenge_method=S256";
  EXPECT_EQ(*url, expected);

  request.reauthenticate = true;
  issuer_.set_discovery_reply(FakeReply{200, json::write(boost::json::object{
                                                 {"issuer", issuer_.issuer()},
                                                 {"authorization_endpoint", issuer_.issuer() + "/authorize?tenant=a"},
                                                 {"token_endpoint", issuer_.issuer() + "/token"},
                                                 {"jwks_uri", issuer_.issuer() + "/jwks"}})});
  auto fresh = make_client(issuer_.issuer());
  auto with_query = fresh->authorize_url(request);
  ASSERT_TRUE(with_query.has_value());
  EXPECT_TRUE(with_query->starts_with(issuer_.issuer() + "/authorize?tenant=a&response_type=code&")) << *with_query;
  EXPECT_TRUE(with_query->ends_with("&code_challenge_method=S256&prompt=login&max_age=0")) << *with_query;
}

TEST_F(OidcClientTest, TokenEndpointAnswers) {
  struct Case {
    int status;
    std::string body;
    bool ok;
    TokenError::Kind kind;
    std::string text;  // code of a refusal, message of a failure
  };
  const std::vector<Case> cases = {
      {400, R"({"error":"invalid_grant","error_description":"gone"})", false, TokenError::Kind::kRefused, "invalid_grant"},
      {401, R"({"error":"unauthorized_client"})", false, TokenError::Kind::kRefused, "unauthorized_client"},
      {500, R"({"error":"invalid_grant"})", false, TokenError::Kind::kFailed,
       "token endpoint answered 500 Internal Server Error: invalid_grant"},
      {401, "<html>no</html>", false, TokenError::Kind::kFailed, "token endpoint answered 401 Unauthorized: "},
      {400, R"({"error":"invalid_request"})", false, TokenError::Kind::kFailed,
       "token endpoint answered 400 Bad Request: invalid_request"},
      {200, R"({"token_type":"Bearer"})", false, TokenError::Kind::kFailed, "token response: missing field `access_token`"},
      {200, R"({"access_token":"at","expires_in":300,"refresh_token":null})", true, {}, ""},
  };
  for (const auto& c : cases) {
    issuer_.set_token_handler([&](const auto&) { return FakeReply{c.status, c.body}; });
    auto result = client_->token_request({{"grant_type", "refresh_token"}, {"refresh_token", "r t"}});
    ASSERT_EQ(result.has_value(), c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(result->access_token, "at");
      EXPECT_EQ(result->expires_in, 300u);
      EXPECT_FALSE(result->id_token.has_value());
      EXPECT_FALSE(result->refresh_token.has_value());
      continue;
    }
    EXPECT_EQ(result.error().kind, c.kind) << c.body;
    EXPECT_EQ(c.kind == TokenError::Kind::kRefused ? result.error().code : result.error().message, c.text);
  }
  auto sent = issuer_.token_requests().back();
  EXPECT_EQ(sent.authorization, "");
  EXPECT_EQ(sent.form, (FormPairs{{"grant_type", "refresh_token"}, {"refresh_token", "r t"}}));
}

TEST_F(OidcClientTest, ClientSecretTravelsAsBasicAuthentication) {
  auto with_secret = make_client(issuer_.issuer(), "s3cret:+");
  issuer_.set_token_handler([](const auto&) { return FakeReply{200, R"({"access_token":"at"})"}; });
  ASSERT_TRUE(with_secret->token_request({{"client_id", "ruk-web"}}).has_value());
  EXPECT_EQ(issuer_.token_requests().back().authorization, "Basic " + base64_encode("ruk-web:s3cret:+"));
}

TEST_F(OidcClientTest, InternalIssuerAddressReplacesOnlyTheIssuerPrefix) {
  OidcClientConfig config{.issuer = "https://id.example",
                          .client_id = "c",
                          .redirect_uri = "r",
                          .api_audiences = {},
                          .client_secret = std::nullopt,
                          .internal_issuer = "http://idp.internal:8080"};
  OidcClient internal(config, std::make_shared<CurlHttpFetcher>(), wall_, mono_);
  EXPECT_EQ(internal.to_internal_url("https://id.example/oauth/authorize?x=1"),
            "http://idp.internal:8080/oauth/authorize?x=1");
  EXPECT_EQ(internal.to_internal_url("https://other.example/a"), "https://other.example/a");
  EXPECT_EQ(client_->to_internal_url("https://id.example/a"), "https://id.example/a");
}

TEST_F(OidcClientTest, IdTokenChecksAzpAndNonce) {
  auto id_claims = [&](std::optional<std::string> azp, std::optional<std::string> nonce) {
    auto c = claims();
    c["aud"] = boost::json::array{"ruk-web", "other"};
    c.erase("nonce");
    if (azp) c["azp"] = *azp;
    if (nonce) c["nonce"] = *nonce;
    return rs256().sign(c);
  };
  EXPECT_TRUE(client_->verify_id_token(id_claims("ruk-web", "n-1"), "n-1").has_value());
  EXPECT_EQ(client_->verify_id_token(id_claims("other", "n-1"), "n-1").error().message, "ID token issued to another client");
  EXPECT_EQ(client_->verify_id_token(id_claims(std::nullopt, std::nullopt), "n-1").error().message, "ID token nonce mismatch");
  EXPECT_EQ(client_->verify_id_token(id_claims(std::nullopt, "n-2"), "n-1").error().message, "ID token nonce mismatch");
}

}  // namespace
}  // namespace ruk::identity
