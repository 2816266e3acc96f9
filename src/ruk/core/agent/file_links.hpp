// Links with a given target prefix in Markdown text ("ruk-file:" for files of a space, "help:"
// between help pages): found outside code blocks, code spans and escapes, and the target of a file
// link checked. Pure functions over borrowed text; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ruk::agent {

inline constexpr std::string_view kFileLinkPrefix = "ruk-file:";

struct PrefixedLink {
  std::string_view label;
  std::string_view target;  // after the prefix
  std::size_t start = 0;    // the "[" or the "!" of an image
  std::size_t end = 0;      // just after the ")"
  bool is_image = false;
};

struct MarkdownLink {
  std::string_view label;
  std::string_view target;
  std::size_t end = 0;
};

[[nodiscard]] std::vector<PrefixedLink> find_prefixed_links(std::string_view text, std::string_view prefix);

// The link whose "[" is at `open`, within text[..region_end].
[[nodiscard]] std::optional<MarkdownLink> parse_markdown_link(std::string_view text, std::size_t region_end,
                                                              std::size_t open);

struct FileLinkTarget {
  enum class Kind : std::uint8_t { kIdOnly, kIdAndVersion, kInvalid };
  Kind kind = Kind::kInvalid;
  std::uint64_t version = 0;
  std::string_view file_id;
  std::string_view label;
  std::size_t start = 0;
  std::size_t end = 0;
};

[[nodiscard]] FileLinkTarget parse_file_link_target(const PrefixedLink& link);

}  // namespace ruk::agent
