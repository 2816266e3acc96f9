// The JSON bodies of stored records: canonical written forms, defaults, and refusals that name
// the offending field.
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <string>

#include "ruk/core/store/activity_key.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/records/audit_record.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/data_export_record.hpp"
#include "ruk/core/store/records/feedback_record.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/records/fork_record.hpp"
#include "ruk/core/store/records/notification_record.hpp"
#include "ruk/core/store/records/profile_records.hpp"
#include "ruk/core/store/records/trash_records.hpp"
#include "ruk/core/store/records/file_version_record.hpp"
#include "ruk/core/store/records/job_record.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/push_subscription_record.hpp"
#include "ruk/core/store/records/queued_message_record.hpp"
#include "ruk/core/store/records/session_record.hpp"
#include "ruk/core/store/records/stored_claim.hpp"
#include "ruk/core/store/records/user_record.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"
#include "record_builders.hpp"

namespace ruk::store {
namespace {

using testing::at_seconds;

const std::string kHex64(64, 'a');

std::string session_body(const std::string& extra_tail) {
  return R"({"token_hash":"h","user_id":"u","organisation_id":"o","subject":"s","auth_method":"local",)"
         R"("created_at":"2025-03-07T09:30:00Z","expires_at":"2025-03-07T10:30:00Z")" +
         extra_tail + "}";
}

const std::string kWorkspaceHead =
    R"({"organisation_id":"o","id":"w","name":"N","description":"d","is_default":false,"auto_join":false,)";
const std::string kWorkspaceTail =
    R"("revision":1,"created_by":"u","created_at":"2025-03-07T09:30:00Z","updated_at":"2025-03-07T09:30:00Z"})";

const std::string kVersionBase =
    R"({"organisation_id":"o","file_id":"f","id":"v","object_key":"k","sha256":"x","content_type":"text/plain",)"
    R"("source":"upload","author_id":"u","author_kind":"user","created_at":"2024-05-01T12:00:00Z",)";

struct BadBody {
  const char* name;
  std::function<StoreResult<void>(std::string_view)> read;
  std::string body;
  std::string message_part;
};

template <class T>
std::function<StoreResult<void>(std::string_view)> reader() {
  return [](std::string_view text) -> StoreResult<void> {
    auto r = read_body<T>(text);
    if (!r) return fail(r.error());
    return {};
  };
}

// A damaged body never reads as a record: the error is Backend and names what is wrong.
TEST(BodyCodec, RefusesDamagedBodiesNamingTheFault) {
  const BadBody cases[] = {
      {"missing required", reader<SessionRecord>(), session_body(""), "missing field `checked_at`"},
      {"duplicate key", reader<SessionRecord>(),
       session_body(R"(,"checked_at":"2025-03-07T09:30:00Z","subject":"again")"), "duplicate field `subject`"},
      {"first missing in field order", reader<WorkspaceRecord>(), kWorkspaceHead + kWorkspaceTail,
       "missing field `colour`"},
      {"enum letter case", reader<WorkspaceRecord>(),
       kWorkspaceHead + R"("colour":"red","status":"Active",)" + kWorkspaceTail, "unknown variant `Active`"},
      {"wrong type", reader<SessionRecord>(), session_body(R"(,"checked_at":12)"), "field `checked_at`"},
      {"not json", reader<SessionRecord>(), "{\"token_hash\":", "offset"},
      {"not an object", reader<SessionRecord>(), "true", "object"},
      {"short image stem", reader<UserRecord>(),
       R"({"avatar":"a.png","id":"u","organisation_id":"o","email":"e","email_lower":"e","display_name":"d",)"
       R"("search_prefixes":[],"role":"owner","status":"active","platform_admin":false,)"
       R"("created_at":"2025-03-07T09:30:00Z","updated_at":"2025-03-07T09:30:00Z"})",
       "not an image name"},
      {"unknown role", reader<UserRecord>(),
       R"({"id":"u","organisation_id":"o","email":"e","email_lower":"e","display_name":"d",)"
       R"("search_prefixes":[],"role":"boss","status":"active","platform_admin":false,)"
       R"("created_at":"2025-03-07T09:30:00Z","updated_at":"2025-03-07T09:30:00Z"})",
       "unknown variant `boss`"},
      {"i32 out of range", reader<FileVersionRecord>(), kVersionBase + R"("version":2147483648,"size_bytes":1,"scan_status":"clean"})",
       "field `version`"},
      {"i64 out of range", reader<FileVersionRecord>(),
       kVersionBase + R"("version":1,"size_bytes":9223372036854775808,"scan_status":"clean"})",
       "field `size_bytes`"},
      {"nested missing", reader<FileVersionRecord>(),
       kVersionBase + R"("version":1,"size_bytes":1,"scan_status":"clean","dimensions":{"width":3}})",
       "missing field `height`"},
      {"member_type null", reader<WorkspaceMemberRecord>(),
       R"({"organisation_id":"o","workspace_id":"w","user_id":"u","workspace_role":"admin","joined_via":"added",)"
       R"("joined_at":"2025-03-07T09:30:00Z","updated_at":"2025-03-07T09:30:00Z","member_type":null})",
       "member_type"},
      {"payload byte out of range", reader<OutboxEvent>(),
       R"({"id":"e","shard":1,"subject":"s","organisation_id":"o","payload":[1,256],"created_at":"2025-03-07T09:30:00Z"})",
       "field `payload`"},
  };
  for (const auto& c : cases) {
    auto result = c.read(c.body);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().kind(), StoreErrorKind::kBackend) << c.name;
    EXPECT_NE(result.error().text().find(c.message_part), std::string::npos)
        << c.name << ": " << result.error().text();
  }
}

// A body may also be a JSON array of the field values in key order, never written so; it may stop
// early only where every remaining field has a default.
TEST(BodyCodec, ArrayFormReadsLikeTheObjectForm) {
  auto member = read_body<WorkspaceMemberRecord>(
      R"(["o","w","u","admin","added",null,"2025-03-07T09:30:00Z","2025-03-07T09:30:00Z"])");
  ASSERT_TRUE(member.has_value()) << member.error().text();
  EXPECT_EQ(member->workspace_role, WorkspaceRole::kAdmin);
  EXPECT_EQ(member->member_type, MemberType::kUser);
  EXPECT_EQ(write_body(*member),
            R"({"organisation_id":"o","workspace_id":"w","user_id":"u","workspace_role":"admin",)"
            R"("joined_via":"added","added_by":null,"joined_at":"2025-03-07T09:30:00Z",)"
            R"("updated_at":"2025-03-07T09:30:00Z","member_type":"user"})");
  auto version = read_body<FileVersionRecord>(
      kVersionBase + R"("version":1,"size_bytes":1,"scan_status":"clean","dimensions":[640,480]})");
  ASSERT_TRUE(version.has_value()) << version.error().text();
  EXPECT_EQ(version->dimensions, (ImageDimensions{640, 480}));
  EXPECT_FALSE(read_body<WorkspaceMemberRecord>(R"(["o","w","u","admin","added",null,"2025-03-07T09:30:00Z"])"));
}

// Instants in bodies keep every nanosecond with the fewest of 0, 3, 6 or 9 fraction digits.
TEST(BodyCodec, InstantsUseTheShortestExactFraction) {
  const Instant base = at_seconds(1'714'564'800);  // 2024-05-01T12:00:00Z
  EXPECT_EQ(instant_text(base), "2024-05-01T12:00:00Z");
  EXPECT_EQ(instant_text(base.plus(std::chrono::milliseconds(500))), "2024-05-01T12:00:00.500Z");
  EXPECT_EQ(instant_text(base.plus(std::chrono::microseconds(1))), "2024-05-01T12:00:00.000001Z");
  EXPECT_EQ(instant_text(base.plus(std::chrono::nanoseconds(1))), "2024-05-01T12:00:00.000000001Z");
  EXPECT_EQ(instant_text(Instant::from_unix_nanos(-500'000'000)), "1969-12-31T23:59:59.500Z");

  StoredClaim claim{"run", std::nullopt, base.plus(std::chrono::nanoseconds(123'456'789))};
  auto back = read_body<StoredClaim>(write_body(claim));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, claim);
}

TEST(BodyCodec, OrganisationDefaultsAndCanonicalForm) {
  auto org = read_body<OrganisationRecord>(
      R"({"id":"o","slug":"s","name":"n","created_at":"2025-03-07T09:30:00Z","updated_at":"2025-03-07T09:30:00Z",)"
      R"("user_count":2,"login_config":{},"app_approval":"anything","extra":[1,{"x":2}]})");
  ASSERT_TRUE(org.has_value()) << org.error().text();
  EXPECT_EQ(org->login_config, LoginConfigRecord{});
  EXPECT_EQ(org->login_config.session_ttl_minutes, 720u);
  EXPECT_TRUE(org->members_create_workspaces);
  EXPECT_EQ(org->app_approval, AppApproval::kOrgAdmins);
  EXPECT_EQ(write_body(*org),
            R"({"id":"o","slug":"s","name":"n","logo":null,"brand_color":null,"created_at":"2025-03-07T09:30:00Z",)"
            R"("updated_at":"2025-03-07T09:30:00Z","user_count":2,"login_config":{"password_enabled":true,)"
            R"("magic_link_enabled":true,"passkey_enabled":true,"mfa_required":false,"sso_enforced":false,)"
            R"("jit_provisioning":false,"session_ttl_minutes":720,"allowed_domains":[],"identity_providers":[]},)"
            R"("terms":null,"issuer_org_id":null,"default_locale":null,"default_workspace_id":null,)"
            R"("members_create_workspaces":true,"app_approval":"org_admins"})");

  org->logo = ImageName{kHex64 + ".webp"};
  org->default_locale = Locale::kHu;
  auto again = read_body<OrganisationRecord>(write_body(*org));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *org);

  auto no_approval = read_body<OrganisationRecord>(
      R"({"id":"o","slug":"s","name":"n","created_at":"2025-03-07T09:30:00Z","updated_at":"2025-03-07T09:30:00Z",)"
      R"("user_count":0,"login_config":{},"default_locale":"EN"})");
  ASSERT_FALSE(no_approval.has_value());  // an upper-case locale code is not a locale
}

TEST(BodyCodec, ImageNames) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {{kHex64 + ".png", true},  {kHex64 + ".svg", true},       {kHex64 + ".gif", false},
                        {kHex64 + ".PNG", false}, {kHex64 + ".png.png", false},  {"a.png", false},
                        {std::string(64, 'A') + ".png", false}, {kHex64, false}};
  for (const auto& c : cases) EXPECT_EQ(is_image_name(c.text), c.ok) << c.text;
}

// Optional members that a record leaves out are absent from the body, not written as null.
TEST(BodyCodec, LeftOutKeysStayOut) {
  ConversationRecord c = testing::make_conversation("c1");
  c.chat_origin = ChatOrigin{Platform::kTeams, std::nullopt, std::string("general")};
  c.reply_stats = ReplyStats{4, true, 2, std::nullopt, std::nullopt, std::nullopt};
  const std::string body = write_body(c);
  EXPECT_NE(body.find(R"("agent_id":null)"), std::string::npos);
  EXPECT_NE(body.find(R"("chat_origin":{"platform":"teams","channel_name":"general"})"), std::string::npos);
  EXPECT_NE(body.find(R"("reply_stats":{"through_seq":4,"opened":true,"count":2})"), std::string::npos);
  auto back = read_body<ConversationRecord>(body);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, c);

  PushSubscriptionRecord p;
  p.organisation_id = "o";
  p.user_id = "u";
  p.id = "p";
  p.kind = PushKind::kFcm;
  p.endpoint = "token";
  p.locale = "en";
  const std::string push = write_body(p);
  for (const char* key : {"p256dh", "auth", "user_agent", "last_success_at"})
    EXPECT_EQ(push.find(key), std::string::npos) << key;
  EXPECT_NE(push.find(R"("failures":0)"), std::string::npos);
}

TEST(BodyCodec, QueuedMessageCanonicalForm) {
  auto q = read_body<QueuedMessageRecord>(
      R"({"id":"q","organisation_id":"o","conversation_id":"c","author_id":"u","text":"hi","source":"web",)"
      R"("quote":null,"interface_locale":null,"relay":{"platform":"slack","installation_id":"i",)"
      R"("platform_workspace_id":"w","channel_id":"ch"},"position":3,"version":1,)"
      R"("created_at":"2025-03-07T09:30:00Z","updated_at":"2025-03-07T09:30:00Z"})");
  ASSERT_TRUE(q.has_value()) << q.error().text();
  EXPECT_EQ(q->principal_type, MemberType::kUser);
  EXPECT_FALSE(q->shared_sources_only);
  EXPECT_EQ(write_body(*q),
            R"({"id":"q","organisation_id":"o","conversation_id":"c","author_id":"u","principal_type":"user",)"
            R"("api_key_id":null,"text":"hi","attachments":[],"model":null,"agent_id":null,"context":{},)"
            R"("client_message_id":null,"source":"web","relay":{"platform":"slack","installation_id":"i",)"
            R"("platform_workspace_id":"w","channel_id":"ch","thread_root":null,"teams_service_url":null},)"
            R"("shared_sources_only":false,"mentions":[],"turn_agents":[],"follow_up_of":null,)"
            R"("resume_ask_id":null,"position":3,"version":1,"created_at":"2025-03-07T09:30:00Z",)"
            R"("updated_at":"2025-03-07T09:30:00Z"})");
  EXPECT_FALSE(read_body<QueuedMessageRecord>(R"({"context":null})").has_value());

  EXPECT_EQ(write_pause_reason(QueuePauseReason::kFailed), "\"failed\"");
  EXPECT_EQ(read_pause_reason("\"stopped\"").value(), QueuePauseReason::kStopped);
  EXPECT_FALSE(read_pause_reason("stopped").has_value());
  EXPECT_EQ(read_pause_reason(R"({"cancelled":null})").value(), QueuePauseReason::kCancelled);
  EXPECT_FALSE(read_pause_reason(R"({"paused":null})").has_value());
}

TEST(BodyCodec, JobJsonFieldsAndAuditRetention) {
  JobRecord j = testing::make_job("j1");
  j.progress = "null";
  j.result = R"({"ok":true})";
  auto back = read_body<JobRecord>(write_body(j).value());
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(back->progress.has_value());  // a stored null reads as absent
  EXPECT_EQ(back->result, j.result);
  EXPECT_EQ(back->payload, j.payload);
  j.payload = "{not json";
  EXPECT_FALSE(write_body(j).has_value());

  auto audit = read_body<AuditRecord>(
      R"({"organisation_id":"o","occurred_at":"2025-03-07T09:30:00Z","event_id":"e","subject":"s",)"
      R"("actor_type":"user","target_type":"user","target_id":"u","envelope":[1,2],)"
      R"("retention":{"secs":1,"nanos":1500000000}})");
  ASSERT_TRUE(audit.has_value()) << audit.error().text();
  EXPECT_EQ(audit->retention, (RetentionSpan{2, 500'000'000}));
  EXPECT_EQ(audit->envelope, std::string("\x01\x02", 2));
}

template <class T>
void expect_round_trip(const T& record, const char* name) {
  std::string body;
  if constexpr (std::is_same_v<T, JobRecord>) body = write_body(record).value();
  else body = write_body(record);
  auto back = read_body<T>(body);
  ASSERT_TRUE(back.has_value()) << name << ": " << back.error().text();
  EXPECT_EQ(*back, record) << name << ": " << body;
}

// Every record reads back equal to what was written, with its optional fields present or absent.
TEST(BodyCodec, EveryRecordRoundTrips) {
  const Instant t = at_seconds(1'714'564'800).plus(std::chrono::nanoseconds(123'456'789));
  const Instant t2 = t.plus(std::chrono::milliseconds(250));
  using testing::make_conversation;

  OrganisationRecord org = testing::make_organisation("o", "acme");
  expect_round_trip(org, "organisation, empty options");
  org.logo = ImageName{kHex64 + ".jpg"};
  org.brand_color = "#123456";
  org.terms = TermsAcceptance{"v2", t};
  org.issuer_org_id = "iss";
  org.default_locale = Locale::kEl;
  org.default_workspace_id = "w";
  org.members_create_workspaces = false;
  org.login_config.identity_providers.push_back(
      IdpRecord{"i", "x", IdpKind::kEntra, "Entra", "https://i", "client", {"openid"}, "tenant"});
  org.login_config.allowed_domains = {"a.com"};
  expect_round_trip(org, "organisation, full");

  UserRecord user = testing::make_user("o", "u", "a@x", Role::kAdmin, UserStatus::kInvited);
  expect_round_trip(user, "user, empty options");
  user.avatar_url = "https://a";
  user.avatar = ImageName{kHex64 + ".svg"};
  user.last_login_at = t;
  user.terms = TermsAcceptance{"v1", t2};
  user.identity = UserIdentity{"iss", "sub"};
  user.locale = "fr";
  user.invite_sent_at = t2;
  user.platform_admin = true;
  expect_round_trip(user, "user, full");

  SessionRecord session = testing::make_session("h", t2, t);
  expect_round_trip(session, "session");
  session.refresh_token_enc = "r";
  session.id_token_enc = "i";
  session.reauthenticated_at = t;
  expect_round_trip(session, "session, full");

  ConversationRecord conv = make_conversation("c", "u", std::nullopt);
  expect_round_trip(conv, "conversation, empty options");
  conv.workspace_id = "w";
  conv.visibility = "private";
  conv.agent_id = "a";
  conv.chat_origin = ChatOrigin{Platform::kSlack, std::string("b"), std::string("general")};
  conv.pinned = true;
  conv.created_by = ActorRef{ActorType::kPlatformUser, "p"};
  conv.status = ConversationStatus::kWaiting;
  conv.assignee = "u2";
  conv.last_message_at = t;
  conv.channel_id = "ch";
  conv.reply_stats = ReplyStats{9, false, 4, t2, ActorRef{ActorType::kSystem, "s"}, std::vector<std::string>{}};
  expect_round_trip(conv, "conversation, full");

  expect_round_trip(testing::make_message("m", -3), "message");

  JobRecord job = testing::make_job("j", t);
  expect_round_trip(job, "job, empty options");
  job.status = JobStatus::kDead;
  job.priority = JobPriority::kHigh;
  job.attempts = -1;
  job.progress = R"([1,2.5,"x"])";
  job.result = "7";
  job.error = JobFailure{"timeout", "took too long"};
  job.idempotency_key = "k";
  job.cancel_requested = true;
  job.not_before = t;
  job.started_at = t;
  job.heartbeat_at = t2;
  job.finished_at = t2;
  job.attempt_token = "a";
  job.run_token = "r";
  expect_round_trip(job, "job, full");

  OutboxEvent event = testing::make_event("e", -2, t);
  expect_round_trip(event, "event");
  event.email = PendingEmail{"m", "sealed"};
  expect_round_trip(event, "event with e-mail");

  NotificationRecord n;
  n.organisation_id = "o";
  n.user_id = "u";
  n.id = "n";
  n.kind = NotificationKind::kWorkflowPaused;
  n.workspace_id = "w";
  n.created_at = t;
  n.expires_at = t2;
  expect_round_trip(n, "notification, empty options");
  n.reply = true;
  n.message_seq = 4;
  n.workflow = WorkflowNotice{"f", "t", "r", t, "code", "paused", 3};
  expect_round_trip(n, "notification, full");

  WorkspaceRecord ws{"o", "w", "Space", "d", "#fff", true, false, WorkspaceStatus::kArchived, 7, "u", t, t2,
                     std::nullopt, std::nullopt, std::nullopt};
  expect_round_trip(ws, "space, empty options");
  ws.archived_at = t;
  ws.time_zone = "Europe/Berlin";
  ws.deletion = WorkspaceDeletion{t, "u", t2, true};
  expect_round_trip(ws, "space, full");

  expect_round_trip(WorkspaceMemberRecord{"o", "w", "u", WorkspaceRole::kAdmin, JoinedVia::kSelfJoin, std::nullopt,
                                          t, t2, MemberType::kServiceIdentity},
                    "member");
  expect_round_trip(FolderRecord{"o", "w", "d", "root", "Docs", "connector", "conn", FileStatus::kTrashed, t, "u", 3,
                                 "u", t, t2},
                    "folder");
  expect_round_trip(FileRecord{"o", "w", "f", "d", "a.txt", FileStatus::kActive, 2, "v2", 1, "v1", 10, "text/plain",
                               ScanStatus::kInfected, 4, std::nullopt, std::nullopt, "u", t, t2, "u2"},
                    "file");
  expect_round_trip(EntryRow{"o", "w", "root", EntryKind::kFile, "a.txt", "f", "a.txt", 10, "text/plain",
                             ScanStatus::kClean, true, 2, t, std::string("u")},
                    "entry");
  FileVersionRecord version{"o", "f", 2, "v", "obj", 10, "sha", "image/png", std::nullopt, FileVersionSource::kApp,
                            std::nullopt, std::nullopt, "u", AuthorKind::kAgent, ScanStatus::kScanning,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, t};
  expect_round_trip(version, "version, empty options");
  version.declared_type = "image/png";
  version.source_app = "app";
  version.restored_from = 1;
  version.scan_detail = "sig";
  version.scanned_at = t2;
  version.engine_version = "1.0";
  version.dimensions = ImageDimensions{640, 480};
  expect_round_trip(version, "version, full");
  expect_round_trip(TrashRecord{"o", "w", t, "f", EntryKind::kFolder, "n", "root", "u", t2}, "trash");
  expect_round_trip(PendingScan{"o", "w", "f", 3, "v", t}, "pending scan");
  expect_round_trip(PendingObject{"obj", "o", t}, "pending object");

  AuditRecord audit{"o", t, "e", "s", "user", "u", "w", "c", "user", "u", std::string("\x00\x01", 2),
                    RetentionSpan{86'400, 5}, std::string("key")};
  expect_round_trip(audit, "audit");

  QueuedMessageRecord q;
  q.id = "q";
  q.organisation_id = "o";
  q.conversation_id = "c";
  q.author_id = "k";
  q.principal_type = MemberType::kServiceIdentity;
  q.api_key_id = "key";
  q.text = "hello";
  q.attachments = {ChatAttachment{"f", "a.txt"}};
  q.model = "m";
  q.agent_id = "a";
  q.context = MessageContext{std::string("o"), std::nullopt};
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
  q.created_at = t;
  q.updated_at = t2;
  expect_round_trip(q, "queued message, full");
  expect_round_trip(FeedbackRecord{"m", "u", Feedback::kDown, t}, "feedback");
  expect_round_trip(ForkRecord{5, -1, true, std::nullopt, t}, "fork");
  expect_round_trip(ForkRecord{5, 2, false, std::string(R"({"messages":[]})"), t}, "fork with tail");
  DataExportRecord d{"o", "x", "u", "admin", std::nullopt, DataExportStatus::kExpired, std::nullopt, std::nullopt,
                     "de", t, std::nullopt, std::nullopt, std::nullopt};
  expect_round_trip(d, "export, empty options");
  EXPECT_NE(write_body(d).find(R"("job_id":null,"status":"expired","object_key":null,"size_bytes":null)"),
            std::string::npos);
  d.job_id = "j";
  d.object_key = "obj";
  d.size_bytes = -5;
  d.completed_at = t;
  d.expires_at = t2;
  d.downloaded_at = t2;
  expect_round_trip(d, "export, full");
}

// A "new_posts" level is stored as "mentions" plus a list, so older readers keep working.
TEST(BodyCodec, ProfileFormsAndDefaults) {
  UserProfileRecord p;
  p.organisation_id = "o";
  p.user_id = "u";
  p.notifications.levels = {{"direct", NotifyLevel::kNewPosts}, {"group", NotifyLevel::kAll}};
  p.updated_at = at_seconds(1'714'564'800).plus(std::chrono::microseconds(1500));
  const std::string body = write_body(p);
  EXPECT_NE(body.find(R"("levels":{"direct":"mentions","group":"all"},"new_posts_levels":["direct"])"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find(R"("updated_at":"2024-05-01T12:00:00.001500Z")"), std::string::npos);
  EXPECT_EQ(read_body<UserProfileRecord>(body).value(), p);
  auto bare = read_body<UserProfileRecord>(
      R"({"organisation_id":"o","user_id":"u","updated_at":"2024-05-01T12:00:00Z",)"
      R"("notifications":{"new_posts_levels":["channel"],"delivery":{"ask":{"method":"chat","frequency":"weekly"}}}})");
  ASSERT_TRUE(bare.has_value()) << bare.error().text();
  EXPECT_EQ(bare->notifications.levels.at("channel"), NotifyLevel::kNewPosts);
  EXPECT_FALSE(read_body<UserProfileRecord>(
                   R"({"organisation_id":"o","user_id":"u","updated_at":"2024-05-01T12:00:00Z",)"
                   R"("notifications":{"delivery":{"ask":{"method":"chat"}}}})")
                   .has_value());

  auto settings = read_body<WorkspaceConversationSettingsRecord>(
      R"({"organisation_id":"o","workspace_id":"w","updated_at":"2024-05-01T12:00:00Z"})");
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->invites, InvitePolicy::kParticipants);
  EXPECT_EQ(write_body(*settings),
            R"({"organisation_id":"o","workspace_id":"w","agent_conversations":"private_allowed",)"
            R"("invites":"participants","retention_days":null,"email_previews":false,"updated_at":"2024-05-01T12:00:00Z"})");
  for (const char* days : {"4294967296", "-1"})
    EXPECT_FALSE(read_body<WorkspaceConversationSettingsRecord>(
                     std::string(R"({"organisation_id":"o","workspace_id":"w","updated_at":"2024-05-01T12:00:00Z",)"
                                 R"("retention_days":)") + days + "}")
                     .has_value());
  auto agent = read_body<AgentProfileRecord>(
      R"({"organisation_id":"o","workspace_id":"w","agent_id":"a","updated_at":"2024-05-01T12:00:00Z"})");
  ASSERT_TRUE(agent.has_value());
  EXPECT_TRUE(agent->may_start_conversations);
}

// Activity keys keep the exact nanosecond so a page boundary never skips rows within a millisecond;
// keys of whole milliseconds still read, anything else lists from the start.
TEST(ActivityKey, EncodesExactPositionAndDecodesLeniently) {
  EXPECT_EQ(encode_activity_key(1'700'000'000'123'000'000, "c"), "1700000000123:c");
  EXPECT_EQ(encode_activity_key(1'700'000'000'123'000'456, "c"), "1700000000123.000456:c");
  EXPECT_EQ(encode_activity_key(-1, "c"), "-1.999999:c");
  for (std::int64_t ns : {std::int64_t{1'700'000'000'123'456'789}, std::int64_t{-1}, std::int64_t{0}}) {
    auto b = decode_activity_key(encode_activity_key(ns, "conv/msg"));
    EXPECT_EQ(b.time_ns, ns);
    EXPECT_EQ(b.id, "conv/msg");
  }
  EXPECT_EQ(decode_activity_key(std::string("1700:a:b")).id, "a:b");
  EXPECT_EQ(decode_activity_key(std::string("+5:a")).time_ns, 5'000'000);
  for (const char* bad : {"nocolon", "12x:a", "-:a", ":a", "1.23:a"}) {
    auto b = decode_activity_key(std::string(bad));
    EXPECT_EQ(b.time_ns, INT64_MAX) << bad;
    EXPECT_EQ(b.id, "") << bad;
  }
  EXPECT_EQ(decode_activity_key(std::string("99999999999999999:a")).time_ns, INT64_MAX);
}

// Guards against the overflow (and lost position) of instants before 1677: both ends of the range
// and their neighbours come back exact; beyond the range a key saturates.
TEST(ActivityKey, ExactAtBothEndsOfTheRange) {
  struct Case {
    std::int64_t ns;
    const char* key;
  };
  const Case cases[] = {
      {INT64_MIN, "-9223372036855.224192:x"},
      {INT64_MIN + 1, "-9223372036855.224193:x"},
      {INT64_MIN + 775'808, "-9223372036854:x"},
      {INT64_MAX, "9223372036854.775807:x"},
      {INT64_MAX - 775'807, "9223372036854:x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_activity_key(c.ns, "x"), c.key);
    EXPECT_EQ(decode_activity_key(std::string(c.key)).time_ns, c.ns) << c.key;
  }
  EXPECT_EQ(decode_activity_key(std::string("-9223372036855.224191:x")).time_ns, INT64_MIN);
  EXPECT_EQ(decode_activity_key(std::string("9223372036854.775808:x")).time_ns, INT64_MAX);
}

}  // namespace
}  // namespace ruk::store
