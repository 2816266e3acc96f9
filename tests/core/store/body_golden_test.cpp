// Golden texts of the stored bodies: the exact bytes every record type is written as, the same
// text read back to the same record, and the exact texts of the refusals. Stored rows outlive the
// code that wrote them, so none of these bytes may change.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/records/agent_mute_record.hpp"
#include "ruk/core/store/records/ask_records.hpp"
#include "ruk/core/store/records/audit_record.hpp"
#include "ruk/core/store/records/channel_records.hpp"
#include "ruk/core/store/records/chat_mirror_records.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/data_export_record.hpp"
#include "ruk/core/store/records/feedback_record.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/records/file_version_record.hpp"
#include "ruk/core/store/records/fork_record.hpp"
#include "ruk/core/store/records/job_record.hpp"
#include "ruk/core/store/records/notification_record.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/participant_record.hpp"
#include "ruk/core/store/records/profile_records.hpp"
#include "ruk/core/store/records/push_subscription_record.hpp"
#include "ruk/core/store/records/queued_message_record.hpp"
#include "ruk/core/store/records/session_record.hpp"
#include "ruk/core/store/records/stored_claim.hpp"
#include "ruk/core/store/records/stored_message.hpp"
#include "ruk/core/store/records/trash_records.hpp"
#include "ruk/core/store/records/user_record.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::store {
namespace {

const Instant kT0 = Instant::from_unix_seconds(1'714'564'800);  // 2024-05-01T12:00:00Z
const Instant kT1 = kT0.plus(std::chrono::nanoseconds(123'456'789));
const Instant kT2 = kT0.plus(std::chrono::milliseconds(250));
const Instant kT3 = kT0.plus(std::chrono::microseconds(1'500));
const std::string kImage = std::string(64, 'a') + ".png";

template <class T>
std::string written(const T& record) {
  if constexpr (std::is_same_v<decltype(write_body(record)), std::string>) {
    return write_body(record);
  } else {
    auto text = write_body(record);
    return text ? *text : "<write failed: " + text.error().text() + ">";
  }
}

struct Golden {
  std::string name;
  std::function<std::string()> write;
  // Empty when the text reads back to the record; otherwise what went wrong.
  std::function<std::string(std::string_view)> read_back;
  std::string text;
};

template <class T>
Golden golden(std::string name, T record, std::string text) {
  auto write = [record] { return written(record); };
  auto read_back = [record](std::string_view body) -> std::string {
    auto back = read_body<T>(body);
    if (!back) return "refused: " + back.error().text();
    return *back == record ? std::string() : "read back a different record";
  };
  return Golden{std::move(name), write, read_back, std::move(text)};
}

// ---- the records, each with every optional member absent and then present

OrganisationRecord organisation_bare() {
  OrganisationRecord o;
  o.id = "o";
  o.slug = "acme";
  o.name = "Acme";
  o.created_at = kT0;
  o.updated_at = kT1;
  return o;
}

OrganisationRecord organisation_full() {
  OrganisationRecord o = organisation_bare();
  o.logo = ImageName{kImage};
  o.brand_color = "#123456";
  o.user_count = 12;
  o.login_config.password_enabled = false;
  o.login_config.magic_link_enabled = false;
  o.login_config.passkey_enabled = false;
  o.login_config.mfa_required = true;
  o.login_config.sso_enforced = true;
  o.login_config.jit_provisioning = true;
  o.login_config.session_ttl_minutes = 4'294'967'295u;
  o.login_config.allowed_domains = {"acme.test", "b.test"};
  o.login_config.identity_providers = {
      IdpRecord{"i1", "x1", IdpKind::kEntra, "Entra", "https://i", "client", {"openid", "email"}, "tenant"},
      IdpRecord{"i2", "x2", IdpKind::kSaml, "SAML", std::nullopt, std::nullopt, {}, std::nullopt}};
  o.terms = TermsAcceptance{"v2", kT2};
  o.issuer_org_id = "iss";
  o.default_locale = Locale::kHu;
  o.default_workspace_id = "w";
  o.members_create_workspaces = false;
  o.app_approval = AppApproval::kOrgAdmins;
  return o;
}

UserRecord user_bare() {
  UserRecord u;
  u.id = "u";
  u.organisation_id = "o";
  u.email = "A@x.test";
  u.email_lower = "a@x.test";
  u.display_name = "Ann \"A\" \\ \n";
  u.created_at = kT0;
  u.updated_at = kT0;
  return u;
}

UserRecord user_full() {
  UserRecord u = user_bare();
  u.search_prefixes = {"a", "an"};
  u.role = Role::kOwner;
  u.status = UserStatus::kDeactivated;
  u.platform_admin = true;
  u.avatar_url = "https://a";
  u.avatar = ImageName{kImage};
  u.last_login_at = kT1;
  u.terms = TermsAcceptance{"v1", kT3};
  u.identity = UserIdentity{"iss", "sub"};
  u.locale = "fr";
  u.invite_sent_at = kT2;
  return u;
}

SessionRecord session_bare() {
  return SessionRecord{"h", "u", "o", "s", std::nullopt, std::nullopt, "local", kT0, kT2, kT1, std::nullopt};
}

SessionRecord session_full() {
  SessionRecord s = session_bare();
  s.refresh_token_enc = "r";
  s.id_token_enc = "i";
  s.reauthenticated_at = kT3;
  return s;
}

ConversationRecord conversation_bare() {
  ConversationRecord c;
  c.id = "c";
  c.organisation_id = "o";
  c.user_id = "u";
  c.title = "Title";
  c.message_count = -2;
  c.created_at = kT0;
  c.updated_at = kT1;
  return c;
}

ConversationRecord conversation_full() {
  ConversationRecord c = conversation_bare();
  c.workspace_id = "w";
  c.visibility = "channel";
  c.agent_id = "a";
  c.chat_origin = ChatOrigin{Platform::kTeams, std::string("b"), std::string("general")};
  c.pinned = true;
  c.created_by = ActorRef{ActorType::kPlatformUser, "p"};
  c.status = ConversationStatus::kWaiting;
  c.assignee = "u2";
  c.last_message_at = kT2;
  c.channel_id = "ch";
  c.reply_stats = ReplyStats{9, true, 4, kT3, ActorRef{ActorType::kServiceIdentity, "si"},
                             std::vector<std::string>{"u", "u2"}};
  return c;
}

ConversationRecord conversation_partial() {
  ConversationRecord c = conversation_bare();
  c.chat_origin = ChatOrigin{Platform::kSlack, std::nullopt, std::nullopt};
  c.reply_stats = ReplyStats{0, false, 0, std::nullopt, std::nullopt, std::vector<std::string>{}};
  return c;
}

JobRecord job_bare() {
  JobRecord j;
  j.id = "j";
  j.job_type = "agent.turn";
  j.max_attempts = 3;
  j.timeout_ms = 60'000;
  j.created_at = kT0;
  return j;
}

JobRecord job_full() {
  JobRecord j = job_bare();
  j.organisation_id = "o";
  j.created_by = "u";
  j.resource_id = "r";
  j.status = JobStatus::kDead;
  j.attempts = -2'147'483'648;
  j.max_attempts = 2'147'483'647;
  j.priority = JobPriority::kHigh;
  j.payload = R"({"b":[1,2.5,"x",null,true],"a":{}})";
  j.progress = "0.25";
  j.result = R"("done")";
  j.error = JobFailure{"timeout", "took too long"};
  j.idempotency_key = "k";
  j.cancel_requested = true;
  j.timeout_ms = 18'446'744'073'709'551'615u;
  j.not_before = kT1;
  j.started_at = kT2;
  j.heartbeat_at = kT3;
  j.finished_at = kT3;
  j.attempt_token = "at";
  j.run_token = "rt";
  return j;
}

OutboxEvent event_bare() { return OutboxEvent{"e", 0, "test.changed", "o", "", kT0, std::nullopt}; }

OutboxEvent event_full() {
  return OutboxEvent{"e", 15, "test.changed", "o", std::string("\x00\xff\x07", 3), kT1, PendingEmail{"m", "sealed"}};
}

PushSubscriptionRecord push_bare() {
  PushSubscriptionRecord p;
  p.organisation_id = "o";
  p.user_id = "u";
  p.id = "p";
  p.endpoint = "https://push";
  p.locale = "en";
  p.created_at = kT0;
  p.updated_at = kT0;
  return p;
}

PushSubscriptionRecord push_full() {
  PushSubscriptionRecord p = push_bare();
  p.kind = PushKind::kApns;
  p.p256dh = "key";
  p.auth = "secret";
  p.kinds = {"mention", "ask"};
  p.user_agent = "agent";
  p.last_success_at = kT2;
  p.failures = 4'294'967'295u;
  return p;
}

NotificationRecord notification_bare() {
  NotificationRecord n;
  n.organisation_id = "o";
  n.user_id = "u";
  n.id = "n";
  n.workspace_id = "w";
  n.created_at = kT0;
  n.expires_at = kT2;
  return n;
}

NotificationRecord notification_full() {
  NotificationRecord n = notification_bare();
  n.kind = NotificationKind::kWorkflowSucceeded;
  n.conversation_id = "c";
  n.channel_id = "ch";
  n.message_id = "m";
  n.message_seq = -7;
  n.actor = "agent:a";
  n.subject = "user:u";
  n.ask_id = "ask";
  n.reply = true;
  n.deliver_at = kT1;
  n.read_at = kT3;
  n.emailed_at = kT3;
  n.workflow = WorkflowNotice{"f", "t", "r", kT1, "code", "paused", 3};
  return n;
}

WorkspaceRecord workspace_bare() {
  return WorkspaceRecord{"o", "w", "Space", "", "#fff", false, false, WorkspaceStatus::kActive, 0, "u", kT0, kT0,
                         std::nullopt, std::nullopt, std::nullopt};
}

WorkspaceRecord workspace_full() {
  WorkspaceRecord w = workspace_bare();
  w.description = "about";
  w.is_default = true;
  w.auto_join = true;
  w.status = WorkspaceStatus::kArchived;
  w.revision = 9'223'372'036'854'775'807;
  w.archived_at = kT1;
  w.time_zone = "Europe/Budapest";
  w.deletion = WorkspaceDeletion{kT2, "u2", kT3, true};
  return w;
}

WorkspaceMemberRecord member_bare() {
  return WorkspaceMemberRecord{"o", "w", "u", WorkspaceRole::kViewer, JoinedVia::kAdded, std::nullopt, kT0, kT1,
                               MemberType::kUser};
}

WorkspaceMemberRecord member_full() {
  return WorkspaceMemberRecord{"o", "w", "u", WorkspaceRole::kAdmin, JoinedVia::kAutoJoin, std::string("u2"), kT0,
                               kT1, MemberType::kServiceIdentity};
}

FolderRecord folder_bare() {
  return FolderRecord{"o", "w", "d", "root", "Docs", "ruk", std::nullopt, FileStatus::kActive, std::nullopt,
                      std::nullopt, 1, "u", kT0, kT1};
}

FolderRecord folder_full() {
  return FolderRecord{"o", "w", "d", "p", "Docs", "connector", std::string("conn"), FileStatus::kTrashed, kT2,
                      std::string("u2"), 3, "u", kT0, kT1};
}

FileRecord file_bare() {
  return FileRecord{"o", "w", "f", "root", "a.txt", FileStatus::kActive, 1, "v1", std::nullopt, std::nullopt, 0,
                    "text/plain", ScanStatus::kScanning, 1, std::nullopt, std::nullopt, "u", kT0, kT0, "u"};
}

FileRecord file_full() {
  return FileRecord{"o", "w", "f", "d", "a.txt", FileStatus::kTrashed, 2'147'483'647, "v2", -2'147'483'648,
                    std::string("v1"), 10, "text/plain", ScanStatus::kInfected, 4, kT1, std::string("u2"), "u", kT0,
                    kT2, "u3"};
}

EntryRow entry_bare() {
  return EntryRow{"o", "w", "root", EntryKind::kFolder, "docs", "d", "Docs", std::nullopt, std::nullopt,
                  std::nullopt, std::nullopt, std::nullopt, kT0, std::nullopt};
}

EntryRow entry_full() {
  return EntryRow{"o",  "w", "root", EntryKind::kFile, "a.txt", "f", "A.txt", 10, std::string("text/plain"),
                  ScanStatus::kClean, false, 2, kT1, std::string("u")};
}

FileVersionRecord version_bare() {
  return FileVersionRecord{"o", "f", 1, "v", "obj", 0, "sha", "text/plain", std::nullopt, FileVersionSource::kUpload,
                           std::nullopt, std::nullopt, "u", AuthorKind::kUser, ScanStatus::kScanning, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt, kT0};
}

FileVersionRecord version_full() {
  return FileVersionRecord{"o", "f", 3, "v", "obj", 10, "sha", "image/png", std::string("image/x-png"),
                           FileVersionSource::kRestore, std::string("app"), 1, "a", AuthorKind::kAgent,
                           ScanStatus::kClean, std::string("sig"), kT2, std::string("1.0"),
                           ImageDimensions{640, 4'294'967'295u}, kT1};
}

AuditRecord audit_bare() {
  return AuditRecord{"o", kT0, "e", "s", "system", std::nullopt, std::nullopt, std::nullopt, "user", "u", "",
                     RetentionSpan{}, std::nullopt};
}

AuditRecord audit_full() {
  return AuditRecord{"o", kT1, "e", "s", "user", std::string("u"), std::string("w"), std::string("c"), "user", "u",
                     std::string("\x00\x01\xff", 3), RetentionSpan{86'400, 999'999'999}, std::string("key")};
}

QueuedMessageRecord queued_bare() {
  QueuedMessageRecord q;
  q.id = "q";
  q.organisation_id = "o";
  q.conversation_id = "c";
  q.author_id = "u";
  q.text = "hi";
  q.created_at = kT0;
  q.updated_at = kT0;
  return q;
}

QueuedMessageRecord queued_full() {
  QueuedMessageRecord q = queued_bare();
  q.principal_type = MemberType::kServiceIdentity;
  q.api_key_id = "key";
  q.attachments = {ChatAttachment{"f", "a.txt"}, ChatAttachment{"g", "b.txt"}};
  q.model = "m";
  q.agent_id = "a";
  q.context = MessageContext{std::string("o"), std::string("u")};
  q.client_message_id = "cm";
  q.source = QueueSource::kTeams;
  q.relay = ChatTarget{Platform::kTeams, "i", "pw", "ch", std::string("root"), std::string("https://t")};
  q.shared_sources_only = true;
  q.mentions = {"agent:a"};
  q.quote = "m1";
  q.turn_agents = {"a", "b"};
  q.interface_locale = Locale::kIt;
  q.follow_up_of = "m0";
  q.resume_ask_id = "ask";
  q.position = -1;
  q.version = 2;
  q.updated_at = kT2;
  return q;
}

DataExportRecord export_bare() {
  return DataExportRecord{"o", "x", "u", "admin", std::nullopt, DataExportStatus::kQueued, std::nullopt,
                          std::nullopt, "en", kT0, std::nullopt, std::nullopt, std::nullopt};
}

DataExportRecord export_full() {
  return DataExportRecord{"o", "x", "u", "admin", std::string("j"), DataExportStatus::kReady, std::string("obj"),
                          -5, "de", kT0, kT1, kT2, kT3};
}

ChannelRecord channel_bare() {
  ChannelRecord c;
  c.organisation_id = "o";
  c.workspace_id = "w";
  c.id = "ch";
  c.name = "general";
  c.created_by = ActorRef{ActorType::kUser, "u"};
  c.created_at = kT0;
  c.updated_at = kT0;
  return c;
}

ChannelRecord channel_full() {
  ChannelRecord c = channel_bare();
  c.purpose = "talk";
  c.membership = ChannelMembership::kPlatform;
  c.default_agent = "a";
  c.pinned_file_ids = {"f1", "f2"};
  c.created_by = ActorRef{ActorType::kSystem, "sys"};
  c.updates = true;
  c.binding_id = "b";
  c.archived_at = kT1;
  c.platform_deleted_at = kT2;
  return c;
}

ChannelMemberRecord channel_member(std::optional<NotifyLevel> notify) {
  return ChannelMemberRecord{"o", "w", "ch", "u", notify ? std::optional<std::string>("u2") : std::nullopt, kT1,
                             notify};
}

ParticipantRecord participant_bare() {
  ParticipantRecord p;
  p.organisation_id = "o";
  p.conversation_id = "c";
  p.workspace_id = "w";
  p.id = "u";
  p.joined_at = kT0;
  p.updated_at = kT0;
  return p;
}

ParticipantRecord participant_full(NotifyLevel notify) {
  ParticipantRecord p = participant_bare();
  p.participant_type = ParticipantType::kAgent;
  p.id = "a";
  p.state = ParticipantState::kRevoked;
  p.added_by = "u";
  p.last_read = 42;
  p.notify = notify;
  p.pinned = true;
  p.last_read_at = kT1;
  p.archived_at = kT2;
  p.updated_at = kT3;
  return p;
}

UserProfileRecord profile_bare() {
  UserProfileRecord p;
  p.organisation_id = "o";
  p.user_id = "u";
  p.updated_at = kT0;
  return p;
}

UserProfileRecord profile_full() {
  UserProfileRecord p = profile_bare();
  p.title = "Engineer";
  p.about = "About";
  p.status = CustomStatus{std::string(":-D"), std::string("away"), kT1};
  p.do_not_disturb_until = kT2;
  p.notifications.levels = {{"direct", NotifyLevel::kNewPosts}, {"group", NotifyLevel::kAll},
                            {"channel", NotifyLevel::kNewPosts}};
  p.notifications.email_off = {NotificationKind::kAsk, NotificationKind::kMention};
  p.notifications.daily_digest = true;
  p.notifications.delivery = {{"ask", KindDelivery{DeliveryMethod::kChat, DeliveryFrequency::kWeekly}},
                              {"mention", KindDelivery{DeliveryMethod::kEmail, DeliveryFrequency::kDaily}}};
  p.updated_at = kT3;
  return p;
}

AgentProfileRecord agent_profile_bare() {
  return AgentProfileRecord{"o", "w", "a", std::nullopt, std::nullopt, std::nullopt, true, kT0};
}

AgentProfileRecord agent_profile_full() {
  return AgentProfileRecord{"o", "w", "a", std::string("u"), std::string("robot"), std::string("helps"), false, kT1};
}

WorkspaceConversationSettingsRecord settings_bare() {
  WorkspaceConversationSettingsRecord s;
  s.organisation_id = "o";
  s.workspace_id = "w";
  s.updated_at = kT0;
  return s;
}

WorkspaceConversationSettingsRecord settings_full() {
  WorkspaceConversationSettingsRecord s = settings_bare();
  s.agent_conversations = AgentConversations::kShared;
  s.agent_conversations_channel_id = "ch";
  s.invites = InvitePolicy::kCreator;
  s.retention_days = 4'294'967'295u;
  s.email_previews = true;
  s.updated_at = kT1;
  return s;
}

MirrorMessageRecord mirror_message(bool full) {
  return MirrorMessageRecord{"slack:T:C:1", "o", "c", "m", full ? MirrorOrigin::kPlatform : MirrorOrigin::kRuk,
                             full ? Platform::kTeams : Platform::kSlack, "C", "1",
                             full ? std::optional<std::string>("0.5") : std::nullopt, kT1, full, kT0};
}

MirrorThreadRecord mirror_thread(bool full) {
  return MirrorThreadRecord{"o", "c", "w", "b", "i", full ? Platform::kTeams : Platform::kSlack, "T", "C", "root",
                            "key", full ? std::optional<std::string>("https://t") : std::nullopt, kT0};
}

PlatformMemberRecord platform_member(bool full) {
  if (!full) return PlatformMemberRecord{"o", "b", "U1", std::nullopt, kT0, std::nullopt, std::nullopt, std::nullopt,
                                         false};
  return PlatformMemberRecord{"o", "b", "U1", std::string("u"), kT0, kT1, kT2, kT3, true};
}

AskRecord ask(bool full) {
  AskRecord a;
  a.organisation_id = "o";
  a.workspace_id = "w";
  a.id = "k";
  a.agent_id = "a";
  a.acting_for = ActorRef{ActorType::kUser, "u"};
  a.source_conversation_id = "s";
  a.run_id = "r";
  a.chain_id = "c";
  a.text = "Ship it?";
  a.expires_at = kT2;
  a.created_at = kT0;
  if (!full) return a;
  a.kind = AskKind::kApproval;
  a.status = AskStatus::kAnswered;
  a.user_id = "u2";
  a.conversation_id = "cv";
  a.message_id = "m";
  a.options = {"Yes", "No"};
  a.change_set_id = "cs";
  a.channel_id = "ch";
  a.file_ids = {"f1", "f2"};
  a.new_conversation = true;
  a.continuation = AskContinuation{"cv", "helper", "m1", PrincipalType::kServiceIdentity, "key", true};
  a.answer = "Yes";
  a.decision = AskDecision::kApproved;
  a.resolved_by = ActorRef{ActorType::kUser, "u2"};
  a.resolved_at = kT3;
  a.workflow = WorkflowAsk{"f",
                           "fr",
                           "st",
                           2,
                           {"u3", "u4"},
                           R"({"title":"Plan"})",
                           {R"("a.md")", R"({"id":"f3"})"},
                           R"("Draft")",
                           R"({"type":"string"})",
                           R"("Draft!")",
                           true,
                           true,
                           AskItemList{{R"({"n":1})", R"({"n":2})"},
                                       "n",
                                       {"n"},
                                       R"({"type":"object"})",
                                       {ItemDecision{ItemVerdict::kEdited, R"({"n":3})", "Keep"},
                                        ItemDecision{ItemVerdict::kRejected, std::nullopt, std::nullopt}},
                                       {AskOptionEffect{"Keep", "Board", "Todo"}}},
                           {AskOptionEffect{"Keep", "Board", std::nullopt}},
                           kT1};
  a.activation = ActivationAsk{ActivationTarget::kApp,
                               "app1",
                               "h2",
                               "h1",
                               7,
                               6,
                               LocalisedText{"Board", "Tafel", "Tableau", "Tablero", "Bacheca", "Pinakas", ""},
                               {"egress", "secrets"},
                               {ActivationReach{"access", "read"}, ActivationReach{"egress", "api.example.com"}},
                               ActivationChanges{1, 2, 3},
                               true};
  return a;
}

std::vector<Golden> goldens() {
  return {
      golden("organisation bare", organisation_bare(),
             R"({"id":"o","slug":"acme","name":"Acme","logo":null,"brand_color":null,)"
             R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00.123456789Z",)"
             R"("user_count":0,"login_config":{"password_enabled":true,"magic_link_enabled":true,)"
             R"("passkey_enabled":true,"mfa_required":false,"sso_enforced":false,"jit_provisioning":false,)"
             R"("session_ttl_minutes":720,"allowed_domains":[],"identity_providers":[]},"terms":null,)"
             R"("issuer_org_id":null,"default_locale":null,"default_workspace_id":null,)"
             R"("members_create_workspaces":true,"app_approval":"workspace_admins"})"),
      golden("organisation full", organisation_full(),
             R"({"id":"o","slug":"acme","name":"Acme",)"
             R"("logo":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.png",)"
             R"("brand_color":"#123456","created_at":"2024-05-01T12:00:00Z",)"
             R"("updated_at":"2024-05-01T12:00:00.123456789Z","user_count":12,)"
             R"("login_config":{"password_enabled":false,"magic_link_enabled":false,"passkey_enabled":false,)"
             R"("mfa_required":true,"sso_enforced":true,"jit_provisioning":true,)"
             R"("session_ttl_minutes":4294967295,"allowed_domains":["acme.test","b.test"],)"
             R"("identity_providers":[{"id":"i1","issuer_idp_id":"x1","kind":"entra","display_name":"Entra",)"
             R"("issuer_url":"https://i","client_id":"client","scopes":["openid","email"],)"
             R"("tenant_id":"tenant"},{"id":"i2","issuer_idp_id":"x2","kind":"saml","display_name":"SAML",)"
             R"("issuer_url":null,"client_id":null,"scopes":[],"tenant_id":null}]},"terms":{"version":"v2",)"
             R"("accepted_at":"2024-05-01T12:00:00.250Z"},"issuer_org_id":"iss","default_locale":"hu",)"
             R"("default_workspace_id":"w","members_create_workspaces":false,"app_approval":"org_admins"})"),
      golden("user bare", user_bare(),
             R"({"id":"u","organisation_id":"o","email":"A@x.test","email_lower":"a@x.test",)"
             R"("display_name":"Ann \"A\" \\ \n","search_prefixes":[],"role":"member","status":"active",)"
             R"("platform_admin":false,"avatar_url":null,"avatar":null,"last_login_at":null,)"
             R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00Z","terms":null,)"
             R"("identity":null,"locale":null,"invite_sent_at":null})"),
      golden("user full", user_full(),
             R"({"id":"u","organisation_id":"o","email":"A@x.test","email_lower":"a@x.test",)"
             R"("display_name":"Ann \"A\" \\ \n","search_prefixes":["a","an"],"role":"owner",)"
             R"("status":"deactivated","platform_admin":true,"avatar_url":"https://a",)"
             R"("avatar":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.png",)"
             R"("last_login_at":"2024-05-01T12:00:00.123456789Z","created_at":"2024-05-01T12:00:00Z",)"
             R"("updated_at":"2024-05-01T12:00:00Z","terms":{"version":"v1",)"
             R"("accepted_at":"2024-05-01T12:00:00.001500Z"},"identity":{"issuer":"iss","subject":"sub"},)"
             R"("locale":"fr","invite_sent_at":"2024-05-01T12:00:00.250Z"})"),
      golden("session bare", session_bare(),
             R"({"token_hash":"h","user_id":"u","organisation_id":"o","subject":"s",)"
             R"("refresh_token_enc":null,"id_token_enc":null,"auth_method":"local",)"
             R"("created_at":"2024-05-01T12:00:00Z","expires_at":"2024-05-01T12:00:00.250Z",)"
             R"("checked_at":"2024-05-01T12:00:00.123456789Z","reauthenticated_at":null})"),
      golden("session full", session_full(),
             R"({"token_hash":"h","user_id":"u","organisation_id":"o","subject":"s","refresh_token_enc":"r",)"
             R"("id_token_enc":"i","auth_method":"local","created_at":"2024-05-01T12:00:00Z",)"
             R"("expires_at":"2024-05-01T12:00:00.250Z","checked_at":"2024-05-01T12:00:00.123456789Z",)"
             R"("reauthenticated_at":"2024-05-01T12:00:00.001500Z"})"),
      golden("conversation bare", conversation_bare(),
             R"({"id":"c","organisation_id":"o","user_id":"u","title":"Title","message_count":-2,)"
             R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00.123456789Z",)"
             R"("workspace_id":null,"visibility":null,"agent_id":null,"chat_origin":null,"pinned":false,)"
             R"("created_by":null,"status":null,"assignee":null,"last_message_at":null,"channel_id":null,)"
             R"("reply_stats":null})"),
      golden("conversation full", conversation_full(),
             R"({"id":"c","organisation_id":"o","user_id":"u","title":"Title","message_count":-2,)"
             R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00.123456789Z",)"
             R"("workspace_id":"w","visibility":"channel","agent_id":"a","chat_origin":{"platform":"teams",)"
             R"("binding_id":"b","channel_name":"general"},"pinned":true,)"
             R"("created_by":{"type":"platform_user","id":"p"},"status":"waiting","assignee":"u2",)"
             R"("last_message_at":"2024-05-01T12:00:00.250Z","channel_id":"ch",)"
             R"("reply_stats":{"through_seq":9,"opened":true,"count":4,)"
             R"("last_at":"2024-05-01T12:00:00.001500Z","last_by":{"type":"service_identity","id":"si"},)"
             R"("recent_authors":["u","u2"]}})"),
      golden("conversation partial", conversation_partial(),
             R"({"id":"c","organisation_id":"o","user_id":"u","title":"Title","message_count":-2,)"
             R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00.123456789Z",)"
             R"("workspace_id":null,"visibility":null,"agent_id":null,"chat_origin":{"platform":"slack"},)"
             R"("pinned":false,"created_by":null,"status":null,"assignee":null,"last_message_at":null,)"
             R"("channel_id":null,"reply_stats":{"through_seq":0,"opened":false,"count":0,)"
             R"("recent_authors":[]}})"),
      golden("message", StoredMessage{"m", -3, kT1, R"({"text":"hi"})", "[]"},
             R"({"id":"m","seq":-3,"created_at":"2024-05-01T12:00:00.123456789Z",)"
             R"("chat_json":"{\"text\":\"hi\"}","api_json":"[]"})"),
      golden("claim bare", StoredClaim{"run", std::nullopt, kT1},
             R"({"run_id":"run","client_message_id":null,"claimed_at":"2024-05-01T12:00:00.123456789Z"})"),
      golden("claim full", StoredClaim{"run", std::string("cm"), kT0},
             R"({"run_id":"run","client_message_id":"cm","claimed_at":"2024-05-01T12:00:00Z"})"),
      golden("job bare", job_bare(),
             R"({"id":"j","job_type":"agent.turn","organisation_id":null,"created_by":null,)"
             R"("resource_id":null,"status":"queued","attempts":0,"max_attempts":3,"priority":"normal",)"
             R"("payload":null,"progress":null,"result":null,"error":null,"idempotency_key":null,)"
             R"("cancel_requested":false,"timeout_ms":60000,"created_at":"2024-05-01T12:00:00Z",)"
             R"("not_before":null,"started_at":null,"heartbeat_at":null,"finished_at":null,)"
             R"("attempt_token":null,"run_token":null})"),
      golden("job full", job_full(),
             R"({"id":"j","job_type":"agent.turn","organisation_id":"o","created_by":"u","resource_id":"r",)"
             R"("status":"dead","attempts":-2147483648,"max_attempts":2147483647,"priority":"high",)"
             R"("payload":{"b":[1,2.5,"x",null,true],"a":{}},"progress":0.25,"result":"done",)"
             R"("error":{"code":"timeout","message":"took too long"},"idempotency_key":"k",)"
             R"("cancel_requested":true,"timeout_ms":18446744073709551615,)"
             R"("created_at":"2024-05-01T12:00:00Z","not_before":"2024-05-01T12:00:00.123456789Z",)"
             R"("started_at":"2024-05-01T12:00:00.250Z","heartbeat_at":"2024-05-01T12:00:00.001500Z",)"
             R"("finished_at":"2024-05-01T12:00:00.001500Z","attempt_token":"at","run_token":"rt"})"),
      golden("event bare", event_bare(),
             R"({"id":"e","shard":0,"subject":"test.changed","organisation_id":"o","payload":[],)"
             R"("created_at":"2024-05-01T12:00:00Z","email":null})"),
      golden("event full", event_full(),
             R"({"id":"e","shard":15,"subject":"test.changed","organisation_id":"o","payload":[0,255,7],)"
             R"("created_at":"2024-05-01T12:00:00.123456789Z","email":{"id":"m","sealed":"sealed"}})"),
      golden("push bare", push_bare(),
             R"({"organisation_id":"o","user_id":"u","id":"p","kind":"web_push","endpoint":"https://push",)"
             R"("kinds":[],"locale":"en","created_at":"2024-05-01T12:00:00Z",)"
             R"("updated_at":"2024-05-01T12:00:00Z","failures":0})"),
      golden("push full", push_full(),
             R"({"organisation_id":"o","user_id":"u","id":"p","kind":"apns","endpoint":"https://push",)"
             R"("p256dh":"key","auth":"secret","kinds":["mention","ask"],"locale":"en","user_agent":"agent",)"
             R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00Z",)"
             R"("last_success_at":"2024-05-01T12:00:00.250Z","failures":4294967295})"),
      golden("notification bare", notification_bare(),
             R"({"organisation_id":"o","user_id":"u","id":"n","kind":"message","workspace_id":"w",)"
             R"("conversation_id":null,"channel_id":null,"message_id":null,"message_seq":null,"actor":null,)"
             R"("subject":null,"ask_id":null,"created_at":"2024-05-01T12:00:00Z","deliver_at":null,)"
             R"("expires_at":"2024-05-01T12:00:00.250Z","read_at":null,"emailed_at":null,"workflow":null})"),
      golden("notification full", notification_full(),
             R"({"organisation_id":"o","user_id":"u","id":"n","kind":"workflow_succeeded",)"
             R"("workspace_id":"w","conversation_id":"c","channel_id":"ch","message_id":"m",)"
             R"("message_seq":-7,"actor":"agent:a","subject":"user:u","ask_id":"ask","reply":true,)"
             R"("created_at":"2024-05-01T12:00:00Z","deliver_at":"2024-05-01T12:00:00.123456789Z",)"
             R"("expires_at":"2024-05-01T12:00:00.250Z","read_at":"2024-05-01T12:00:00.001500Z",)"
             R"("emailed_at":"2024-05-01T12:00:00.001500Z","workflow":{"workflow_id":"f","trigger_id":"t",)"
             R"("run_id":"r","run_at":"2024-05-01T12:00:00.123456789Z","failure_code":"code",)"
             R"("paused_reason":"paused","count":3}})"),
      golden("space bare", workspace_bare(),
             R"({"organisation_id":"o","id":"w","name":"Space","description":"","colour":"#fff",)"
             R"("is_default":false,"auto_join":false,"status":"active","revision":0,"created_by":"u",)"
             R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00Z","archived_at":null,)"
             R"("time_zone":null,"deletion":null})"),
      golden("space full", workspace_full(),
             R"({"organisation_id":"o","id":"w","name":"Space","description":"about","colour":"#fff",)"
             R"("is_default":true,"auto_join":true,"status":"archived","revision":9223372036854775807,)"
             R"("created_by":"u","created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00Z",)"
             R"("archived_at":"2024-05-01T12:00:00.123456789Z","time_zone":"Europe/Budapest",)"
             R"("deletion":{"deleted_at":"2024-05-01T12:00:00.250Z","deleted_by":"u2",)"
             R"("purge_after":"2024-05-01T12:00:00.001500Z","active_before":true}})"),
      golden("space member bare", member_bare(),
             R"({"organisation_id":"o","workspace_id":"w","user_id":"u","workspace_role":"viewer",)"
             R"("joined_via":"added","added_by":null,"joined_at":"2024-05-01T12:00:00Z",)"
             R"("updated_at":"2024-05-01T12:00:00.123456789Z","member_type":"user"})"),
      golden("space member full", member_full(),
             R"({"organisation_id":"o","workspace_id":"w","user_id":"u","workspace_role":"admin",)"
             R"("joined_via":"auto_join","added_by":"u2","joined_at":"2024-05-01T12:00:00Z",)"
             R"("updated_at":"2024-05-01T12:00:00.123456789Z","member_type":"service_identity"})"),
      golden("folder bare", folder_bare(),
             R"({"organisation_id":"o","workspace_id":"w","id":"d","parent_id":"root","name":"Docs",)"
             R"("source":"ruk","connection_id":null,"status":"active","trashed_at":null,"trashed_by":null,)"
             R"("revision":1,"created_by":"u","created_at":"2024-05-01T12:00:00Z",)"
             R"("updated_at":"2024-05-01T12:00:00.123456789Z"})"),
      golden("folder full", folder_full(),
             R"({"organisation_id":"o","workspace_id":"w","id":"d","parent_id":"p","name":"Docs",)"
             R"("source":"connector","connection_id":"conn","status":"trashed",)"
             R"("trashed_at":"2024-05-01T12:00:00.250Z","trashed_by":"u2","revision":3,"created_by":"u",)"
             R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00.123456789Z"})"),
      golden("file bare", file_bare(),
             R"({"organisation_id":"o","workspace_id":"w","id":"f","parent_id":"root","name":"a.txt",)"
             R"("status":"active","current_version":1,"current_version_id":"v1","served_version":null,)"
             R"("served_version_id":null,"size_bytes":0,"content_type":"text/plain",)"
             R"("scan_status":"scanning","revision":1,"trashed_at":null,"trashed_by":null,"created_by":"u",)"
             R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00Z","updated_by":"u"})"),
      golden("file full", file_full(),
             R"({"organisation_id":"o","workspace_id":"w","id":"f","parent_id":"d","name":"a.txt",)"
             R"("status":"trashed","current_version":2147483647,"current_version_id":"v2",)"
             R"("served_version":-2147483648,"served_version_id":"v1","size_bytes":10,)"
             R"("content_type":"text/plain","scan_status":"infected","revision":4,)"
             R"("trashed_at":"2024-05-01T12:00:00.123456789Z","trashed_by":"u2","created_by":"u",)"
             R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00.250Z",)"
             R"("updated_by":"u3"})"),
      golden("entry bare", entry_bare(),
             R"({"organisation_id":"o","workspace_id":"w","parent_id":"root","kind":"folder",)"
             R"("name_key":"docs","id":"d","name":"Docs","size_bytes":null,"content_type":null,)"
             R"("scan_status":null,"has_served_version":null,"current_version":null,)"
             R"("updated_at":"2024-05-01T12:00:00Z","updated_by":null})"),
      golden("entry full", entry_full(),
             R"({"organisation_id":"o","workspace_id":"w","parent_id":"root","kind":"file",)"
             R"("name_key":"a.txt","id":"f","name":"A.txt","size_bytes":10,"content_type":"text/plain",)"
             R"("scan_status":"clean","has_served_version":false,"current_version":2,)"
             R"("updated_at":"2024-05-01T12:00:00.123456789Z","updated_by":"u"})"),
      golden("version bare", version_bare(),
             R"({"organisation_id":"o","file_id":"f","version":1,"id":"v","object_key":"obj","size_bytes":0,)"
             R"("sha256":"sha","content_type":"text/plain","declared_type":null,"source":"upload",)"
             R"("source_app":null,"restored_from":null,"author_id":"u","author_kind":"user",)"
             R"("scan_status":"scanning","scan_detail":null,"scanned_at":null,"engine_version":null,)"
             R"("dimensions":null,"created_at":"2024-05-01T12:00:00Z"})"),
      golden("version full", version_full(),
             R"({"organisation_id":"o","file_id":"f","version":3,"id":"v","object_key":"obj",)"
             R"("size_bytes":10,"sha256":"sha","content_type":"image/png","declared_type":"image/x-png",)"
             R"("source":"restore","source_app":"app","restored_from":1,"author_id":"a",)"
             R"("author_kind":"agent","scan_status":"clean","scan_detail":"sig",)"
             R"("scanned_at":"2024-05-01T12:00:00.250Z","engine_version":"1.0","dimensions":{"width":640,)"
             R"("height":4294967295},"created_at":"2024-05-01T12:00:00.123456789Z"})"),
      golden("trash", TrashRecord{"o", "w", kT1, "f", EntryKind::kFolder, "n", "root", "u", kT2},
             R"({"organisation_id":"o","workspace_id":"w","trashed_at":"2024-05-01T12:00:00.123456789Z",)"
             R"("id":"f","kind":"folder","name":"n","original_parent_id":"root","trashed_by":"u",)"
             R"("purge_after":"2024-05-01T12:00:00.250Z"})"),
      golden("pending scan", PendingScan{"o", "w", "f", -3, "v", kT1},
             R"({"organisation_id":"o","workspace_id":"w","file_id":"f","version":-3,"version_id":"v",)"
             R"("created_at":"2024-05-01T12:00:00.123456789Z"})"),
      golden("pending object", PendingObject{"obj", "o", kT3},
             R"({"object_key":"obj","organisation_id":"o","created_at":"2024-05-01T12:00:00.001500Z"})"),
      golden("audit bare", audit_bare(),
             R"({"organisation_id":"o","occurred_at":"2024-05-01T12:00:00Z","event_id":"e","subject":"s",)"
             R"("actor_type":"system","actor_user_id":null,"workspace_id":null,"conversation_id":null,)"
             R"("target_type":"user","target_id":"u","envelope":[],"retention":{"secs":0,"nanos":0}})"),
      golden("audit full", audit_full(),
             R"({"organisation_id":"o","occurred_at":"2024-05-01T12:00:00.123456789Z","event_id":"e",)"
             R"("subject":"s","actor_type":"user","actor_user_id":"u","workspace_id":"w",)"
             R"("conversation_id":"c","target_type":"user","target_id":"u","envelope":[0,1,255],)"
             R"("api_key_id":"key","retention":{"secs":86400,"nanos":999999999}})"),
      golden("queued bare", queued_bare(),
             R"({"id":"q","organisation_id":"o","conversation_id":"c","author_id":"u",)"
             R"("principal_type":"user","api_key_id":null,"text":"hi","attachments":[],"model":null,)"
             R"("agent_id":null,"context":{},"client_message_id":null,"source":"web","relay":null,)"
             R"("shared_sources_only":false,"mentions":[],"turn_agents":[],"follow_up_of":null,)"
             R"("resume_ask_id":null,"position":0,"version":0,"created_at":"2024-05-01T12:00:00Z",)"
             R"("updated_at":"2024-05-01T12:00:00Z"})"),
      golden("queued full", queued_full(),
             R"({"id":"q","organisation_id":"o","conversation_id":"c","author_id":"u",)"
             R"("principal_type":"service_identity","api_key_id":"key","text":"hi",)"
             R"("attachments":[{"file_id":"f","name":"a.txt"},{"file_id":"g","name":"b.txt"}],"model":"m",)"
             R"("agent_id":"a","context":{"organisation_id":"o","user_id":"u"},"client_message_id":"cm",)"
             R"("source":"teams","relay":{"platform":"teams","installation_id":"i",)"
             R"("platform_workspace_id":"pw","channel_id":"ch","thread_root":"root",)"
             R"("teams_service_url":"https://t"},"shared_sources_only":true,"mentions":["agent:a"],)"
             R"("quote":"m1","turn_agents":["a","b"],"interface_locale":"it","follow_up_of":"m0",)"
             R"("resume_ask_id":"ask","position":-1,"version":2,"created_at":"2024-05-01T12:00:00Z",)"
             R"("updated_at":"2024-05-01T12:00:00.250Z"})"),
      golden("feedback", FeedbackRecord{"m", "u", Feedback::kDown, kT1},
             R"({"message_id":"m","user_id":"u","rating":"down","rated_at":"2024-05-01T12:00:00.123456789Z"})"),
      golden("fork bare", ForkRecord{5, -1, false, std::nullopt, kT0},
             R"({"fork_seq":5,"variant":-1,"active":false,"tail":null,"created_at":"2024-05-01T12:00:00Z"})"),
      golden("fork full", ForkRecord{-5, 2, true, std::string(R"({"messages":[]})"), kT1},
             R"({"fork_seq":-5,"variant":2,"active":true,"tail":"{\"messages\":[]}",)"
             R"("created_at":"2024-05-01T12:00:00.123456789Z"})"),
      golden("export bare", export_bare(),
             R"({"organisation_id":"o","id":"x","subject_user_id":"u","requested_by":"admin","job_id":null,)"
             R"("status":"queued","object_key":null,"size_bytes":null,"locale":"en",)"
             R"("created_at":"2024-05-01T12:00:00Z","completed_at":null,"expires_at":null,)"
             R"("downloaded_at":null})"),
      golden("export full", export_full(),
             R"({"organisation_id":"o","id":"x","subject_user_id":"u","requested_by":"admin","job_id":"j",)"
             R"("status":"ready","object_key":"obj","size_bytes":-5,"locale":"de",)"
             R"("created_at":"2024-05-01T12:00:00Z","completed_at":"2024-05-01T12:00:00.123456789Z",)"
             R"("expires_at":"2024-05-01T12:00:00.250Z","downloaded_at":"2024-05-01T12:00:00.001500Z"})"),
      golden("channel bare", channel_bare(),
             R"({"organisation_id":"o","workspace_id":"w","id":"ch","name":"general","purpose":"",)"
             R"("membership":"open","default_agent":null,"pinned_file_ids":[],"created_by":{"type":"user",)"
             R"("id":"u"},"updates":false,"binding_id":null,"archived_at":null,)"
             R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00Z",)"
             R"("platform_deleted_at":null})"),
      golden("channel full", channel_full(),
             R"({"organisation_id":"o","workspace_id":"w","id":"ch","name":"general","purpose":"talk",)"
             R"("membership":"platform","default_agent":"a","pinned_file_ids":["f1","f2"],)"
             R"("created_by":{"type":"system","id":"sys"},"updates":true,"binding_id":"b",)"
             R"("archived_at":"2024-05-01T12:00:00.123456789Z","created_at":"2024-05-01T12:00:00Z",)"
             R"("updated_at":"2024-05-01T12:00:00Z","platform_deleted_at":"2024-05-01T12:00:00.250Z"})"),
      golden("channel member bare", channel_member(std::nullopt),
             R"({"organisation_id":"o","workspace_id":"w","channel_id":"ch","user_id":"u","added_by":null,)"
             R"("joined_at":"2024-05-01T12:00:00.123456789Z","notify":null})"),
      golden("channel member mentions", channel_member(NotifyLevel::kMentions),
             R"({"organisation_id":"o","workspace_id":"w","channel_id":"ch","user_id":"u","added_by":"u2",)"
             R"("joined_at":"2024-05-01T12:00:00.123456789Z","notify":"mentions"})"),
      golden("channel member new posts", channel_member(NotifyLevel::kNewPosts),
             R"({"organisation_id":"o","workspace_id":"w","channel_id":"ch","user_id":"u","added_by":"u2",)"
             R"("joined_at":"2024-05-01T12:00:00.123456789Z","notify":"mentions","notify_new_posts":true})"),
      golden("participant bare", participant_bare(),
             R"({"organisation_id":"o","conversation_id":"c","workspace_id":"w","participant_type":"user",)"
             R"("id":"u","state":"active","added_by":null,"joined_at":"2024-05-01T12:00:00Z",)"
             R"("last_read":null,"notify":null,"pinned":false,"last_read_at":null,"archived_at":null,)"
             R"("updated_at":"2024-05-01T12:00:00Z"})"),
      golden("participant full", participant_full(NotifyLevel::kNone),
             R"({"organisation_id":"o","conversation_id":"c","workspace_id":"w","participant_type":"agent",)"
             R"("id":"a","state":"revoked","added_by":"u","joined_at":"2024-05-01T12:00:00Z","last_read":42,)"
             R"("notify":"none","pinned":true,"last_read_at":"2024-05-01T12:00:00.123456789Z",)"
             R"("archived_at":"2024-05-01T12:00:00.250Z","updated_at":"2024-05-01T12:00:00.001500Z"})"),
      golden("participant new posts", participant_full(NotifyLevel::kNewPosts),
             R"({"organisation_id":"o","conversation_id":"c","workspace_id":"w","participant_type":"agent",)"
             R"("id":"a","state":"revoked","added_by":"u","joined_at":"2024-05-01T12:00:00Z","last_read":42,)"
             R"("notify":"mentions","notify_new_posts":true,"pinned":true,)"
             R"("last_read_at":"2024-05-01T12:00:00.123456789Z","archived_at":"2024-05-01T12:00:00.250Z",)"
             R"("updated_at":"2024-05-01T12:00:00.001500Z"})"),
      golden("profile bare", profile_bare(),
             R"({"organisation_id":"o","user_id":"u","title":null,"about":null,"status":null,)"
             R"("do_not_disturb_until":null,"notifications":{"levels":{},"email_off":[],)"
             R"("daily_digest":false,"delivery":{}},"updated_at":"2024-05-01T12:00:00Z"})"),
      golden("profile full", profile_full(),
             R"({"organisation_id":"o","user_id":"u","title":"Engineer","about":"About",)"
             R"("status":{"emoji":":-D","text":"away","until":"2024-05-01T12:00:00.123456789Z"},)"
             R"("do_not_disturb_until":"2024-05-01T12:00:00.250Z",)"
             R"("notifications":{"levels":{"channel":"mentions","direct":"mentions","group":"all"},)"
             R"("new_posts_levels":["channel","direct"],"email_off":["ask","mention"],"daily_digest":true,)"
             R"("delivery":{"ask":{"method":"chat","frequency":"weekly"},"mention":{"method":"email",)"
             R"("frequency":"daily"}}},"updated_at":"2024-05-01T12:00:00.001500Z"})"),
      golden("agent profile bare", agent_profile_bare(),
             R"({"organisation_id":"o","workspace_id":"w","agent_id":"a","owner_user_id":null,"avatar":null,)"
             R"("description":null,"may_start_conversations":true,"updated_at":"2024-05-01T12:00:00Z"})"),
      golden("agent profile full", agent_profile_full(),
             R"({"organisation_id":"o","workspace_id":"w","agent_id":"a","owner_user_id":"u",)"
             R"("avatar":"robot","description":"helps","may_start_conversations":false,)"
             R"("updated_at":"2024-05-01T12:00:00.123456789Z"})"),
      golden("space settings bare", settings_bare(),
             R"({"organisation_id":"o","workspace_id":"w","agent_conversations":"private_allowed",)"
             R"("invites":"participants","retention_days":null,"email_previews":false,)"
             R"("updated_at":"2024-05-01T12:00:00Z"})"),
      golden("space settings full", settings_full(),
             R"({"organisation_id":"o","workspace_id":"w","agent_conversations":"shared",)"
             R"("agent_conversations_channel_id":"ch","invites":"creator","retention_days":4294967295,)"
             R"("email_previews":true,"updated_at":"2024-05-01T12:00:00.123456789Z"})"),
      golden("mirror message bare", mirror_message(false),
             R"({"platform_message_key":"slack:T:C:1","organisation_id":"o","conversation_id":"c",)"
             R"("message_id":"m","origin":"ruk","platform":"slack","channel":"C","platform_message_id":"1",)"
             R"("thread":null,"platform_at":"2024-05-01T12:00:00.123456789Z","deleted":false,)"
             R"("created_at":"2024-05-01T12:00:00Z"})"),
      golden("mirror message full", mirror_message(true),
             R"({"platform_message_key":"slack:T:C:1","organisation_id":"o","conversation_id":"c",)"
             R"("message_id":"m","origin":"platform","platform":"teams","channel":"C",)"
             R"("platform_message_id":"1","thread":"0.5","platform_at":"2024-05-01T12:00:00.123456789Z",)"
             R"("deleted":true,"created_at":"2024-05-01T12:00:00Z"})"),
      golden("mirror thread bare", mirror_thread(false),
             R"({"organisation_id":"o","conversation_id":"c","workspace_id":"w","binding_id":"b",)"
             R"("installation_id":"i","platform":"slack","platform_workspace_id":"T","channel":"C",)"
             R"("thread_root":"root","thread_key":"key","teams_service_url":null,)"
             R"("created_at":"2024-05-01T12:00:00Z"})"),
      golden("mirror thread full", mirror_thread(true),
             R"({"organisation_id":"o","conversation_id":"c","workspace_id":"w","binding_id":"b",)"
             R"("installation_id":"i","platform":"teams","platform_workspace_id":"T","channel":"C",)"
             R"("thread_root":"root","thread_key":"key","teams_service_url":"https://t",)"
             R"("created_at":"2024-05-01T12:00:00Z"})"),
      golden("platform member bare", platform_member(false),
             R"({"organisation_id":"o","binding_id":"b","platform_user_id":"U1","user_id":null,)"
             R"("updated_at":"2024-05-01T12:00:00Z","added_at":null,"removed_at":null,"confirmed_at":null,)"
             R"("listed":false})"),
      golden("platform member full", platform_member(true),
             R"({"organisation_id":"o","binding_id":"b","platform_user_id":"U1","user_id":"u",)"
             R"("updated_at":"2024-05-01T12:00:00Z","added_at":"2024-05-01T12:00:00.123456789Z",)"
             R"("removed_at":"2024-05-01T12:00:00.250Z","confirmed_at":"2024-05-01T12:00:00.001500Z",)"
             R"("listed":true})"),
      golden("placeholder", PlaceholderRecord{"p", "o", Platform::kTeams, "T", "U1", "Ann", kT1},
             R"({"id":"p","organisation_id":"o","platform":"teams","platform_workspace_id":"T",)"
             R"("platform_user_id":"U1","display_name":"Ann","created_at":"2024-05-01T12:00:00.123456789Z"})"),
      golden("ask bare", ask(false),
             R"({"organisation_id":"o","workspace_id":"w","id":"k","kind":"question","status":"open",)"
             R"("agent_id":"a","acting_for":{"type":"user","id":"u"},"user_id":null,"conversation_id":null,)"
             R"("message_id":null,"source_conversation_id":"s","run_id":"r","chain_id":"c","text":"Ship it?",)"
             R"("options":[],"change_set_id":null,"channel_id":null,"file_ids":[],"new_conversation":false,)"
             R"("continuation":null,"answer":null,"decision":null,"resolved_by":null,)"
             R"("expires_at":"2024-05-01T12:00:00.250Z","created_at":"2024-05-01T12:00:00Z","resolved_at":null})"),
      golden("ask full", ask(true),
             R"({"organisation_id":"o","workspace_id":"w","id":"k","kind":"approval","status":"answered",)"
             R"("agent_id":"a","acting_for":{"type":"user","id":"u"},"user_id":"u2","conversation_id":"cv",)"
             R"("message_id":"m","source_conversation_id":"s","run_id":"r","chain_id":"c","text":"Ship it?",)"
             R"("options":["Yes","No"],"change_set_id":"cs","channel_id":"ch","file_ids":["f1","f2"],)"
             R"("new_conversation":true,"continuation":{"conversation_id":"cv","turn_agent":"helper","model":"m1",)"
             R"("principal_type":"service_identity","api_key_id":"key","fail_on_expiry":true},"answer":"Yes",)"
             R"("decision":"approved","resolved_by":{"type":"user","id":"u2"},)"
             R"("expires_at":"2024-05-01T12:00:00.250Z","created_at":"2024-05-01T12:00:00Z",)"
             R"("resolved_at":"2024-05-01T12:00:00.001500Z",)"
             R"("workflow":{"workflow_id":"f","run_id":"fr","step_id":"st","attempt":2,"answerers":["u3","u4"],)"
             R"("details":{"title":"Plan"},"files":["a.md",{"id":"f3"}],"review":"Draft",)"
             R"("review_schema":{"type":"string"},"value":"Draft!","edited":true,"test":true,)"
             R"("items":{"values":[{"n":1},{"n":2}],"label":"n","edit":["n"],"schema":{"type":"object"},)"
             R"("decisions":[{"verdict":"edited","value":{"n":3},"option":"Keep"},{"verdict":"rejected","value":null}],)"
             R"("options":[{"label":"Keep","adds_to":"Board","column":"Todo"}]},)"
             R"("options":[{"label":"Keep","adds_to":"Board"}],"reminded_at":"2024-05-01T12:00:00.123456789Z"},)"
             R"("activation":{"target":"app","target_id":"app1","version":"h2","previous_version":"h1",)"
             R"("version_number":7,"previous_version_number":6,"name":{"en":"Board","de":"Tafel","fr":"Tableau",)"
             R"("es":"Tablero","it":"Bacheca","el":"Pinakas"},"needs_admin":["egress","secrets"],)"
             R"("reach":[{"kind":"access","value":"read"},{"kind":"egress","value":"api.example.com"}],)"
             R"("changes":{"added":1,"removed":2,"modified":3},"superseded":true}})"),
      golden("agent mute", AgentMuteRecord{"o", "u", "w", "a", kT1},
             R"({"organisation_id":"o","user_id":"u","workspace_id":"w","agent_id":"a",)"
             R"("muted_at":"2024-05-01T12:00:00.123456789Z"})"),
  };
}

// Every record type is written byte for byte as before and reads back from that text.
TEST(BodyGolden, WritesTheGoldenTextAndReadsItBack) {
  for (const auto& g : goldens()) {
    EXPECT_EQ(g.write(), g.text) << g.name;
    EXPECT_EQ(g.read_back(g.text), "") << g.name;
  }
}


struct Refusal {
  std::string name;
  std::function<std::string(std::string_view)> read;  // the refusal's text, or "read"
  std::string body;
  std::string text;
};

template <class T>
std::function<std::string(std::string_view)> refusal_of() {
  return [](std::string_view body) -> std::string {
    auto r = read_body<T>(body);
    if (r) return "read";
    EXPECT_EQ(r.error().kind(), StoreErrorKind::kBackend);
    return r.error().text();
  };
}

// A body that is complete but for the tail, so that each case adds or breaks one member.
const std::string kSession =
    R"({"token_hash":"h","user_id":"u","organisation_id":"o","subject":"s","auth_method":"local",)"
    R"("created_at":"2024-05-01T12:00:00Z","expires_at":"2024-05-01T12:00:00Z")";
const std::string kSpace =
    R"({"organisation_id":"o","id":"w","name":"N","description":"d","is_default":false,"auto_join":false,)"
    R"("revision":1,"created_by":"u","created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00Z")";
const std::string kVersion =
    R"({"organisation_id":"o","file_id":"f","id":"v","object_key":"k","sha256":"x","content_type":"t",)"
    R"("source":"upload","author_id":"u","author_kind":"user","created_at":"2024-05-01T12:00:00Z",)"
    R"("version":1,"scan_status":"clean")";
const std::string kOrganisation =
    R"({"id":"o","slug":"s","name":"n","created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00Z",)"
    R"("user_count":0)";
const std::string kUser =
    R"({"id":"u","organisation_id":"o","email":"e","email_lower":"e","display_name":"d","role":"owner",)"
    R"("status":"active","platform_admin":false,"created_at":"2024-05-01T12:00:00Z",)"
    R"("updated_at":"2024-05-01T12:00:00Z")";
const std::string kEvent =
    R"({"id":"e","shard":1,"subject":"s","organisation_id":"o","created_at":"2024-05-01T12:00:00Z")";
const std::string kQueued =
    R"({"id":"q","organisation_id":"o","conversation_id":"c","author_id":"u","text":"hi","source":"web",)"
    R"("position":3,"version":1,"created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00Z")";
const std::string kProfile = R"({"organisation_id":"o","user_id":"u","updated_at":"2024-05-01T12:00:00Z")";
const std::string kMember =
    R"({"organisation_id":"o","workspace_id":"w","channel_id":"c","user_id":"u","joined_at":"2024-05-01T12:00:00Z")";
const std::string kAudit =
    R"({"organisation_id":"o","occurred_at":"2024-05-01T12:00:00Z","event_id":"e","subject":"s",)"
    R"("actor_type":"user","target_type":"user","target_id":"u","envelope":[])";
const std::string kJob =
    R"({"id":"j","job_type":"t","status":"queued","max_attempts":1,"priority":"normal","payload":null,)"
    R"("cancel_requested":false,"timeout_ms":1,"created_at":"2024-05-01T12:00:00Z")";

std::vector<Refusal> refusals() {
  return {
      {"not json", refusal_of<SessionRecord>(), R"({"token_hash":)", "incomplete JSON at offset 14"},
      {"trailing text", refusal_of<SessionRecord>(), kSession + R"(,"checked_at":"2024-05-01T12:00:00Z"} x)",
       "trailing characters at offset 199"},
      {"not an object", refusal_of<SessionRecord>(), R"("text")", "invalid type: expected a JSON object"},
      {"duplicate key", refusal_of<SessionRecord>(), kSession + R"(,"subject":"again"})", "duplicate field `subject`"},
      {"missing field", refusal_of<SessionRecord>(), kSession + "}", "missing field `checked_at`"},
      {"first missing in field order", refusal_of<WorkspaceRecord>(), kSpace + "}", "missing field `colour`"},
      {"a fault before an earlier missing field", refusal_of<WorkspaceRecord>(), kSpace + R"(,"status":1})",
       "invalid type for field `status`: expected a string"},
      {"string of another type", refusal_of<SessionRecord>(), kSession + R"(,"checked_at":12})",
       "invalid type for field `checked_at`: expected a string"},
      {"required null", refusal_of<SessionRecord>(), kSession + R"(,"checked_at":null})",
       "invalid type for field `checked_at`: expected a value, found null"},
      {"not a date-time", refusal_of<SessionRecord>(), kSession + R"(,"checked_at":"yesterday"})",
       "invalid value for field `checked_at`: not an RFC 3339 date-time"},
      {"optional of another type", refusal_of<SessionRecord>(),
       kSession + R"(,"checked_at":"2024-05-01T12:00:00Z","id_token_enc":false})",
       "invalid type for field `id_token_enc`: expected a string"},
      {"boolean of another type", refusal_of<QueuedMessageRecord>(), kQueued + R"(,"shared_sources_only":"yes"})",
       "invalid type for field `shared_sources_only`: expected a boolean"},
      {"unknown enumeration word", refusal_of<WorkspaceRecord>(), kSpace + R"(,"colour":"c","status":"Active"})",
       "unknown variant `Active` for field `status`, expected one of `active`, `archived`"},
      {"enumeration null", refusal_of<WorkspaceRecord>(), kSpace + R"(,"colour":"c","status":null})",
       "invalid type for field `status`: expected a value, found null"},
      {"nested record of another type", refusal_of<WorkspaceRecord>(),
       kSpace + R"(,"colour":"c","status":"active","deletion":"gone"})",
       "invalid type for field `deletion`: expected an object"},
      {"nested array form too short", refusal_of<WorkspaceRecord>(),
       kSpace + R"(,"colour":"c","status":"active","deletion":[]})",
       "invalid length 0, expected struct WorkspaceDeletion with 4 elements"},
      {"array form too short", refusal_of<PendingObject>(), R"(["obj","o"])",
       "invalid length 2, expected struct PendingObject with 3 elements"},
      {"array form too long", refusal_of<PendingObject>(), R"(["obj","o","2024-05-01T12:00:00Z",1])",
       "invalid length 4, expected fewer elements in array"},
      {"nested missing field", refusal_of<FileVersionRecord>(),
       kVersion + R"(,"size_bytes":1,"dimensions":{"width":3}})",
       "missing field `height`"},
      {"nested fault", refusal_of<FileVersionRecord>(),
       kVersion + R"(,"size_bytes":1,"dimensions":{"width":-3,"height":1}})",
       "invalid value for field `width`: integer out of range"},
      {"i32 above range", refusal_of<FileVersionRecord>(), kVersion + R"(,"size_bytes":1,"restored_from":2147483648})",
       "invalid value for field `restored_from`: integer out of range"},
      {"defaulted boolean null", refusal_of<NotificationRecord>(),
       R"({"organisation_id":"o","user_id":"u","id":"n","kind":"ask","workspace_id":"w","reply":null,)"
       R"("created_at":"2024-05-01T12:00:00Z","expires_at":"2024-05-01T12:00:00Z"})",
       "invalid type for field `reply`: expected a value, found null"},
      {"unsigned below zero", refusal_of<FileVersionRecord>(),
       kVersion + R"(,"size_bytes":1,"dimensions":{"width":-1,"height":1}})",
       "invalid value for field `width`: integer out of range"},
      {"integer of another type", refusal_of<FileVersionRecord>(), kVersion + R"(,"size_bytes":1.5})",
       "invalid type for field `size_bytes`: expected an integer"},
      {"i64 above range", refusal_of<ConversationRecord>(),
       R"({"id":"c","organisation_id":"o","user_id":"u","title":"t","message_count":9223372036854775808,)"
       R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00Z"})",
       "invalid value for field `message_count`: integer out of range"},
      {"u32 above range", refusal_of<PushSubscriptionRecord>(),
       R"({"organisation_id":"o","user_id":"u","id":"p","kind":"fcm","endpoint":"e","kinds":[],"locale":"en",)"
       R"("created_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00Z","failures":4294967296})",
       "invalid value for field `failures`: integer out of range"},
      {"texts of another type", refusal_of<UserRecord>(), kUser + R"(,"search_prefixes":"a"})",
       "invalid type for field `search_prefixes`: expected an array of strings"},
      {"texts holding another type", refusal_of<UserRecord>(), kUser + R"(,"search_prefixes":["a",1]})",
       "invalid type for field `search_prefixes`: expected an array of strings"},
      {"short image name", refusal_of<UserRecord>(), kUser + R"(,"search_prefixes":[],"avatar":"a.png"})",
       "not an image name"},
      {"records of another type", refusal_of<OrganisationRecord>(),
       kOrganisation + R"(,"login_config":{"identity_providers":{}}})",
       "invalid type for field `identity_providers`: expected an array"},
      {"records holding another type", refusal_of<OrganisationRecord>(),
       kOrganisation + R"(,"login_config":{"identity_providers":[1]}})",
       "invalid type for field `identity_providers`: expected an array of objects"},
      {"records holding a faulty one", refusal_of<OrganisationRecord>(),
       kOrganisation + R"(,"login_config":{"identity_providers":[{"id":"i"}]}})", "missing field `issuer_idp_id`"},
      {"login configuration null", refusal_of<OrganisationRecord>(), kOrganisation + R"(,"login_config":null})",
       "invalid type for field `login_config`: expected a value, found null"},
      {"login configuration missing", refusal_of<OrganisationRecord>(), kOrganisation + "}",
       "missing field `login_config`"},
      {"approval of another type", refusal_of<OrganisationRecord>(),
       kOrganisation + R"(,"login_config":{},"app_approval":7})",
       "invalid type for field `app_approval`: expected a string"},
      {"bytes of another type", refusal_of<OutboxEvent>(), kEvent + R"(,"payload":"AAE="})",
       "invalid type for field `payload`: expected an array of bytes"},
      {"byte above range", refusal_of<OutboxEvent>(), kEvent + R"(,"payload":[1,256]})",
       "invalid value for field `payload`: integer out of range"},
      {"byte of another type", refusal_of<OutboxEvent>(), kEvent + R"(,"payload":[1,"2"]})",
       "invalid type for field `payload`: expected an integer"},
      {"member type null", refusal_of<WorkspaceMemberRecord>(),
       R"({"organisation_id":"o","workspace_id":"w","user_id":"u","workspace_role":"admin","joined_via":"added",)"
       R"("joined_at":"2024-05-01T12:00:00Z","updated_at":"2024-05-01T12:00:00Z","member_type":null})",
       "invalid type for field `member_type`: expected a value, found null"},
      {"principal named by an object", refusal_of<QueuedMessageRecord>(),
       kQueued + R"(,"principal_type":{"robot":null}})", "unknown variant `robot` for field `principal_type`"},
      {"principal of another type", refusal_of<QueuedMessageRecord>(), kQueued + R"(,"principal_type":[]})",
       "invalid type for field `principal_type`: expected a string"},
      {"attachments null", refusal_of<QueuedMessageRecord>(), kQueued + R"(,"attachments":null})",
       "invalid type for field `attachments`: expected a value, found null"},
      {"attachment without a name", refusal_of<QueuedMessageRecord>(),
       kQueued + R"(,"attachments":[{"file_id":"f"}]})", "missing field `name`"},
      {"context null", refusal_of<QueuedMessageRecord>(), kQueued + R"(,"context":null})",
       "invalid type for field `context`: expected a value, found null"},
      {"flag null", refusal_of<QueuedMessageRecord>(), kQueued + R"(,"shared_sources_only":null})",
       "invalid type for field `shared_sources_only`: expected a value, found null"},
      {"new posts flag of another type", refusal_of<ChannelMemberRecord>(), kMember + R"(,"notify_new_posts":1})",
       "invalid type for field `notify_new_posts`: expected a boolean"},
      {"notify level unknown", refusal_of<ChannelMemberRecord>(), kMember + R"(,"notify":"loud"})",
       "unknown variant `loud` for field `notify`, expected one of `all`, `new_posts`, `mentions`, `none`"},
      {"levels of another type", refusal_of<UserProfileRecord>(), kProfile + R"(,"notifications":{"levels":[]}})",
       "invalid type for field `levels`: expected an object"},
      {"level unknown", refusal_of<UserProfileRecord>(),
       kProfile + R"(,"notifications":{"levels":{"direct":"loud"}}})",
       "unknown variant `loud` for field `levels`, expected one of `all`, `new_posts`, `mentions`, `none`"},
      {"e-mail kinds of another type", refusal_of<UserProfileRecord>(),
       kProfile + R"(,"notifications":{"email_off":"ask"}})", "invalid type for field `email_off`: expected an array"},
      {"e-mail kind unknown", refusal_of<UserProfileRecord>(),
       kProfile + R"(,"notifications":{"email_off":["ask","spam"]}})",
       "unknown variant `spam` for field `email_off`, expected one of `mention`, `message`, `invite`, `assignment`, "
       "`ask`, `ask_answered`, `ask_expired`, `ask_declined`, `approval`, `channel_removal`, `removal`, "
       "`workflow_failed`, `workflow_paused`, `workflow_succeeded`"},
      {"delivery of another type", refusal_of<UserProfileRecord>(),
       kProfile + R"(,"notifications":{"delivery":{"ask":"chat"}}})",
       "invalid type for field `delivery`: expected an object of deliveries"},
      {"delivery without a frequency", refusal_of<UserProfileRecord>(),
       kProfile + R"(,"notifications":{"delivery":{"ask":{"method":"chat"}}}})", "missing field `frequency`"},
      {"notifications null", refusal_of<UserProfileRecord>(), kProfile + R"(,"notifications":null})",
       "invalid type for field `notifications`: expected a value, found null"},
      {"retention overflow", refusal_of<AuditRecord>(),
       kAudit + R"(,"retention":{"secs":18446744073709551615,"nanos":1000000000}})",
       "invalid value for field `retention`: overflow in Duration"},
      {"retention nanoseconds above range", refusal_of<AuditRecord>(),
       kAudit + R"(,"retention":{"secs":1,"nanos":4294967296}})",
       "invalid value for field `nanos`: integer out of range"},
      {"job attempts above range", refusal_of<JobRecord>(), kJob + R"(,"attempts":2147483648})",
       "invalid value for field `attempts`: integer out of range"},
      {"job payload missing", refusal_of<JobRecord>(),
       R"({"id":"j","job_type":"t","status":"queued","attempts":0,"max_attempts":1,"priority":"normal",)"
       R"("cancel_requested":false,"timeout_ms":1,"created_at":"2024-05-01T12:00:00Z"})", "missing field `payload`"},
      {"retention days below zero", refusal_of<WorkspaceConversationSettingsRecord>(),
       R"({"organisation_id":"o","workspace_id":"w","updated_at":"2024-05-01T12:00:00Z","retention_days":-1})",
       "invalid value for field `retention_days`: integer out of range"},
  };
}

// Every refusal keeps its exact text: the stores report it as the cause of a Backend error.
TEST(BodyGolden, RefusesDamagedBodiesWithTheGoldenText) {
  for (const auto& r : refusals()) EXPECT_EQ(r.read(r.body), r.text) << r.name;
}

// The texts beside the records: login attempts, queue pause reasons, and a job whose JSON member
// is not JSON.
TEST(BodyGolden, SmallBodiesAndTheirRefusals) {
  EXPECT_EQ(write_attempts_body({kT0, kT1}), R"(["2024-05-01T12:00:00Z","2024-05-01T12:00:00.123456789Z"])");
  EXPECT_EQ(read_attempts_body(R"(["2024-05-01T12:00:00.250Z"])").value(), std::vector<Instant>{kT2});
  EXPECT_EQ(read_attempts_body("{}").error().text(), "invalid type: expected an array of date-times");
  EXPECT_EQ(read_attempts_body(R"(["x"])").error().text(), "invalid value: expected an RFC 3339 date-time");
  EXPECT_EQ(write_pause_reason(QueuePauseReason::kCancelled), R"("cancelled")");
  EXPECT_EQ(read_pause_reason(R"({"stopped":null})").value(), QueuePauseReason::kStopped);
  EXPECT_EQ(read_pause_reason(R"("paused")").error().text(),
            "unknown variant `paused`, expected one of `failed`, `cancelled`, `stopped`");
  EXPECT_EQ(read_pause_reason("[]").error().text(), "invalid type: expected a string");
  JobRecord job = job_bare();
  job.payload = "{not json";
  EXPECT_EQ(write_body(job).error().text(), "cannot write field `payload`: syntax error at offset 1");
}

}  // namespace
}  // namespace ruk::store
