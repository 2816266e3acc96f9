#include "ruk/core/agent/compaction.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "every_provider.hpp"
#include "fake_provider.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/agent/canonical_json.hpp"
#include "ruk/core/agent/messages_client.hpp"

namespace ruk::agent {
namespace {

namespace bj = boost::json;
namespace fe = fake_provider::events;

bj::value parse(std::string_view text) { return json::parse(text).value(); }

TEST(EstimateTokens, CountsTextAndMedia) {
  EXPECT_EQ(estimate_tokens(bj::value("abcdef")), 3U);
  EXPECT_EQ(estimate_tokens(parse(R"({"type":"image","source":{"type":"base64","data":"xxxxxxxxxxxx"}})")), 1605U);
  bj::object document{{"type", "document"}, {"source", {{"data", std::string(4000, 'x')}}}};
  EXPECT_EQ(estimate_tokens(document), 1000U + 3U);
  EXPECT_EQ(estimate_tokens(parse(R"({"type":"document"})")), 1603U);
  EXPECT_EQ(estimate_tokens(parse(R"([1,true,null,{"signature":"skipped"}])")), 3U);
}

TEST(TruncateMiddle, KeepsHeadAndTail) {
  EXPECT_EQ(truncate_middle(std::string(30, 'a'), 12), "aaaaaaaa\n[… 18 characters left out …]\naaaa");
  EXPECT_EQ(truncate_middle("short", 12), "short");
  // Never inside a character.
  const std::string cut = truncate_middle("ééééééééé", 7);
  EXPECT_TRUE(cut.starts_with("éé\n"));
  EXPECT_TRUE(cut.ends_with("\né"));
}

TEST(MessagesSinceCompaction, StartsAtTheNewestSummary) {
  const auto transcript = parse(
      R"([{"role":"user","content":"old"},{"role":"assistant","content":[{"type":"text","text":"t"},)"
      R"({"type":"compaction","content":"S"},{"type":"tool_use","id":"x","name":"n","input":{}}]},)"
      R"({"role":"user","content":"new"}])").as_array();
  EXPECT_EQ(write_sorted(messages_since_compaction(transcript)),
            R"([{"content":[{"content":"S","type":"compaction"},{"id":"x","input":{},"name":"n","type":"tool_use"}],)"
            R"("role":"assistant"},{"content":"new","role":"user"}])");
}

TEST(RenderTranscript, RendersBlocksAndTellsPeopleFromContext) {
  const auto rendered = render_transcript_message(parse(
      R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","is_error":true,"content":"boom"},)"
      R"({"type":"document","title":"Q\"3\""},{"type":"image"}]})"));
  ASSERT_TRUE(rendered);
  EXPECT_EQ(rendered->text,
            "<user>\n[Tool failed t1: boom]\n[The document \"Q\\\"3\\\"\" isn't available to this model.]\n"
            "[An attachment (image) isn't available to this model.]\n</user>");
  EXPECT_FALSE(rendered->person_text);
  const auto names = render_transcript_message(parse(R"({"role":"user","content":[{"type":"text","text":"<ruk_names>\nx"}]})"));
  ASSERT_TRUE(names);
  EXPECT_FALSE(names->person_text);
  EXPECT_TRUE(render_transcript_message(parse(R"({"role":"user","content":"hi"})"))->person_text);
  EXPECT_FALSE(render_transcript_message(parse(R"({"role":"assistant","content":[]})")));
}

TEST(TranscriptText, KeepsWhatFitsWithOneMarkerPerGap) {
  bj::array transcript;
  transcript.push_back(bj::object{{"role", "user"}, {"content", std::string(200'000, 'p')}});
  transcript.push_back(bj::object{{"role", "assistant"}, {"content", std::string(5'000, 'm')}});
  transcript.push_back(bj::object{{"role", "assistant"}, {"content", std::string(150'000, 'n')}});
  const std::string text = transcript_text(transcript);
  EXPECT_NE(text.find(std::string(5'000, 'm')), std::string::npos) << "the middle message fits whole";
  EXPECT_EQ(text.find("[Some messages are left out here.]"), std::string::npos);
  EXPECT_LT(text.size(), 240'000U);

  // Each message's text is cut to 20000 bytes first; the newest that fit are kept whole.
  bj::array gaps;
  gaps.push_back(bj::object{{"role", "user"}, {"content", "first"}});
  for (int i = 0; i < 15; ++i) gaps.push_back(bj::object{{"role", "assistant"}, {"content", std::string(19'000, 'a')}});
  gaps.push_back(bj::object{{"role", "assistant"}, {"content", "last"}});
  const std::string gapped = transcript_text(gaps);
  EXPECT_TRUE(gapped.starts_with("<user>\nfirst\n</user>\n\n[Some messages are left out here.]\n\n<assistant>\naaa"));
  EXPECT_TRUE(gapped.ends_with("<assistant>\nlast\n</assistant>"));
  std::size_t markers = 0;
  for (auto at = gapped.find("[Some messages"); at != std::string::npos; at = gapped.find("[Some messages", at + 1)) ++markers;
  EXPECT_EQ(markers, 1U);
}

// The summary call against the fake: the answer between the tags, or why there is none.
TEST(CompactTranscript, AppendsTheSummaryOrFails) {
  struct Case {
    fake_provider::Reply reply;
    std::optional<std::string> summary;  // none: it fails with this message
    std::string failure;
  };
  const Case cases[] = {
      {fake_provider::text_reply("Sure. <summary>  The gist  </summary> Bye"), "<summary>The gist</summary>", ""},
      {fake_provider::text_reply("no tags"), "<summary>no tags</summary>", ""},
      {fake_provider::text_reply("   "), std::nullopt, "the summary came back empty"},
      {fake_provider::text_reply("cut", "max_tokens"), std::nullopt, "the summary was cut off at its output limit"},
      {fake_provider::text_reply("no", "refusal"), std::nullopt, "the model declined to summarise"},
      {fake_provider::stream_of({fe::message_start(), fe::text_start(0), fe::text_delta(0, "x")}), std::nullopt,
       "the summary's stream ended before message_stop"},
  };
  for (const auto& c : cases) {
    fake_provider::FakeProvider provider;
    provider.script(c.reply);
    testing::EveryProviderClient client(std::make_shared<MessagesClient>("k", provider.base_url()));
    bj::array transcript{bj::object{{"role", "user"}, {"content", "hello"}}};
    auto done = compact_transcript(client, "gpt-6.1-terra-eu", transcript, {});
    if (c.summary) {
      ASSERT_TRUE(done) << model_error_text(done.error().error);
      ASSERT_EQ(transcript.size(), 2U);
      EXPECT_EQ(write_sorted(transcript[1]),
                write_sorted(bj::object{{"role", "assistant"},
                                        {"content", bj::array{bj::object{{"type", "compaction"},
                                                                         {"content", *c.summary},
                                                                         {"endpoint", "azure_openai"}}}}}));
      const auto body = json::parse(provider.requests().at(0).body).value();
      EXPECT_EQ(body.at("max_tokens"), 8192);
      EXPECT_EQ(body.at("model"), "gpt-6.1-terra-eu");
      EXPECT_TRUE(body.at("messages").at(0).at("content").at(0).at("text").as_string().starts_with("<transcript>\n<user>\nhello\n</user>\n</transcript>\n\nSummarize"));
    } else {
      ASSERT_FALSE(done);
      EXPECT_FALSE(done.error().stopped);
      EXPECT_EQ(done.error().error, ModelError::stream(c.failure));
      EXPECT_EQ(transcript.size(), 1U);
    }
  }
}

}  // namespace
}  // namespace ruk::agent
