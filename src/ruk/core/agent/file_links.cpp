#include "ruk/core/agent/file_links.hpp"

#include <utility>

namespace ruk::agent {

namespace {

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

struct Line {
  std::size_t start;
  std::size_t end;  // before the line feed (and a carriage return before it)
  std::size_t next;
};

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t lf = text.find('\n', at);
    const std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
    std::size_t end = stop;
    if (end > at && text[end - 1] == '\r') --end;
    lines.push_back({at, end, lf == std::string_view::npos ? text.size() + 1 : lf + 1});
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return lines;
}

// The fence character and run length that open a fenced block on this line, if any.
std::optional<std::pair<char, std::size_t>> fence_of(std::string_view line) {
  std::size_t spaces = 0;
  while (spaces < line.size() && spaces < 4 && line[spaces] == ' ') ++spaces;
  if (spaces > 3 || spaces >= line.size()) return std::nullopt;
  const char c = line[spaces];
  if (c != '`' && c != '~') return std::nullopt;
  std::size_t run = 0;
  while (spaces + run < line.size() && line[spaces + run] == c) ++run;
  if (run < 3) return std::nullopt;
  return std::pair{c, run};
}

bool closes_fence(std::string_view line, char c, std::size_t length) {
  std::size_t at = 0;
  while (at < line.size() && at < 4 && line[at] == ' ') ++at;
  if (at > 3) return false;
  std::size_t run = 0;
  while (at + run < line.size() && line[at + run] == c) ++run;
  if (run < length) return false;
  for (std::size_t i = at + run; i < line.size(); ++i) {
    if (line[i] != ' ' && line[i] != '\t') return false;
  }
  return true;
}

// Runs of lines outside fenced code blocks, as byte ranges of the text.
std::vector<std::pair<std::size_t, std::size_t>> regions_outside_fences(std::string_view text) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::vector<std::pair<std::size_t, std::size_t>> regions;
  char fence_char = 0;  // 0: outside a fenced block
  std::size_t fence_length = 0;
  std::size_t region_start = kNone;
  std::size_t region_end = 0;
  for (const Line& line : split_lines(text)) {
    const std::string_view content = text.substr(line.start, line.end - line.start);
    if (fence_char != 0) {
      if (closes_fence(content, fence_char, fence_length)) fence_char = 0;
      continue;
    }
    if (auto fence = fence_of(content)) {
      if (region_start != kNone) regions.emplace_back(region_start, region_end);
      region_start = kNone;
      fence_char = fence->first;
      fence_length = fence->second;
      continue;
    }
    if (region_start == kNone) region_start = line.start;
    region_end = std::min(line.next, text.size());
  }
  if (region_start != kNone) regions.emplace_back(region_start, region_end);
  return regions;
}

}  // namespace

std::optional<MarkdownLink> parse_markdown_link(std::string_view text, std::size_t region_end, std::size_t open) {
  std::size_t at = open + 1;
  std::optional<std::size_t> close;
  while (at < region_end) {
    const char c = text[at];
    if (c == '\n' || c == '[') return std::nullopt;
    if (c == '\\' && at + 1 < region_end && is_ascii_punctuation(text[at + 1])) {
      at += 2;
      continue;
    }
    if (c == ']') {
      close = at;
      break;
    }
    ++at;
  }
  if (!close || *close + 1 >= region_end || text[*close + 1] != '(') return std::nullopt;
  const std::size_t target_start = *close + 2;
  const std::size_t paren = text.find(')', target_start);
  if (paren == std::string_view::npos || paren >= region_end) return std::nullopt;
  const std::string_view target = text.substr(target_start, paren - target_start);
  if (target.find('\n') != std::string_view::npos || target.find('(') != std::string_view::npos) return std::nullopt;
  return MarkdownLink{text.substr(open + 1, *close - open - 1), target, paren + 1};
}

std::vector<PrefixedLink> find_prefixed_links(std::string_view text, std::string_view prefix) {
  std::vector<PrefixedLink> links;
  for (const auto& [start, end] : regions_outside_fences(text)) {
    std::size_t at = start;
    while (at < end) {
      const char c = text[at];
      if (c == '`') {
        std::size_t run = 0;
        while (at + run < end && text[at + run] == '`') ++run;
        // Look for the next run of exactly the same length.
        std::size_t look = at + run;
        std::optional<std::size_t> closing;
        while (look < end) {
          if (text[look] != '`') {
            ++look;
            continue;
          }
          std::size_t other = 0;
          while (look + other < end && text[look + other] == '`') ++other;
          if (other == run) {
            closing = look + other;
            break;
          }
          look += other;
        }
        at = closing ? *closing : at + run;
        continue;
      }
      if (c == '\\' && at + 1 < end && is_ascii_punctuation(text[at + 1])) {
        at += 2;
        continue;
      }
      const bool image = c == '!' && at + 1 < end && text[at + 1] == '[';
      if (c != '[' && !image) {
        ++at;
        continue;
      }
      const std::size_t open = image ? at + 1 : at;
      auto link = parse_markdown_link(text, end, open);
      if (!link) {
        at = open + 1;
        continue;
      }
      if (link->target.starts_with(prefix)) {
        links.push_back({link->label, link->target.substr(prefix.size()), at, link->end, image});
      }
      at = link->end;
    }
  }
  return links;
}

FileLinkTarget parse_file_link_target(const PrefixedLink& link) {
  FileLinkTarget result;
  result.label = link.label;
  result.start = link.start;
  result.end = link.end;
  if (link.is_image) return result;
  bool blank = true;
  for (const char c : link.label) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') blank = false;
  }
  if (blank) return result;
  const std::size_t at = link.target.find('@');
  const std::string_view id = link.target.substr(0, at);
  if (id.empty() || id.size() > 512) return result;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
    if (!ok) return result;
  }
  result.file_id = id;
  if (at == std::string_view::npos) {
    result.kind = FileLinkTarget::Kind::kIdOnly;
    return result;
  }
  const std::string_view version = link.target.substr(at + 1);
  if (version.empty() || version.size() > 10) return result;
  std::uint64_t value = 0;
  for (const char c : version) {
    if (c < '0' || c > '9') return result;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value < 1) return result;
  result.kind = FileLinkTarget::Kind::kIdAndVersion;
  result.version = value;
  return result;
}

}  // namespace ruk::agent
