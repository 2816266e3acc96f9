#include "ruk/core/jobs/domain_job_payloads.hpp"

#include "core/jobs/support/worker_fixture.hpp"
#include "ruk/base/json.hpp"

namespace ruk::jobs::testing {
namespace {

std::string text(const boost::json::value& v) { return json::write(v); }

TEST(DomainJobPayloads, KeysSortedAndAbsentTextsNull) {
  ChatPostPayload post;
  post.organisation_id = "o";
  post.target = ChatTarget{ChatPlatform::kTeams, "i", "w", "c", std::nullopt, "https://smba"};
  post.notice = notice::Notification{"flow_failed", "Space", std::nullopt, "timeout", 2, "https://x"};
  EXPECT_EQ(text(to_json(post)),
            R"({"locale":null,"notice":{"count":2,"failure_code":"timeout","kind":"notification",)"
            R"("notification_kind":"flow_failed","url":"https://x","workflow_name":null,"workspace_name":"Space"},)"
            R"("organisation_id":"o","private_to":null,"target":{"channel_id":"c","installation_id":"i",)"
            R"("platform":"teams","platform_workspace_id":"w","teams_service_url":"https://smba","thread_root":null},)"
            R"("update_message_id":null})");

  post.notice = notice::Plain::kChannelFilesUnsupported;
  EXPECT_EQ(text(to_json(post).as_object().at("notice")), R"({"kind":"channel_files_unsupported"})");
  post.notice = notice::ChooseWorkspace{{{"w1", "One", {{"a1", "Agent"}}}}};
  EXPECT_EQ(text(to_json(post).as_object().at("notice")),
            R"({"kind":"choose_workspace","options":[{"agents":[{"id":"a1","name":"Agent"}],"name":"One","workspace_id":"w1"}]})");
  post.notice = notice::LinkRequired{"https://l", Instant::from_unix_seconds(0)};
  EXPECT_EQ(text(to_json(post).as_object().at("notice")),
            R"({"expires_at":"1970-01-01T00:00:00Z","kind":"link_required","url":"https://l"})");

  EXPECT_EQ(text(to_json(ChatUninstallPayload{"o", "i", ChatPlatform::kSlack, "T1", std::nullopt, true})),
            R"({"installation_id":"i","organisation_id":"o","platform":"slack","platform_workspace_id":"T1",)"
            R"("revoke":true,"sealed_token":null})");
  EXPECT_EQ(text(to_json(ChatTeamsInstallPayload{"o", "i", false, "daily", {}, std::nullopt})),
            R"({"full":false,"installation_id":"i","members":[],"organisation_id":"o","team":null,"trigger":"daily"})");
  EXPECT_EQ(text(to_json(SandboxAppPayload{"o", "w", "a", "n", -3, "h", "p", "s", "small"})),
            R"({"app_id":"a","generation":-3,"instance_id":"n","organisation_id":"o","principal_id":"p",)"
            R"("snapshot_hash":"h","started_by":"s","tier":"small","workspace_id":"w"})");
}

TEST(DomainJobPayloads, DelaysAndKeys) {
  using namespace std::chrono_literals;
  const Instant now = Instant::from_unix_seconds(1'700'000'000);
  EXPECT_EQ(image_reclaim_delay(now.plus(std::chrono::hours{24 * 90}), now, 604'800s), 302'400s);
  EXPECT_EQ(image_reclaim_delay(now.minus(1s), now, 604'800s), 0s);
  EXPECT_EQ(image_reclaim_delay(now.plus(10s), now, 604'800s), 10s);
  EXPECT_EQ(ask_expire_delay(now.minus(1h), now), 0s);
  EXPECT_EQ(environment_build_timeout(600s), 6000s);
  EXPECT_EQ(environment_build_timeout(std::chrono::nanoseconds::max()), std::chrono::nanoseconds::max());

  EXPECT_EQ(teams_install_key("i", "daily", "ignored", now), "teams-install:i:daily:2023-11-14");
  EXPECT_EQ(teams_install_key("i", "manual", "run-1", now), "teams-install:i:manual:run-1");
  EXPECT_NE(teams_install_key("i", "manual", std::nullopt, now), teams_install_key("i", "manual", std::nullopt, now));
  EXPECT_EQ(chat_bound_key("b"), "chat-bound:b");
  EXPECT_EQ(chat_linked_key("l"), "chat-linked:l");
  EXPECT_EQ(ask_expire_key("a"), "ask-expire:a");
}

class DomainEnqueueTest : public WorkerTest {};

TEST_F(DomainEnqueueTest, KeysDeduplicateAndOptionsFollowTheKind) {
  ChatPostPayload post;
  post.organisation_id = "o";
  post.notice = notice::ChannelBound{"Space"};
  const auto first = enqueue_chat_post(&queue, post, chat_bound_key("req")).value().value();
  const auto second = enqueue_chat_post(&queue, post, chat_bound_key("req")).value().value();
  EXPECT_EQ(second.id, first.id);
  EXPECT_TRUE(second.existing);
  EXPECT_EQ(stored(first.id).max_attempts, 8);

  const ChatTeamsInstallPayload daily{"o", "inst", true, "daily", {}, std::nullopt};
  EXPECT_EQ(enqueue_teams_install(&queue, daily, std::nullopt, std::nullopt).value()->id,
            enqueue_teams_install(&queue, daily, std::nullopt, std::nullopt).value()->id);
  const ChatTeamsInstallPayload manual{"o", "inst", false, "manual", {"m1"}, "team"};
  EXPECT_NE(enqueue_teams_install(&queue, manual, std::nullopt, std::nullopt).value()->id,
            enqueue_teams_install(&queue, manual, std::nullopt, std::nullopt).value()->id);

  EXPECT_FALSE(enqueue_chat_uninstall(&queue, {"o", "t", ChatPlatform::kTeams, "w", std::nullopt, true}).value());
  EXPECT_TRUE(enqueue_chat_uninstall(&queue, {"o", "s", ChatPlatform::kSlack, "w", "sealed", true}).value());

  const auto logo = enqueue_image_reclaim(&queue, {ReclaimedImage::kLogo, "o", "img.png",
                                                   now().plus(std::chrono::hours{24 * 90})}).value().value();
  const JobRecord logo_job = stored(logo.id);
  EXPECT_EQ(logo_job.job_type, "images.reclaim");
  EXPECT_EQ(logo_job.not_before->since(logo_job.created_at), std::chrono::seconds{302'400});
  const auto avatar = enqueue_image_reclaim(&queue, {ReclaimedImage::kAvatar, "o", "a.jpg", now().minus(1s)}).value().value();
  EXPECT_EQ(stored(avatar.id).job_type, "images.reclaim_avatar");
  EXPECT_EQ(*stored(avatar.id).not_before, stored(avatar.id).created_at);

  const auto expiry = enqueue_ask_expiry(&queue, {"o", "ask1"}, now().minus(1s)).value().value();
  EXPECT_EQ(stored(expiry.id).resource_id, "ask1");
  EXPECT_TRUE(enqueue_ask_expiry(&queue, {"o", "ask1"}, now()).value()->existing);

  const auto build = enqueue_environment_build(&queue, {"o", "env", "build-7", 3, "p"}, std::chrono::seconds{600})
                         .value()
                         .value();
  EXPECT_EQ(build.id, "build-7");
  EXPECT_EQ(stored("build-7").timeout_ms, 6'000'000u);
  EXPECT_EQ(stored("build-7").created_by, "p");

  EXPECT_FALSE(enqueue_ask_expiry(nullptr, {"o", "ask2"}, now()).value()) << "no queue, nothing stored";
}

}  // namespace
}  // namespace ruk::jobs::testing
