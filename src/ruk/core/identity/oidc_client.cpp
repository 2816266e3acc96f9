#include "ruk/core/identity/oidc_client.hpp"

#include <mutex>

#include <boost/json.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/identity/jwt.hpp"
#include "ruk/core/identity/pkce.hpp"

namespace ruk::identity {
namespace {

OidcError error(std::string message, std::string cause = {}) { return OidcError{std::move(message), std::move(cause)}; }

HttpRequest get_request(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

std::optional<std::string> required_string(const boost::json::object& obj, std::string_view key) {
  const auto* v = obj.if_contains(key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

Result<Discovery, std::string> parse_discovery(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed) return fail(parsed.error().message);
  if (!parsed->is_object()) return fail(std::string("the document is not a JSON object"));
  const auto& obj = parsed->get_object();
  Discovery d;
  auto issuer = required_string(obj, "issuer");
  auto authorization = required_string(obj, "authorization_endpoint");
  auto token = required_string(obj, "token_endpoint");
  auto jwks = required_string(obj, "jwks_uri");
  if (!issuer || !authorization || !token || !jwks) return fail(std::string("a required key is missing or not a string"));
  d.issuer = std::move(*issuer);
  d.authorization_endpoint = std::move(*authorization);
  d.token_endpoint = std::move(*token);
  d.jwks_uri = std::move(*jwks);
  if (const auto* end = obj.if_contains("end_session_endpoint"); end != nullptr && !end->is_null()) {
    if (!end->is_string()) return fail(std::string("end_session_endpoint is not a string"));
    d.end_session_endpoint = std::string(end->get_string());
  }
  return d;
}

Result<std::vector<boost::json::object>, std::string> parse_key_set(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed) return fail(parsed.error().message);
  if (!parsed->is_object()) return fail(std::string("the key set is not a JSON object"));
  const auto* keys = parsed->get_object().if_contains("keys");
  if (keys == nullptr || !keys->is_array()) return fail(std::string("the key set has no keys array"));
  std::vector<boost::json::object> out;
  for (const auto& key : keys->get_array()) {
    if (!key.is_object()) return fail(std::string("a key is not a JSON object"));
    out.push_back(key.get_object());
  }
  return out;
}

// The first key whose kid equals the header's; without a kid, the set's only key.
const boost::json::object* find_key(const std::vector<boost::json::object>& keys, const std::optional<std::string>& kid) {
  if (!kid) return keys.size() == 1 ? &keys.front() : nullptr;
  for (const auto& key : keys) {
    const auto* id = key.if_contains("kid");
    if (id != nullptr && id->is_string() && id->get_string() == *kid) return &key;
  }
  return nullptr;
}

std::string missing_key_message(const std::optional<std::string>& kid) {
  return "no signing key " + kid_debug_text(kid) + " in the issuer's key set";
}

}  // namespace

Instant SteadyClock::now() const {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return Instant::from_unix_nanos(ns.count());
}

OidcClient::OidcClient(OidcClientConfig config, std::shared_ptr<const HttpFetcher> web_client,
                       std::shared_ptr<const Clock> wall, std::shared_ptr<const Clock> monotonic)
    : config_(std::move(config)),
      web_client_(std::move(web_client)),
      wall_(std::move(wall)),
      monotonic_(std::move(monotonic)) {}

std::int64_t OidcClient::age_seconds(Instant fetched_at) const {
  return std::chrono::duration_cast<std::chrono::seconds>(monotonic_->now().since(fetched_at)).count();
}

Result<Discovery, OidcError> OidcClient::discover() const {
  {
    std::shared_lock lock(discovery_mutex_);
    if (discovery_cache_ && age_seconds(discovery_cache_->fetched_at) < kIssuerCacheLifetime.count()) {
      return discovery_cache_->document;
    }
  }
  auto answer = web_client_->fetch(get_request(config_.issuer + "/.well-known/openid-configuration"));
  if (!answer) return fail(error("fetching the OIDC discovery document", answer.error()));
  if (answer->status >= 400) {
    return fail(error("fetching the OIDC discovery document", "status " + std::to_string(answer->status)));
  }
  auto document = parse_discovery(answer->body);
  if (!document) return fail(error("parsing the OIDC discovery document", document.error()));
  std::string_view named = document->issuer;
  while (named.ends_with('/')) named.remove_suffix(1);
  if (named != config_.issuer) {
    return fail(error("the discovery document names issuer " + document->issuer + ", expected " + config_.issuer));
  }
  {
    std::unique_lock lock(discovery_mutex_);
    discovery_cache_ = CachedDiscovery{*document, monotonic_->now()};
  }
  return std::move(*document);
}

Result<std::vector<boost::json::object>, OidcError> OidcClient::fetch_key_set() const {
  auto discovery = RUK_TRY(discover());
  auto answer = web_client_->fetch(get_request(discovery.jwks_uri));
  if (!answer) return fail(error("fetching the issuer's JWKS", answer.error()));
  if (answer->status >= 400) return fail(error("fetching the issuer's JWKS", "status " + std::to_string(answer->status)));
  auto keys = parse_key_set(answer->body);
  if (!keys) return fail(error("parsing the issuer's JWKS", keys.error()));
  return std::move(*keys);
}

Result<boost::json::object, OidcError> OidcClient::verify_token(std::string_view token,
                                                                std::span<const std::string> audiences) const {
  auto parts = decode_jwt_header(token);
  if (!parts) return fail(error(parts.error()));

  std::optional<Result<VerificationKey, std::string>> key;
  {
    std::shared_lock lock(jwks_mutex_);
    if (jwks_cache_) {
      const auto age = age_seconds(jwks_cache_->fetched_at);
      if (age < kIssuerCacheLifetime.count()) {
        if (const auto* jwk = find_key(jwks_cache_->keys, parts->kid)) {
          key = VerificationKey::from_jwk(*jwk);
        } else if (age < kUnknownKeyRefetchThrottle.count()) {
          return fail(error(missing_key_message(parts->kid)));
        }
      }
    }
  }
  if (!key) {
    auto keys = RUK_TRY(fetch_key_set());
    {
      std::unique_lock lock(jwks_mutex_);
      jwks_cache_ = CachedKeys{keys, monotonic_->now()};
    }
    const auto* jwk = find_key(keys, parts->kid);
    if (jwk == nullptr) return fail(error(missing_key_message(parts->kid)));
    key = VerificationKey::from_jwk(*jwk);
  }
  if (!*key) return fail(error(key->error()));

  ClaimRules rules{.issuer = config_.issuer,
                   .audiences = audiences,
                   .now_seconds = wall_->now().unix_seconds(),
                   .leeway_seconds = kTokenLeewaySeconds};
  auto claims = verify_jwt(*parts, **key, rules);
  if (!claims) return fail(error(claims.error()));
  return std::move(*claims);
}

Result<std::string, OidcError> OidcClient::authorize_url(const AuthRequest& request) const {
  auto discovery = RUK_TRY(discover());
  auto parsed = boost::urls::parse_absolute_uri(discovery.authorization_endpoint);
  if (!parsed) return fail(error("invalid authorization_endpoint", parsed.error().message()));
  std::string scope;
  for (const auto& s : request.scopes) {
    if (!scope.empty()) scope += ' ';
    scope += s;
  }
  FormPairs pairs{
      {"response_type", "code"},
      {"client_id", config_.client_id},
      {"redirect_uri", config_.redirect_uri},
      {"scope", scope},
      {"state", request.state},
      {"nonce", request.nonce},
      {"code_challenge", pkce_challenge(request.pkce_verifier)},
      {"code_challenge_method", "S256"},
  };
  if (request.reauthenticate) {
    pairs.emplace_back("prompt", "login");
    pairs.emplace_back("max_age", "0");
  }
  boost::urls::url url(*parsed);
  std::string query(url.encoded_query());
  if (url.has_query() && !query.empty()) query += '&';
  query += write_form_urlencoded(pairs);
  url.set_encoded_query(query);
  return std::string(url.buffer());
}

Result<TokenSet, std::string> parse_token_set(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed) return fail(parsed.error().message);
  if (!parsed->is_object()) return fail(std::string("invalid type: expected a JSON object"));
  const auto& obj = parsed->get_object();
  TokenSet set;
  const auto* access = obj.if_contains("access_token");
  if (access == nullptr) return fail(std::string("missing field `access_token`"));
  if (!access->is_string()) return fail(std::string("invalid type for `access_token`: expected a string"));
  set.access_token = std::string(access->get_string());
  if (const auto* v = obj.if_contains("expires_in"); v != nullptr && !v->is_null()) {
    if (v->is_uint64()) {
      set.expires_in = v->get_uint64();
    } else if (v->is_int64() && v->get_int64() >= 0) {
      set.expires_in = static_cast<std::uint64_t>(v->get_int64());
    } else {
      return fail(std::string("invalid type for `expires_in`: expected an unsigned integer"));
    }
  }
  for (auto [key, target] : {std::pair{"refresh_token", &set.refresh_token}, std::pair{"id_token", &set.id_token}}) {
    const auto* v = obj.if_contains(key);
    if (v == nullptr || v->is_null()) continue;
    if (!v->is_string()) return fail("invalid type for `" + std::string(key) + "`: expected a string");
    *target = std::string(v->get_string());
  }
  return set;
}

Result<TokenSet, TokenError> OidcClient::token_request(const FormPairs& form) const {
  auto discovery = discover();
  if (!discovery) return fail(TokenError{TokenError::Kind::kFailed, {}, discovery.error().message});
  HttpRequest request;
  request.method = "POST";
  request.url = discovery->token_endpoint;
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.headers.emplace_back("Accept", "application/json");
  if (config_.client_secret) {
    request.headers.emplace_back("Authorization",
                                 "Basic " + base64_encode(config_.client_id + ":" + *config_.client_secret));
  }
  request.body = write_form_urlencoded(form);
  auto answer = web_client_->fetch(request);
  if (!answer) return fail(TokenError{TokenError::Kind::kFailed, {}, "token endpoint: " + answer.error()});
  if (answer->status >= 200 && answer->status <= 299) {
    auto set = parse_token_set(answer->body);
    if (!set) return fail(TokenError{TokenError::Kind::kFailed, {}, "token response: " + set.error()});
    return std::move(*set);
  }
  std::string code;
  if (auto parsed = json::parse(answer->body); parsed && parsed->is_object()) {
    if (const auto* e = parsed->get_object().if_contains("error"); e != nullptr && e->is_string()) {
      code = std::string(e->get_string());
    }
  }
  if (answer->status >= 400 && answer->status <= 499 && (code == "invalid_grant" || code == "unauthorized_client")) {
    return fail(TokenError{TokenError::Kind::kRefused, code, "the issuer refused the grant: " + code});
  }
  std::string status = std::to_string(answer->status);
  if (auto reason = canonical_reason(answer->status); !reason.empty()) status += " " + std::string(reason);
  return fail(TokenError{TokenError::Kind::kFailed, {}, "token endpoint answered " + status + ": " + code});
}

Result<boost::json::object, OidcError> OidcClient::verify_id_token(std::string_view id_token,
                                                                   std::string_view expected_nonce) const {
  const std::string audience[] = {config_.client_id};
  auto claims = RUK_TRY(verify_token(id_token, audience));
  if (const auto* azp = claims.if_contains("azp"); azp != nullptr && azp->is_string() &&
                                                   azp->get_string() != config_.client_id) {
    return fail(error("ID token issued to another client"));
  }
  std::string_view nonce;
  if (const auto* n = claims.if_contains("nonce"); n != nullptr && n->is_string()) {
    nonce = std::string_view(n->get_string().data(), n->get_string().size());
  }
  if (!constant_time_eq(nonce, expected_nonce)) return fail(error("ID token nonce mismatch"));
  return claims;
}

Result<std::string, OidcError> OidcClient::to_internal_url(std::string_view url) const {
  if (!config_.internal_issuer) return std::string(url);
  if (!url.starts_with(config_.issuer)) return std::string(url);
  auto rewritten = *config_.internal_issuer + std::string(url.substr(config_.issuer.size()));
  if (!boost::urls::parse_absolute_uri(rewritten)) return fail(error("invalid internal issuer address"));
  return rewritten;
}

}  // namespace ruk::identity
