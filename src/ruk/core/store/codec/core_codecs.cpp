// Bodies of the core tables: organisations, users, sessions, conversations, messages, run claims,
// jobs, the outbox, push subscriptions, notifications and login attempts.
#include "ruk/base/json.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/json_fields.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/job_record.hpp"
#include "ruk/core/store/records/notification_record.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/push_subscription_record.hpp"
#include "ruk/core/store/records/session_record.hpp"
#include "ruk/core/store/records/stored_claim.hpp"
#include "ruk/core/store/records/stored_message.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::store {
namespace json = boost::json;
using codec::FieldReader;
using codec::sv;

namespace {

constexpr std::int64_t kI32Min = INT32_MIN;
constexpr std::int64_t kI32Max = INT32_MAX;

// ---- shared small types ----

json::value image_value(const std::optional<ImageName>& v) { return v ? json::value(sv(v->value)) : json::value(nullptr); }

std::optional<ImageName> read_image(FieldReader& r, std::string_view key) {
  auto text = r.opt_str(key);
  if (!text) return std::nullopt;
  if (!is_image_name(*text)) {
    r.fault("not an image name");
    return std::nullopt;
  }
  return ImageName{std::move(*text)};
}

json::value terms_value(const std::optional<TermsAcceptance>& t) {
  if (!t) return nullptr;
  json::object o;
  o["version"] = sv(t->version);
  o["accepted_at"] = codec::time_value(t->accepted_at);
  return o;
}

std::optional<TermsAcceptance> read_terms(FieldReader& r, std::string_view key) {
  return r.nested(key, false, [](FieldReader& in) {
    return TermsAcceptance{in.str("version"), in.instant("accepted_at")};
  });
}

json::value actor_value(const ActorRef& a) {
  json::object o;
  o["type"] = codec::enum_value(a.type);
  o["id"] = sv(a.id);
  return o;
}

std::optional<ActorRef> read_actor(FieldReader& r, std::string_view key) {
  return r.nested(key, false, [](FieldReader& in) {
    return ActorRef{in.enumeration("type", ActorType::kUser), in.str("id")};
  });
}

// ---- organisations ----

json::value idp_value(const IdpRecord& p) {
  json::object o;
  o["id"] = sv(p.id);
  o["issuer_idp_id"] = sv(p.issuer_idp_id);
  o["kind"] = codec::enum_value(p.kind);
  o["display_name"] = sv(p.display_name);
  o["issuer_url"] = codec::opt_value(p.issuer_url);
  o["client_id"] = codec::opt_value(p.client_id);
  o["scopes"] = codec::strings_value(p.scopes);
  o["tenant_id"] = codec::opt_value(p.tenant_id);
  return o;
}

json::value login_config_value(const LoginConfigRecord& c) {
  json::object o;
  o["password_enabled"] = c.password_enabled;
  o["magic_link_enabled"] = c.magic_link_enabled;
  o["passkey_enabled"] = c.passkey_enabled;
  o["mfa_required"] = c.mfa_required;
  o["sso_enforced"] = c.sso_enforced;
  o["jit_provisioning"] = c.jit_provisioning;
  o["session_ttl_minutes"] = c.session_ttl_minutes;
  o["allowed_domains"] = codec::strings_value(c.allowed_domains);
  json::array idps;
  for (const auto& p : c.identity_providers) idps.push_back(idp_value(p));
  o["identity_providers"] = std::move(idps);
  return o;
}

LoginConfigRecord read_login_config(FieldReader& r) {
  LoginConfigRecord c;
  c.password_enabled = r.opt_boolean("password_enabled").value_or(true);
  c.magic_link_enabled = r.opt_boolean("magic_link_enabled").value_or(true);
  c.passkey_enabled = r.opt_boolean("passkey_enabled").value_or(true);
  c.mfa_required = r.opt_boolean("mfa_required").value_or(false);
  c.sso_enforced = r.opt_boolean("sso_enforced").value_or(false);
  c.jit_provisioning = r.opt_boolean("jit_provisioning").value_or(false);
  c.session_ttl_minutes = static_cast<std::uint32_t>(r.opt_u64("session_ttl_minutes", UINT32_MAX).value_or(720));
  c.allowed_domains = r.opt_strings("allowed_domains").value_or(std::vector<std::string>{});
  if (const json::value* v = r.present("identity_providers")) {
    if (!v->is_array()) {
      r.wrong_type("identity_providers", "an array");
    } else {
      for (const auto& item : v->get_array()) {
        if (!item.is_object()) {
          r.wrong_type("identity_providers", "an array of objects");
          break;
        }
        auto idp = r.within(item.get_object(), [](FieldReader& in) {
          IdpRecord p;
          p.id = in.str("id");
          p.issuer_idp_id = in.str("issuer_idp_id");
          p.kind = in.enumeration("kind", IdpKind::kOidc);
          p.display_name = in.str("display_name");
          p.issuer_url = in.opt_str("issuer_url");
          p.client_id = in.opt_str("client_id");
          p.scopes = in.opt_strings("scopes").value_or(std::vector<std::string>{});
          p.tenant_id = in.opt_str("tenant_id");
          return p;
        });
        if (!idp) break;
        c.identity_providers.push_back(std::move(*idp));
      }
    }
  }
  return c;
}

}  // namespace

std::string instant_text(Instant t) { return format_rfc3339(t, FractionDigits::kAuto); }

std::string write_body(const OrganisationRecord& r) {
  json::object o;
  o["id"] = sv(r.id);
  o["slug"] = sv(r.slug);
  o["name"] = sv(r.name);
  o["logo"] = image_value(r.logo);
  o["brand_color"] = codec::opt_value(r.brand_color);
  o["created_at"] = codec::time_value(r.created_at);
  o["updated_at"] = codec::time_value(r.updated_at);
  o["user_count"] = r.user_count;
  o["login_config"] = login_config_value(r.login_config);
  o["terms"] = terms_value(r.terms);
  o["issuer_org_id"] = codec::opt_value(r.issuer_org_id);
  o["default_locale"] = codec::opt_value(r.default_locale);
  o["default_workspace_id"] = codec::opt_value(r.default_workspace_id);
  o["members_create_workspaces"] = r.members_create_workspaces;
  o["app_approval"] = codec::enum_value(r.app_approval);
  return codec::write_object(o);
}

template <>
StoreResult<OrganisationRecord> read_body<OrganisationRecord>(std::string_view text) {
  return codec::read_object<OrganisationRecord>(text, [](FieldReader& r) {
    OrganisationRecord o;
    o.id = r.str("id");
    o.slug = r.str("slug");
    o.name = r.str("name");
    o.logo = read_image(r, "logo");
    o.brand_color = r.opt_str("brand_color");
    o.created_at = r.instant("created_at");
    o.updated_at = r.instant("updated_at");
    o.user_count = r.u64("user_count");
    if (auto c = r.nested("login_config", true, read_login_config)) o.login_config = std::move(*c);
    o.terms = read_terms(r, "terms");
    o.issuer_org_id = r.opt_str("issuer_org_id");
    o.default_locale = r.opt_enumeration<Locale>("default_locale");
    o.default_workspace_id = r.opt_str("default_workspace_id");
    o.members_create_workspaces = r.opt_boolean("members_create_workspaces").value_or(true);
    // Any text other than "workspace_admins" means organisation admins approve.
    auto approval = r.opt_str("app_approval");
    o.app_approval = (!approval || *approval == "workspace_admins") ? AppApproval::kWorkspaceAdmins
                                                                    : AppApproval::kOrgAdmins;
    return o;
  });
}

// ---- users ----

std::string write_body(const UserRecord& r) {
  json::object o;
  o["id"] = sv(r.id);
  o["organisation_id"] = sv(r.organisation_id);
  o["email"] = sv(r.email);
  o["email_lower"] = sv(r.email_lower);
  o["display_name"] = sv(r.display_name);
  o["search_prefixes"] = codec::strings_value(r.search_prefixes);
  o["role"] = codec::enum_value(r.role);
  o["status"] = codec::enum_value(r.status);
  o["platform_admin"] = r.platform_admin;
  o["avatar_url"] = codec::opt_value(r.avatar_url);
  o["avatar"] = image_value(r.avatar);
  o["last_login_at"] = codec::opt_value(r.last_login_at);
  o["created_at"] = codec::time_value(r.created_at);
  o["updated_at"] = codec::time_value(r.updated_at);
  o["terms"] = terms_value(r.terms);
  if (r.identity) {
    json::object id;
    id["issuer"] = sv(r.identity->issuer);
    id["subject"] = sv(r.identity->subject);
    o["identity"] = std::move(id);
  } else {
    o["identity"] = nullptr;
  }
  o["locale"] = codec::opt_value(r.locale);
  o["invite_sent_at"] = codec::opt_value(r.invite_sent_at);
  return codec::write_object(o);
}

template <>
StoreResult<UserRecord> read_body<UserRecord>(std::string_view text) {
  return codec::read_object<UserRecord>(text, [](FieldReader& r) {
    UserRecord u;
    u.id = r.str("id");
    u.organisation_id = r.str("organisation_id");
    u.email = r.str("email");
    u.email_lower = r.str("email_lower");
    u.display_name = r.str("display_name");
    u.search_prefixes = r.strings("search_prefixes");
    u.role = r.enumeration("role", Role::kMember);
    u.status = r.enumeration("status", UserStatus::kActive);
    u.platform_admin = r.boolean("platform_admin");
    u.avatar_url = r.opt_str("avatar_url");
    u.avatar = read_image(r, "avatar");
    u.last_login_at = r.opt_instant("last_login_at");
    u.created_at = r.instant("created_at");
    u.updated_at = r.instant("updated_at");
    u.terms = read_terms(r, "terms");
    u.identity = r.nested("identity", false, [](FieldReader& in) {
      return UserIdentity{in.str("issuer"), in.str("subject")};
    });
    u.locale = r.opt_str("locale");
    u.invite_sent_at = r.opt_instant("invite_sent_at");
    return u;
  });
}

// ---- sessions ----

std::string write_body(const SessionRecord& r) {
  json::object o;
  o["token_hash"] = sv(r.token_hash);
  o["user_id"] = sv(r.user_id);
  o["organisation_id"] = sv(r.organisation_id);
  o["subject"] = sv(r.subject);
  o["refresh_token_enc"] = codec::opt_value(r.refresh_token_enc);
  o["id_token_enc"] = codec::opt_value(r.id_token_enc);
  o["auth_method"] = sv(r.auth_method);
  o["created_at"] = codec::time_value(r.created_at);
  o["expires_at"] = codec::time_value(r.expires_at);
  o["checked_at"] = codec::time_value(r.checked_at);
  o["reauthenticated_at"] = codec::opt_value(r.reauthenticated_at);
  return codec::write_object(o);
}

template <>
StoreResult<SessionRecord> read_body<SessionRecord>(std::string_view text) {
  return codec::read_object<SessionRecord>(text, [](FieldReader& r) {
    SessionRecord s;
    s.token_hash = r.str("token_hash");
    s.user_id = r.str("user_id");
    s.organisation_id = r.str("organisation_id");
    s.subject = r.str("subject");
    s.refresh_token_enc = r.opt_str("refresh_token_enc");
    s.id_token_enc = r.opt_str("id_token_enc");
    s.auth_method = r.str("auth_method");
    s.created_at = r.instant("created_at");
    s.expires_at = r.instant("expires_at");
    s.checked_at = r.instant("checked_at");
    s.reauthenticated_at = r.opt_instant("reauthenticated_at");
    return s;
  });
}

// ---- conversations ----

std::string write_body(const ConversationRecord& r) {
  json::object o;
  o["id"] = sv(r.id);
  o["organisation_id"] = sv(r.organisation_id);
  o["user_id"] = sv(r.user_id);
  o["title"] = sv(r.title);
  o["message_count"] = r.message_count;
  o["created_at"] = codec::time_value(r.created_at);
  o["updated_at"] = codec::time_value(r.updated_at);
  o["workspace_id"] = codec::opt_value(r.workspace_id);
  o["visibility"] = codec::opt_value(r.visibility);
  o["agent_id"] = codec::opt_value(r.agent_id);
  if (r.chat_origin) {
    json::object c;
    c["platform"] = codec::enum_value(r.chat_origin->platform);
    if (r.chat_origin->binding_id) c["binding_id"] = sv(*r.chat_origin->binding_id);
    if (r.chat_origin->channel_name) c["channel_name"] = sv(*r.chat_origin->channel_name);
    o["chat_origin"] = std::move(c);
  } else {
    o["chat_origin"] = nullptr;
  }
  o["pinned"] = r.pinned;
  o["created_by"] = r.created_by ? actor_value(*r.created_by) : json::value(nullptr);
  o["status"] = codec::opt_value(r.status);
  o["assignee"] = codec::opt_value(r.assignee);
  o["last_message_at"] = codec::opt_value(r.last_message_at);
  o["channel_id"] = codec::opt_value(r.channel_id);
  if (r.reply_stats) {
    const ReplyStats& s = *r.reply_stats;
    json::object st;
    st["through_seq"] = s.through_seq;
    st["opened"] = s.opened;
    st["count"] = s.count;
    if (s.last_at) st["last_at"] = codec::time_value(*s.last_at);
    if (s.last_by) st["last_by"] = actor_value(*s.last_by);
    if (s.recent_authors) st["recent_authors"] = codec::strings_value(*s.recent_authors);
    o["reply_stats"] = std::move(st);
  } else {
    o["reply_stats"] = nullptr;
  }
  return codec::write_object(o);
}

template <>
StoreResult<ConversationRecord> read_body<ConversationRecord>(std::string_view text) {
  return codec::read_object<ConversationRecord>(text, [](FieldReader& r) {
    ConversationRecord c;
    c.id = r.str("id");
    c.organisation_id = r.str("organisation_id");
    c.user_id = r.str("user_id");
    c.title = r.str("title");
    c.message_count = r.i64("message_count");
    c.created_at = r.instant("created_at");
    c.updated_at = r.instant("updated_at");
    c.workspace_id = r.opt_str("workspace_id");
    c.visibility = r.opt_str("visibility");
    c.agent_id = r.opt_str("agent_id");
    c.chat_origin = r.nested("chat_origin", false, [](FieldReader& in) {
      return ChatOrigin{in.enumeration("platform", Platform::kSlack), in.opt_str("binding_id"),
                        in.opt_str("channel_name")};
    });
    c.pinned = r.opt_boolean("pinned").value_or(false);
    c.created_by = read_actor(r, "created_by");
    c.status = r.opt_enumeration<ConversationStatus>("status");
    c.assignee = r.opt_str("assignee");
    c.last_message_at = r.opt_instant("last_message_at");
    c.channel_id = r.opt_str("channel_id");
    c.reply_stats = r.nested("reply_stats", false, [](FieldReader& in) {
      ReplyStats s;
      s.through_seq = in.i64("through_seq");
      s.opened = in.boolean("opened");
      s.count = in.u32("count");
      s.last_at = in.opt_instant("last_at");
      s.last_by = read_actor(in, "last_by");
      s.recent_authors = in.opt_strings("recent_authors");
      return s;
    });
    return c;
  });
}

std::string write_body(const StoredMessage& m) {
  json::object o;
  o["id"] = sv(m.id);
  o["seq"] = m.seq;
  o["created_at"] = codec::time_value(m.created_at);
  o["chat_json"] = sv(m.chat_json);
  o["api_json"] = sv(m.api_json);
  return codec::write_object(o);
}

template <>
StoreResult<StoredMessage> read_body<StoredMessage>(std::string_view text) {
  return codec::read_object<StoredMessage>(text, [](FieldReader& r) {
    StoredMessage m;
    m.id = r.str("id");
    m.seq = r.i64("seq");
    m.created_at = r.instant("created_at");
    m.chat_json = r.str("chat_json");
    m.api_json = r.str("api_json");
    return m;
  });
}

std::string write_body(const StoredClaim& c) {
  json::object o;
  o["run_id"] = sv(c.run_id);
  o["client_message_id"] = codec::opt_value(c.client_message_id);
  o["claimed_at"] = codec::time_value(c.claimed_at);
  return codec::write_object(o);
}

template <>
StoreResult<StoredClaim> read_body<StoredClaim>(std::string_view text) {
  return codec::read_object<StoredClaim>(text, [](FieldReader& r) {
    StoredClaim c;
    c.run_id = r.str("run_id");
    c.client_message_id = r.opt_str("client_message_id");
    c.claimed_at = r.instant("claimed_at");
    return c;
  });
}

// ---- jobs ----

StoreResult<std::string> write_body(const JobRecord& j) {
  json::object o;
  o["id"] = sv(j.id);
  o["job_type"] = sv(j.job_type);
  o["organisation_id"] = codec::opt_value(j.organisation_id);
  o["created_by"] = codec::opt_value(j.created_by);
  o["resource_id"] = codec::opt_value(j.resource_id);
  o["status"] = codec::enum_value(j.status);
  o["attempts"] = j.attempts;
  o["max_attempts"] = j.max_attempts;
  o["priority"] = codec::enum_value(j.priority);
  o["payload"] = RUK_TRY(codec::embedded_json(j.payload, "payload"));
  o["progress"] = j.progress ? RUK_TRY(codec::embedded_json(*j.progress, "progress")) : json::value(nullptr);
  o["result"] = j.result ? RUK_TRY(codec::embedded_json(*j.result, "result")) : json::value(nullptr);
  if (j.error) {
    json::object e;
    e["code"] = sv(j.error->code);
    e["message"] = sv(j.error->message);
    o["error"] = std::move(e);
  } else {
    o["error"] = nullptr;
  }
  o["idempotency_key"] = codec::opt_value(j.idempotency_key);
  o["cancel_requested"] = j.cancel_requested;
  o["timeout_ms"] = j.timeout_ms;
  o["created_at"] = codec::time_value(j.created_at);
  o["not_before"] = codec::opt_value(j.not_before);
  o["started_at"] = codec::opt_value(j.started_at);
  o["heartbeat_at"] = codec::opt_value(j.heartbeat_at);
  o["finished_at"] = codec::opt_value(j.finished_at);
  o["attempt_token"] = codec::opt_value(j.attempt_token);
  o["run_token"] = codec::opt_value(j.run_token);
  return codec::write_object(o);
}

template <>
StoreResult<JobRecord> read_body<JobRecord>(std::string_view text) {
  return codec::read_object<JobRecord>(text, [](FieldReader& r) {
    JobRecord j;
    j.id = r.str("id");
    j.job_type = r.str("job_type");
    j.organisation_id = r.opt_str("organisation_id");
    j.created_by = r.opt_str("created_by");
    j.resource_id = r.opt_str("resource_id");
    j.status = r.enumeration("status", JobStatus::kQueued);
    j.attempts = r.i64("attempts", kI32Min, kI32Max);
    j.max_attempts = r.i64("max_attempts", kI32Min, kI32Max);
    j.priority = r.enumeration("priority", JobPriority::kNormal);
    j.payload = r.any_json("payload");
    j.progress = r.opt_any_json("progress");
    j.result = r.opt_any_json("result");
    j.error = r.nested("error", false, [](FieldReader& in) {
      return JobFailure{in.str("code"), in.str("message")};
    });
    j.idempotency_key = r.opt_str("idempotency_key");
    j.cancel_requested = r.boolean("cancel_requested");
    j.timeout_ms = r.u64("timeout_ms");
    j.created_at = r.instant("created_at");
    j.not_before = r.opt_instant("not_before");
    j.started_at = r.opt_instant("started_at");
    j.heartbeat_at = r.opt_instant("heartbeat_at");
    j.finished_at = r.opt_instant("finished_at");
    j.attempt_token = r.opt_str("attempt_token");
    j.run_token = r.opt_str("run_token");
    return j;
  });
}

// ---- outbox ----

std::string write_body(const OutboxEvent& e) {
  json::object o;
  o["id"] = sv(e.id);
  o["shard"] = e.shard;
  o["subject"] = sv(e.subject);
  o["organisation_id"] = sv(e.organisation_id);
  o["payload"] = codec::bytes_value(e.payload);
  o["created_at"] = codec::time_value(e.created_at);
  if (e.email) {
    json::object m;
    m["id"] = sv(e.email->id);
    m["sealed"] = sv(e.email->sealed);
    o["email"] = std::move(m);
  } else {
    o["email"] = nullptr;
  }
  return codec::write_object(o);
}

template <>
StoreResult<OutboxEvent> read_body<OutboxEvent>(std::string_view text) {
  return codec::read_object<OutboxEvent>(text, [](FieldReader& r) {
    OutboxEvent e;
    e.id = r.str("id");
    e.shard = r.i32("shard");
    e.subject = r.str("subject");
    e.organisation_id = r.str("organisation_id");
    e.payload = r.bytes("payload");
    e.created_at = r.instant("created_at");
    e.email = r.nested("email", false, [](FieldReader& in) {
      return PendingEmail{in.str("id"), in.str("sealed")};
    });
    return e;
  });
}

// ---- push subscriptions ----

std::string write_body(const PushSubscriptionRecord& p) {
  json::object o;
  o["organisation_id"] = sv(p.organisation_id);
  o["user_id"] = sv(p.user_id);
  o["id"] = sv(p.id);
  o["kind"] = codec::enum_value(p.kind);
  o["endpoint"] = sv(p.endpoint);
  if (p.p256dh) o["p256dh"] = sv(*p.p256dh);
  if (p.auth) o["auth"] = sv(*p.auth);
  o["kinds"] = codec::strings_value(p.kinds);
  o["locale"] = sv(p.locale);
  if (p.user_agent) o["user_agent"] = sv(*p.user_agent);
  o["created_at"] = codec::time_value(p.created_at);
  o["updated_at"] = codec::time_value(p.updated_at);
  if (p.last_success_at) o["last_success_at"] = codec::time_value(*p.last_success_at);
  o["failures"] = p.failures;
  return codec::write_object(o);
}

template <>
StoreResult<PushSubscriptionRecord> read_body<PushSubscriptionRecord>(std::string_view text) {
  return codec::read_object<PushSubscriptionRecord>(text, [](FieldReader& r) {
    PushSubscriptionRecord p;
    p.organisation_id = r.str("organisation_id");
    p.user_id = r.str("user_id");
    p.id = r.str("id");
    p.kind = r.enumeration("kind", PushKind::kWebPush);
    p.endpoint = r.str("endpoint");
    p.p256dh = r.opt_str("p256dh");
    p.auth = r.opt_str("auth");
    p.kinds = r.strings("kinds");
    p.locale = r.str("locale");
    p.user_agent = r.opt_str("user_agent");
    p.created_at = r.instant("created_at");
    p.updated_at = r.instant("updated_at");
    p.last_success_at = r.opt_instant("last_success_at");
    p.failures = static_cast<std::uint32_t>(r.opt_u64("failures", UINT32_MAX).value_or(0));
    return p;
  });
}

// ---- notifications ----

std::string write_body(const NotificationRecord& n) {
  json::object o;
  o["organisation_id"] = sv(n.organisation_id);
  o["user_id"] = sv(n.user_id);
  o["id"] = sv(n.id);
  o["kind"] = codec::enum_value(n.kind);
  o["workspace_id"] = sv(n.workspace_id);
  o["conversation_id"] = codec::opt_value(n.conversation_id);
  o["channel_id"] = codec::opt_value(n.channel_id);
  o["message_id"] = codec::opt_value(n.message_id);
  o["message_seq"] = codec::opt_value(n.message_seq);
  o["actor"] = codec::opt_value(n.actor);
  o["subject"] = codec::opt_value(n.subject);
  o["ask_id"] = codec::opt_value(n.ask_id);
  if (n.reply) o["reply"] = true;
  o["created_at"] = codec::time_value(n.created_at);
  o["deliver_at"] = codec::opt_value(n.deliver_at);
  o["expires_at"] = codec::time_value(n.expires_at);
  o["read_at"] = codec::opt_value(n.read_at);
  o["emailed_at"] = codec::opt_value(n.emailed_at);
  if (n.workflow) {
    const WorkflowNotice& w = *n.workflow;
    json::object wo;
    wo["workflow_id"] = sv(w.workflow_id);
    wo["trigger_id"] = sv(w.trigger_id);
    wo["run_id"] = codec::opt_value(w.run_id);
    wo["run_at"] = codec::opt_value(w.run_at);
    wo["failure_code"] = codec::opt_value(w.failure_code);
    wo["paused_reason"] = codec::opt_value(w.paused_reason);
    wo["count"] = w.count;
    o["workflow"] = std::move(wo);
  } else {
    o["workflow"] = nullptr;
  }
  return codec::write_object(o);
}

template <>
StoreResult<NotificationRecord> read_body<NotificationRecord>(std::string_view text) {
  return codec::read_object<NotificationRecord>(text, [](FieldReader& r) {
    NotificationRecord n;
    n.organisation_id = r.str("organisation_id");
    n.user_id = r.str("user_id");
    n.id = r.str("id");
    n.kind = r.enumeration("kind", NotificationKind::kMessage);
    n.workspace_id = r.str("workspace_id");
    n.conversation_id = r.opt_str("conversation_id");
    n.channel_id = r.opt_str("channel_id");
    n.message_id = r.opt_str("message_id");
    n.message_seq = r.opt_i64("message_seq");
    n.actor = r.opt_str("actor");
    n.subject = r.opt_str("subject");
    n.ask_id = r.opt_str("ask_id");
    n.reply = r.opt_boolean("reply").value_or(false);
    n.created_at = r.instant("created_at");
    n.deliver_at = r.opt_instant("deliver_at");
    n.expires_at = r.instant("expires_at");
    n.read_at = r.opt_instant("read_at");
    n.emailed_at = r.opt_instant("emailed_at");
    n.workflow = r.nested("workflow", false, [](FieldReader& in) {
      WorkflowNotice w;
      w.workflow_id = in.str("workflow_id");
      w.trigger_id = in.str("trigger_id");
      w.run_id = in.opt_str("run_id");
      w.run_at = in.opt_instant("run_at");
      w.failure_code = in.opt_str("failure_code");
      w.paused_reason = in.opt_str("paused_reason");
      w.count = in.u32("count");
      return w;
    });
    return n;
  });
}

// ---- login attempts ----

std::string write_attempts_body(const std::vector<Instant>& attempts) {
  json::array a;
  a.reserve(attempts.size());
  for (Instant t : attempts) a.push_back(codec::time_value(t));
  return ruk::json::write(a);
}

StoreResult<std::vector<Instant>> read_attempts_body(std::string_view text) {
  auto parsed = ruk::json::parse(text);
  if (!parsed) return fail(StoreError::backend(parsed.error().message));
  if (!parsed->is_array()) return fail(StoreError::backend("invalid type: expected an array of date-times"));
  std::vector<Instant> out;
  for (const auto& item : parsed->get_array()) {
    std::optional<Instant> t;
    if (item.is_string()) t = parse_rfc3339(std::string_view(item.get_string().data(), item.get_string().size()));
    if (!t) return fail(StoreError::backend("invalid value: expected an RFC 3339 date-time"));
    out.push_back(*t);
  }
  return out;
}

}  // namespace ruk::store
