// The bounded diff of a file edit: hunk numbers, context, the cut of long lines and the bounds.
#include <gtest/gtest.h>

#include "ruk/core/agent/harness/edit_diff.hpp"

namespace ruk::harness {
namespace {

std::string numbered(int from, int to, std::string_view prefix = "line ") {
  std::string text;
  for (int i = from; i <= to; ++i) text += std::string(prefix) + std::to_string(i) + "\n";
  return text;
}

TEST(EditDiff, ANewFileIsOneHunkOfAddedLines) {
  const FileDiff diff = build_file_diff("notes.txt", std::nullopt, "a\nb\nc\n");
  EXPECT_TRUE(diff.created);
  ASSERT_EQ(diff.hunks.size(), 1u);
  const DiffHunk& h = diff.hunks[0];
  EXPECT_EQ((std::array{h.old_start, h.old_lines, h.new_start, h.new_lines}), (std::array{1u, 0u, 1u, 3u}));
  EXPECT_EQ(h.lines, (std::vector<DiffLine>{{DiffLineKind::kAdded, "a"}, {DiffLineKind::kAdded, "b"},
                                            {DiffLineKind::kAdded, "c"}}));
}

TEST(EditDiff, OneChangedLineCarriesThreeLinesOfContextEachSide) {
  std::string after = numbered(1, 49) + "changed\r\n" + numbered(51, 100);
  const FileDiff diff = build_file_diff("f", numbered(1, 100), after);
  EXPECT_FALSE(diff.created);
  ASSERT_EQ(diff.hunks.size(), 1u);
  const DiffHunk& h = diff.hunks[0];
  EXPECT_EQ((std::array{h.old_start, h.old_lines, h.new_start, h.new_lines}), (std::array{47u, 7u, 47u, 7u}));
  ASSERT_EQ(h.lines.size(), 8u);
  EXPECT_EQ(h.lines[3], (DiffLine{DiffLineKind::kRemoved, "line 50"}));
  EXPECT_EQ(h.lines[4], (DiffLine{DiffLineKind::kAdded, "changed"}));
  EXPECT_EQ(h.lines[0], (DiffLine{DiffLineKind::kContext, "line 47"}));
  EXPECT_EQ(h.lines[7], (DiffLine{DiffLineKind::kContext, "line 53"}));

  // Changes far apart make hunks of their own; identical texts make none.
  const FileDiff two = build_file_diff("f", numbered(1, 100), "x\n" + numbered(2, 99) + "y\n");
  EXPECT_EQ(two.hunks.size(), 2u);
  EXPECT_TRUE(build_file_diff("f", numbered(1, 10), numbered(1, 10)).hunks.empty());
}

TEST(EditDiff, BoundsKeepAPrefixAndCountTheRest) {
  const FileDiff rewrite = build_file_diff("f", numbered(1, 1000, "old "), numbered(1, 1000, "new "));
  std::size_t kept = 0;
  for (const auto& h : rewrite.hunks) kept += h.lines.size();
  EXPECT_EQ(kept, 400u);
  EXPECT_EQ(rewrite.omitted_lines, 1600u);

  std::string long_line;
  for (int i = 0; i < 5000; ++i) long_line += "\xC3\xA9";  // 5000 characters, 10000 bytes
  const FileDiff cut = build_file_diff("f", std::string("x\n"), long_line + "\n");
  ASSERT_EQ(cut.hunks.size(), 1u);
  const std::string& text = cut.hunks[0].lines.back().text;
  EXPECT_EQ(text.size(), 2000u + std::string("\u2026").size());
  EXPECT_TRUE(text.ends_with("\u2026"));

  // 64 KiB of line text at most: 70 lines of 1000 characters leave the 66th and later out.
  std::string wide;
  for (int i = 0; i < 70; ++i) wide += std::string(1000, 'a' + i % 26) + "\n";
  const FileDiff bytes = build_file_diff("f", std::nullopt, wide);
  EXPECT_EQ(bytes.hunks[0].lines.size(), 65u);
  EXPECT_EQ(bytes.omitted_lines, 5u);
}

}  // namespace
}  // namespace ruk::harness
