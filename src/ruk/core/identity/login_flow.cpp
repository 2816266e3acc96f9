#include "ruk/core/identity/login_flow.hpp"

#include <boost/json.hpp>

#include "ruk/base/json.hpp"
#include "ruk/base/form_urlencoded.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/identity/sign_in_text.hpp"

namespace ruk::identity {
namespace {

constexpr std::size_t kMaxReturnPathBytes = 2048;

std::optional<LoginStage> parse_stage(std::string_view text) {
  for (auto stage : {LoginStage::kStarted, LoginStage::kAwaitingMfa, LoginStage::kMfaSetup, LoginStage::kAccepted}) {
    if (login_stage_text(stage) == text) return stage;
  }
  return std::nullopt;
}

boost::json::value optional_text(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return boost::json::string(*text);
}

boost::json::object session_object(const LoginSession& s) {
  boost::json::object o;
  o["session_id"] = s.session_id;
  o["session_token"] = s.session_token;
  o["subject"] = s.subject;
  return o;
}

// Reading rules: a missing or null optional is absent; a present value of the wrong type makes
// the whole flow unreadable.
struct Reader {
  const boost::json::object& obj;
  bool ok = true;

  std::optional<std::string> required_text(std::string_view key) {
    const auto* v = obj.if_contains(key);
    if (v == nullptr || !v->is_string()) {
      ok = false;
      return std::nullopt;
    }
    return std::string(v->get_string());
  }
  std::optional<std::string> optional_text(std::string_view key) {
    const auto* v = obj.if_contains(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (!v->is_string()) {
      ok = false;
      return std::nullopt;
    }
    return std::string(v->get_string());
  }
  const boost::json::object* optional_object(std::string_view key) {
    const auto* v = obj.if_contains(key);
    if (v == nullptr || v->is_null()) return nullptr;
    if (!v->is_object()) {
      ok = false;
      return nullptr;
    }
    return &v->get_object();
  }
};

std::optional<LoginSession> read_session(const boost::json::object& o) {
  Reader r{o};
  LoginSession s;
  s.session_id = r.required_text("session_id").value_or("");
  s.session_token = r.required_text("session_token").value_or("");
  s.subject = r.required_text("subject").value_or("");
  if (!r.ok) return std::nullopt;
  return s;
}

std::optional<AuthRequest> read_auth_request(const boost::json::object& o) {
  Reader r{o};
  AuthRequest a;
  a.state = r.required_text("state").value_or("");
  a.nonce = r.required_text("nonce").value_or("");
  a.pkce_verifier = r.required_text("pkce_verifier").value_or("");
  const auto* scopes = o.if_contains("scopes");
  if (scopes == nullptr || !scopes->is_array()) return std::nullopt;
  for (const auto& s : scopes->get_array()) {
    if (!s.is_string()) return std::nullopt;
    a.scopes.emplace_back(s.get_string());
  }
  if (const auto* re = o.if_contains("reauthenticate"); re != nullptr && !re->is_null()) {
    if (!re->is_bool()) return std::nullopt;
    a.reauthenticate = re->get_bool();
  }
  if (!r.ok) return std::nullopt;
  return a;
}

// A slug that can be written into a path without escaping and cannot change where it leads.
bool echoable_slug(std::string_view slug) {
  if (slug.empty() || slug.size() > 64) return false;
  for (char c : slug) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

}  // namespace

std::string_view login_stage_text(LoginStage stage) {
  switch (stage) {
    case LoginStage::kStarted: return "started";
    case LoginStage::kAwaitingMfa: return "awaiting_mfa";
    case LoginStage::kMfaSetup: return "mfa_setup";
    case LoginStage::kAccepted: return "accepted";
  }
  return "started";
}

LoginFlow new_login_flow(std::string organisation_id, std::string return_to, std::int64_t now_seconds) {
  LoginFlow flow;
  flow.organisation_id = std::move(organisation_id);
  flow.return_to = std::move(return_to);
  flow.expires_at = now_seconds + kLoginFlowLifetimeSeconds;
  return flow;
}

std::string login_session_to_json(const LoginSession& session) { return json::write(session_object(session)); }

std::string login_flow_to_json(const LoginFlow& flow) {
  boost::json::object o;
  o["organisation_id"] = flow.organisation_id;
  o["stage"] = login_stage_text(flow.stage);
  o["user_id"] = optional_text(flow.user_id);
  o["session"] = flow.session ? boost::json::value(session_object(*flow.session)) : boost::json::value(nullptr);
  o["return_to"] = flow.return_to;
  o["idp_id"] = optional_text(flow.idp_id);
  if (flow.auth_request) {
    boost::json::object a;
    a["state"] = flow.auth_request->state;
    a["nonce"] = flow.auth_request->nonce;
    a["pkce_verifier"] = flow.auth_request->pkce_verifier;
    boost::json::array scopes;
    for (const auto& s : flow.auth_request->scopes) scopes.emplace_back(s);
    a["scopes"] = std::move(scopes);
    a["reauthenticate"] = flow.auth_request->reauthenticate;
    o["auth_request"] = std::move(a);
  } else {
    o["auth_request"] = nullptr;
  }
  o["step_up_session"] = optional_text(flow.step_up_session);
  o["code_challenge"] = optional_text(flow.code_challenge);
  o["expires_at"] = flow.expires_at;
  return json::write(o);
}

std::optional<LoginFlow> login_flow_from_json(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& o = parsed->get_object();
  Reader r{o};
  LoginFlow flow;
  flow.organisation_id = r.required_text("organisation_id").value_or("");
  auto stage = r.required_text("stage");
  flow.user_id = r.optional_text("user_id");
  flow.return_to = r.required_text("return_to").value_or("");
  flow.idp_id = r.optional_text("idp_id");
  flow.step_up_session = r.optional_text("step_up_session");
  flow.code_challenge = r.optional_text("code_challenge");
  const auto* session = r.optional_object("session");
  const auto* auth = r.optional_object("auth_request");
  const auto* expires = o.if_contains("expires_at");
  if (!r.ok || !stage || expires == nullptr || !expires->is_int64()) return std::nullopt;
  auto parsed_stage = parse_stage(*stage);
  if (!parsed_stage) return std::nullopt;
  flow.stage = *parsed_stage;
  flow.expires_at = expires->get_int64();
  if (session != nullptr) {
    flow.session = read_session(*session);
    if (!flow.session) return std::nullopt;
  }
  if (auth != nullptr) {
    flow.auth_request = read_auth_request(*auth);
    if (!flow.auth_request) return std::nullopt;
  }
  return flow;
}

std::optional<std::string> safe_return_path(const std::optional<std::string_view>& text) {
  if (!text || text->empty()) return std::string("/");
  std::string_view path = *text;
  if (path.size() > kMaxReturnPathBytes) return std::nullopt;
  if (!path.starts_with('/') || path.starts_with("//")) return std::nullopt;
  if (path.find('\\') != std::string_view::npos) return std::nullopt;
  if (has_control_or_whitespace(path)) return std::nullopt;
  return std::string(path);
}

std::string login_failure_location(const LoginFailure& failure) {
  const std::string code = form_urlencode(failure.code);
  if (failure.step_up_return_to) {
    if (auto path = safe_return_path(std::string_view(*failure.step_up_return_to))) {
      return *path + (path->find('?') != std::string::npos ? "&" : "?") + "step_up_error=" + code;
    }
    return "/login?error=" + code;
  }
  if (failure.slug && echoable_slug(*failure.slug)) return "/login/" + *failure.slug + "?error=" + code;
  return "/login?error=" + code;
}

}  // namespace ruk::identity
