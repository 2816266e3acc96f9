#include "ruk/core/agent/harness/edit_diff.hpp"

#include <algorithm>
#include <limits>

#include <dtl/dtl.hpp>

namespace ruk::harness {
namespace {

// Lines with their ends, so that a changed line end counts as a change.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(start, stop - start));
    start = stop;
  }
  return lines;
}

std::string shown_text(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;  // inside a character
    if (chars == kMaxDiffLineChars) return std::string(line.substr(0, i)) + "\u2026";
    ++chars;
  }
  return std::string(line);
}

std::uint32_t saturated(std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

struct Op {
  DiffLineKind kind;
  const std::string* text;
  std::size_t old_index;  // lines of the old text before this one
  std::size_t new_index;
};

}  // namespace

FileDiff build_file_diff(std::string path, const std::optional<std::string>& old_text, std::string_view new_text) {
  FileDiff diff;
  diff.path = std::move(path);
  diff.created = !old_text.has_value();
  const std::vector<std::string> before = lines_of(old_text.value_or(std::string()));
  const std::vector<std::string> after = lines_of(new_text);

  dtl::Diff<std::string, std::vector<std::string>> engine(before, after);
  engine.compose();
  std::vector<Op> ops;
  std::size_t old_index = 0, new_index = 0;
  for (const auto& [line, info] : engine.getSes().getSequence()) {
    // The engine hands its elements back by value: point at our own copies instead.
    if (info.type == dtl::SES_COMMON) {
      ops.push_back({DiffLineKind::kContext, &before[old_index], old_index, new_index});
      ++old_index;
      ++new_index;
    } else if (info.type == dtl::SES_DELETE) {
      ops.push_back({DiffLineKind::kRemoved, &before[old_index], old_index, new_index});
      ++old_index;
    } else {
      ops.push_back({DiffLineKind::kAdded, &after[new_index], old_index, new_index});
      ++new_index;
    }
  }

  // Groups of changes with their context; changes closer than twice the context share a group.
  std::vector<std::pair<std::size_t, std::size_t>> groups;  // [first, last) over ops
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].kind == DiffLineKind::kContext) continue;
    const std::size_t first = i >= kDiffContextLines ? i - kDiffContextLines : 0;
    const std::size_t last = std::min(ops.size(), i + 1 + kDiffContextLines);
    if (!groups.empty() && first <= groups.back().second) {
      groups.back().second = std::max(groups.back().second, last);
    } else {
      groups.emplace_back(first, last);
    }
  }

  std::size_t kept = 0, kept_bytes = 0, omitted = 0;
  for (const auto& [first, last] : groups) {
    DiffHunk hunk;
    hunk.old_start = saturated(ops[first].old_index + 1);
    hunk.new_start = saturated(ops[first].new_index + 1);
    std::size_t old_lines = 0, new_lines = 0;
    for (std::size_t i = first; i < last; ++i) {
      const Op& op = ops[i];
      if (op.kind != DiffLineKind::kAdded) ++old_lines;
      if (op.kind != DiffLineKind::kRemoved) ++new_lines;
      std::string text = shown_text(*op.text);
      if (omitted == 0 && kept < kMaxDiffLines && kept_bytes + text.size() <= kMaxDiffBytes) {
        ++kept;
        kept_bytes += text.size();
        hunk.lines.push_back({op.kind, std::move(text)});
      } else {
        ++omitted;
      }
    }
    hunk.old_lines = saturated(old_lines);
    hunk.new_lines = saturated(new_lines);
    if (!hunk.lines.empty()) diff.hunks.push_back(std::move(hunk));
  }
  diff.omitted_lines = saturated(omitted);
  return diff;
}

}  // namespace ruk::harness
