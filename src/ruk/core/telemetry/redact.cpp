#include "ruk/core/telemetry/redact.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ruk::telemetry {

namespace {

using Text = std::u32string;

Text decode(std::string_view s) {
  Text out;
  out.reserve(s.size());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

std::string encode(const Text& t) {
  std::string out;
  out.reserve(t.size());
  for (char32_t c : t) {
    uint8_t buf[4];
    int32_t len = 0;
    UBool error = false;
    U8_APPEND(buf, len, 4, static_cast<UChar32>(c), error);
    (void)error;  // every code point here came from decode() and fits
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
  }
  return out;
}

void append(Text& out, std::string_view ascii) {
  for (char c : ascii) out.push_back(static_cast<char32_t>(static_cast<unsigned char>(c)));
}

bool is_word(char32_t c) {
  auto u = static_cast<UChar32>(c);
  return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0; }

std::optional<char32_t> closing_for(char32_t open) {
  static constexpr std::array<std::pair<char32_t, char32_t>, 13> kPairs{{
      {U'"', U'"'}, {U'\'', U'\''}, {U'`', U'`'}, {U'[', U']'}, {U'{', U'}'}, {U'«', U'»'}, {U'»', U'«'},
      {U'‘', U'’'}, {U'‚', U'‘'}, {U'“', U'”'}, {U'„', U'“'}, {U'‹', U'›'}, {U'›', U'‹'},
  }};
  for (auto [o, c] : kPairs) {
    if (o == open) return c;
  }
  return std::nullopt;
}

bool apostrophe_in_word(const Text& t, std::size_t i) {
  return (t[i] == U'\'' || t[i] == U'’') && i > 0 && i + 1 < t.size() && is_word(t[i - 1]) && is_word(t[i + 1]);
}

bool odd_backslashes_before(const Text& t, std::size_t i) {
  std::size_t n = 0;
  while (i > n && t[i - 1 - n] == U'\\') ++n;
  return n % 2 == 1;
}

bool keep_quoted(const Text& inner) {
  std::size_t b = 0;
  std::size_t e = inner.size();
  while (b < e && is_space(inner[b])) ++b;
  while (e > b && is_space(inner[e - 1])) --e;
  const std::size_t n = e - b;
  if (n < 1 || n > 64) return false;
  bool letter = false;
  bool digit = false;
  bool punct = false;
  for (std::size_t i = b; i < e; ++i) {
    char32_t c = inner[i];
    if (is_ascii_letter(c)) {
      letter = true;
    } else if (is_ascii_digit(c)) {
      digit = true;
    } else if (c == U'_' || c == U'.' || c == U'-') {
      punct = true;
    } else {
      return false;  // ":" and everything else
    }
  }
  return letter && digit && punct;
}

Text pass_quotes(const Text& t) {
  Text out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    auto close = closing_for(t[i]);
    if (!close || apostrophe_in_word(t, i)) {
      out.push_back(t[i]);
      continue;
    }
    const char32_t open = t[i];
    out.push_back(open);
    std::optional<std::size_t> end;
    int depth = 0;
    for (std::size_t j = i + 1; j < t.size(); ++j) {
      if (open != *close && t[j] == open) {
        ++depth;
      } else if (t[j] == *close && !apostrophe_in_word(t, j) && !odd_backslashes_before(t, j)) {
        if (depth == 0) {
          end = j;
          break;
        }
        --depth;
      }
    }
    if (!end) {
      append(out, "[redacted]");
      return out;
    }
    Text inner = t.substr(i + 1, *end - i - 1);
    if (keep_quoted(inner)) {
      out += inner;
    } else {
      append(out, "[redacted]");
    }
    out.push_back(*close);
    i = *end;
  }
  return out;
}

Text pass_emails(const Text& t) {
  Text out;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < t.size(); ++at) {
    if (t[at] != U'@' || at < copied) continue;
    std::size_t start = at;
    while (start > copied) {
      char32_t c = t[start - 1];
      if (!(is_word(c) || c == U'.' || c == U'_' || c == U'%' || c == U'+' || c == U'-' || c == U'\'')) break;
      --start;
    }
    std::size_t end = at + 1;
    while (end < t.size() && (is_word(t[end]) || t[end] == U'-' || t[end] == U'.')) ++end;
    while (end > at + 1 && t[end - 1] == U'.') --end;
    Text domain = t.substr(at + 1, end - at - 1);
    if (start < at && domain.find(U'.') != Text::npos) {
      out += t.substr(copied, start - copied);
      append(out, "[email]");
      copied = end;
      at = end - 1;
    }
  }
  out += t.substr(copied);
  return out;
}

std::optional<std::array<unsigned, 4>> parse_v4(std::string_view s) {
  if (s.size() > 15) return std::nullopt;
  std::array<unsigned char, 4> b{};
  if (inet_pton(AF_INET, std::string(s).c_str(), b.data()) != 1) return std::nullopt;
  return std::array<unsigned, 4>{b[0], b[1], b[2], b[3]};
}

Text pass_ipv4(const Text& t) {
  Text out;
  std::size_t i = 0;
  while (i < t.size()) {
    auto in_run = [](char32_t c) { return is_ascii_digit(c) || c == U'.'; };
    std::size_t j = i;
    while (j < t.size() && in_run(t[j]) == in_run(t[i])) ++j;
    if (in_run(t[i])) {
      std::string run = encode(t.substr(i, j - i));
      std::string masked;
      mask_ipv4_token(run, masked);
      out += decode(masked);
    } else {
      out += t.substr(i, j - i);
    }
    i = j;
  }
  return out;
}

std::optional<std::string> mask_ip_candidate(std::string_view candidate) {
  if (std::count(candidate.begin(), candidate.end(), ':') < 2) return std::nullopt;
  std::string trimmed(candidate);
  std::array<unsigned char, 16> v6{};
  if (inet_pton(AF_INET6, trimmed.c_str(), v6.data()) == 1) {
    return fmt::format("{:x}:{:x}:{:x}::/48", (v6[0] << 8) | v6[1], (v6[2] << 8) | v6[3], (v6[4] << 8) | v6[5]);
  }
  if (auto v4 = parse_v4(trimmed)) return fmt::format("{}.{}.{}.0/24", (*v4)[0], (*v4)[1], (*v4)[2]);
  return std::nullopt;
}

Text pass_ipv6(const Text& t) {
  auto in_run = [](char32_t c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == U'.' || c == U':';
  };
  Text out;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t j = i;
    while (j < t.size() && in_run(t[j]) == in_run(t[i])) ++j;
    if (!in_run(t[i])) {
      out += t.substr(i, j - i);
      i = j;
      continue;
    }
    std::string run = encode(t.substr(i, j - i));
    std::string no_dots = run;
    while (!no_dots.empty() && no_dots.back() == '.') no_dots.pop_back();
    std::string no_dots_colons = no_dots;
    while (!no_dots_colons.empty() && (no_dots_colons.back() == '.' || no_dots_colons.back() == ':')) no_dots_colons.pop_back();
    bool replaced = false;
    for (const std::string& candidate : {run, no_dots, no_dots_colons}) {
      if (auto masked = mask_ip_candidate(candidate)) {
        out += decode(*masked + run.substr(candidate.size()));
        replaced = true;
        break;
      }
    }
    if (!replaced) out += t.substr(i, j - i);
    i = j;
  }
  return out;
}

Text pass_numbers(const Text& t) {
  auto wordish = [](char32_t c) { return is_word(c) || c == U'_'; };
  auto in_run = [](char32_t c) {
    return is_ascii_digit(c) || c == U' ' || c == U'+' || c == U'-' || c == U'/' || c == U'(' || c == U')';
  };
  Text out;
  std::size_t i = 0;
  while (i < t.size()) {
    const bool starts = is_ascii_digit(t[i]) && (i == 0 || !wordish(t[i - 1]));
    if (!starts) {
      out.push_back(t[i++]);
      continue;
    }
    std::size_t last_digit = i;
    std::size_t digits = 0;
    for (std::size_t k = i; k < t.size() && in_run(t[k]); ++k) {
      if (is_ascii_digit(t[k])) {
        last_digit = k;
        ++digits;
      }
    }
    const std::size_t after = last_digit + 1;
    if ((after == t.size() || !wordish(t[after])) && digits > 5) {
      append(out, "[number]");
    } else {
      out += t.substr(i, after - i);
    }
    i = after;
  }
  return out;
}

}  // namespace

void mask_ipv4_token(std::string_view token, std::string& out) {
  std::size_t end = token.size();
  while (end > 0 && token[end - 1] == '.') --end;
  if (auto v4 = parse_v4(token.substr(0, end))) {
    out += fmt::format("{}.{}.{}.0", (*v4)[0], (*v4)[1], (*v4)[2]);
    out += token.substr(end);
    return;
  }
  out += token;
}

std::string redact_text(std::string_view text) {
  Text t = pass_numbers(pass_ipv6(pass_ipv4(pass_emails(pass_quotes(decode(text))))));
  if (t.size() > 400) {
    t.resize(400);
    t.push_back(U'…');
  }
  return encode(t);
}

}  // namespace ruk::telemetry
