// The bounded line diff that the coding agent's file edits carry, so that a change can be shown as
// a diff in the conversation: hunks with three lines of context, at most 400 lines and 64 KiB of
// line text in all, each line cut at 1000 characters. Pure computation; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruk::harness {

enum class DiffLineKind : std::uint8_t { kContext, kAdded, kRemoved };

struct DiffLine {
  DiffLineKind kind = DiffLineKind::kContext;
  std::string text;  // without its line end
  friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

struct DiffHunk {
  std::uint32_t old_start = 0;
  std::uint32_t old_lines = 0;
  std::uint32_t new_start = 0;
  std::uint32_t new_lines = 0;
  std::vector<DiffLine> lines;
  friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

struct FileDiff {
  std::string path;
  bool created = false;
  std::vector<DiffHunk> hunks;
  std::uint32_t omitted_lines = 0;  // diff lines left out by the bounds
};

inline constexpr std::size_t kDiffContextLines = 3;
inline constexpr std::size_t kMaxDiffLines = 400;
inline constexpr std::size_t kMaxDiffBytes = 65'536;
inline constexpr std::size_t kMaxDiffLineChars = 1000;

// `old_text` none: the file is new.
[[nodiscard]] FileDiff build_file_diff(std::string path, const std::optional<std::string>& old_text,
                                       std::string_view new_text);

}  // namespace ruk::harness
