#include "ruk/core/agent/file_links.hpp"

#include <gtest/gtest.h>

namespace ruk::agent {
namespace {

using Kind = FileLinkTarget::Kind;

std::vector<std::string> targets(std::string_view text, std::string_view prefix = kFileLinkPrefix) {
  std::vector<std::string> out;
  for (const auto& link : find_prefixed_links(text, prefix)) out.emplace_back(link.target);
  return out;
}

TEST(FileLinks, FoundOutsideCode) {
  struct Case {
    std::string text;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"See [a](ruk-file:abc) and [b](ruk-file:def@2).", {"abc", "def@2"}},
      {"```\n[a](ruk-file:in-fence)\n```\n[b](ruk-file:after)", {"after"}},
      {"~~~~\n[a](ruk-file:x)\n~~~\nstill fenced\n~~~~\n[b](ruk-file:y)", {"y"}},
      {"```\n[a](ruk-file:never-closed)", {}},
      {"`[a](ruk-file:span)` and ``[b](ruk-file:two)`` [c](ruk-file:c)", {"c"}},
      {"\\[a](ruk-file:escaped) [b](ruk-file:b)", {"b"}},
      {"[a](ruk-file:x(1))", {}},
      {"[a\nb](ruk-file:x)", {}},
      {"[a](https://example.com) [b](ruk-file:b)", {"b"}},
      {"[a](help:page)", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(targets(c.text), c.found) << c.text;
  EXPECT_EQ(targets("[a](help:page)", "help:"), std::vector<std::string>{"page"});
}

TEST(FileLinks, TargetsAreChecked) {
  struct Case {
    std::string text;
    Kind kind;
    std::uint64_t version;
  };
  const Case cases[] = {
      {"[a](ruk-file:abc@0)", Kind::kInvalid, 0},
      {"[a](ruk-file:abc@12)", Kind::kIdAndVersion, 12},
      {"[a](ruk-file:abc@)", Kind::kInvalid, 0},
      {"[a](ruk-file:abc)", Kind::kIdOnly, 0},
      {"[ ](ruk-file:abc)", Kind::kInvalid, 0},
      {"![a](ruk-file:abc)", Kind::kInvalid, 0},
      {"[a](ruk-file:" + std::string(513, 'x') + ")", Kind::kInvalid, 0},
      {"[a](ruk-file:" + std::string(512, 'x') + ")", Kind::kIdOnly, 0},
      {"[a](ruk-file:a/b)", Kind::kInvalid, 0},
  };
  for (const auto& c : cases) {
    const auto links = find_prefixed_links(c.text, kFileLinkPrefix);
    ASSERT_EQ(links.size(), 1U) << c.text;
    const FileLinkTarget target = parse_file_link_target(links[0]);
    EXPECT_EQ(target.kind, c.kind) << c.text;
    EXPECT_EQ(target.version, c.version) << c.text;
  }
}

}  // namespace
}  // namespace ruk::agent
