#include "ruk/core/agent/file_text_window.hpp"

#include <gtest/gtest.h>

#include "ruk/base/json.hpp"
#include "ruk/core/agent/file_tool_results.hpp"

namespace ruk::agent {
namespace {

constexpr std::string_view kWord = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

TEST(FileTextWindow, Bounds) {
  struct Case {
    std::optional<std::int64_t> offset, max_chars;
    std::uint64_t want_offset, want_max, want_read;
  } const cases[] = {
      {{}, {}, 0, 20'000, 80'000},
      {-3, 0, 0, 1, 4},
      {5, -7, 5, 1, 24},
      {{}, 80'000, 0, 50'000, 200'000},
      {4'190'000, 20'000, 4'190'000, 20'000, 4'194'304},
      {INT64_MAX, 50'000, static_cast<std::uint64_t>(INT64_MAX), 50'000, 4'194'304},
  };
  for (const auto& c : cases) {
    const WindowBounds b = window_bounds(c.offset, c.max_chars);
    EXPECT_EQ(b.offset, c.want_offset);
    EXPECT_EQ(b.max_chars, c.want_max);
    EXPECT_EQ(text_read_limit(b), c.want_read);
  }
}

// Windows are cut by characters: a byte cut would split "é" or miscount next_offset.
TEST(FileTextWindow, CutsByCharacters) {
  const std::string ten = "0123\xC3\xA9" "56789";  // ten characters, one of two bytes
  struct Case {
    std::uint64_t offset, max;
    bool cut_by_bytes;
    std::string text;
    bool truncated;
    std::optional<std::uint64_t> next;
  } const cases[] = {
      {4, 3, false, "\xC3\xA9" "56", true, 7},
      {7, 3, false, "789", false, std::nullopt},
      {7, 3, true, "789", true, 10},  // the read stopped short of the file's end
      {12, 3, false, "", false, std::nullopt},
      {0, 20'000, false, ten, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const TextWindow w = cut_text_window(ten, WindowBounds{c.offset, c.max}, c.cut_by_bytes);
    EXPECT_EQ(w.text, c.text) << c.offset;
    EXPECT_EQ(w.truncated, c.truncated) << c.offset;
    EXPECT_EQ(w.next_offset, c.next) << c.offset;
  }
  // 5,000,000 characters of which only the 4 MiB read are at hand.
  const std::string read(4'194'304, 'a');
  const TextWindow w = cut_text_window(read, window_bounds(4'190'000, 20'000), true);
  EXPECT_EQ(w.text.size(), 4'304U);
  EXPECT_EQ(w.next_offset, 4'194'304U);
}

TEST(FileTextWindow, AnswerObject) {
  const TextWindow window = cut_text_window("hello", WindowBounds{0, 3}, false);
  const auto answer = read_file_answer({"f1", "a<b>&\"c\".txt", 3}, window, true, "text/plain");
  EXPECT_EQ(json::write(answer),
            R"({"file_id":"f1","link":"ruk-file:f1@3","name":"a<b>&\"c\".txt","next_offset":3,"offset":0,)"
            R"("text":"<file id=\"f1\" name=\"a&lt;b&gt;&amp;&quot;c&quot;.txt\">\nhel\n</file>","truncated":true,)"
            R"("version":3})");
  // A connector's file: no version, a link without one.
  const auto mounted = read_file_answer({"ext.x", "n", std::nullopt}, cut_text_window("t", {}, false), true, "text/plain");
  EXPECT_EQ(mounted.at("link"), "ruk-file:ext.x");
  EXPECT_TRUE(mounted.at("version").is_null());
  EXPECT_FALSE(mounted.contains("cut_off"));
}

// An extracted text at the extraction's limit may go on: reaching its end says so, an earlier window not.
TEST(FileTextWindow, CutOffNoticeOnlyAtTheEndOfAnIncompleteText) {
  const std::string text(kExtractedTextCharacters, 'x');
  const auto to_end = read_file_answer({"f", "r.docx", 1}, cut_text_window(text, {199'000, 50'000}, false), false, kWord);
  EXPECT_EQ(to_end.at("cut_off"),
            "Ruk keeps only the first 200000 characters of a document's text, and r.docx reached that limit, so it may "
            "go on past what was read. To read all of it, load it with load_into_sandbox if you have it and read it "
            "with python-docx.");
  const auto earlier = read_file_answer({"f", "r.docx", 1}, cut_text_window(text, {0, 10}, false), false, kWord);
  EXPECT_FALSE(earlier.contains("cut_off"));
  EXPECT_TRUE(earlier.at("truncated").as_bool());
}

TEST(FileTextWindow, UnavailableTextMessages) {
  EXPECT_EQ(text_unavailable_message("a.pdf", "application/pdf", 5'000'000, ExtractionState::kQueued),
            "a.pdf is over the 4 MiB Ruk extracts text from.");
  EXPECT_EQ(text_unavailable_message("a.docx", kWord, 5'000'000, ExtractionState::kQueued),
            "Ruk hasn't extracted the text of a.docx yet: it may still be queued, or the file may be damaged, or only "
            "pictures. Try again in a minute. If you have load_into_sandbox, load the file with it and read it with "
            "python-docx.");
  EXPECT_EQ(text_unavailable_message("a.pdf", "application/pdf", 10, ExtractionState::kNotExtractedHere),
            "Ruk doesn't extract the text of a.pdf here.");
  EXPECT_TRUE(reads_extracted_text(kWord));
  EXPECT_FALSE(reads_extracted_text("text/plain"));
}

TEST(FileToolResults, PathsReferencesAndNormalisers) {
  EXPECT_EQ(search_hit_path("A /  / B", "c.txt"), "/A/B/c.txt");
  EXPECT_EQ(search_hit_path(std::nullopt, "c.txt"), "/c.txt");
  ToolOutcome output;
  output.files.push_back(file_ref("f1", 2, "a.txt", "/a.txt"));
  mark_other_space_refs(output, "w1", "w1");
  EXPECT_FALSE(output.files[0].as_object().contains("workspace_id"));
  mark_other_space_refs(output, "w2", "w1");
  EXPECT_EQ(output.files[0].at("workspace_id"), "w2");
  EXPECT_EQ(non_blank("   "), std::nullopt);
  EXPECT_EQ(non_blank(" a "), " a ");
  EXPECT_EQ(or_space_id(std::nullopt, "w1"), "w1");
  EXPECT_EQ(entry_kind_text(false), "folder");
}

}  // namespace
}  // namespace ruk::agent
