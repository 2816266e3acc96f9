#include "ruk/base/json.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <vector>

namespace ruk::json {
namespace {

namespace bj = boost::json;

// The double nearest to a JSON number's text, or none when its magnitude is beyond the largest
// finite double. `approximate` is Boost's reading of the same text, close enough to tell an
// overflow from an underflow, which stays accepted as a zero of the number's sign.
std::optional<double> correctly_rounded(std::string_view text, double approximate) {
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec == std::errc{} && end == text.data() + text.size()) return d;
  if (ec == std::errc::result_out_of_range && std::fabs(approximate) < 1.0) {
    return text.starts_with('-') ? -0.0 : 0.0;
  }
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  return approximate;  // not expected: Boost has already checked the grammar
}

// Builds the DOM through Boost's value_stack while remembering the keys of each open object.
class StrictHandler {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  bj::value_stack stack;
  std::optional<std::string> duplicate_key;
  bool number_out_of_range = false;

  bool on_document_begin(bj::error_code&) {
    stack.reset();
    return true;
  }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_array_begin(bj::error_code&) {
    frames_.push_back(Frame{});
    return true;
  }
  bool on_array_end(std::size_t n, bj::error_code&) {
    frames_.pop_back();
    stack.push_array(n);
    return true;
  }
  bool on_object_begin(bj::error_code&) {
    frames_.push_back(Frame{true, {}});
    return true;
  }
  bool on_object_end(std::size_t n, bj::error_code&) {
    frames_.pop_back();
    stack.push_object(n);
    return true;
  }
  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    stack.push_chars(s);
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
    stack.push_string(s);
    return true;
  }
  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    key_.append(s.data(), s.size());
    stack.push_chars(s);
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code& ec) {
    key_.append(s.data(), s.size());
    if (!frames_.back().keys.insert(key_).second) {
      duplicate_key = std::move(key_);
      key_.clear();
      ec = bj::error::syntax;
      return false;
    }
    key_.clear();
    stack.push_key(s);
    return true;
  }
  bool on_number_part(bj::string_view s, bj::error_code&) {
    number_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, bj::string_view, bj::error_code&) {
    number_.clear();
    stack.push_int64(i);
    return true;
  }
  bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code&) {
    number_.clear();
    stack.push_uint64(u);
    return true;
  }
  // Boost's own conversion is not correctly rounded, so the number's text is read again.
  bool on_double(double approximate, bj::string_view s, bj::error_code& ec) {
    number_.append(s.data(), s.size());
    const std::optional<double> d = correctly_rounded(number_, approximate);
    number_.clear();
    if (!d) {
      number_out_of_range = true;
      ec = bj::error::exponent_overflow;
      return false;
    }
    stack.push_double(*d);
    return true;
  }
  bool on_bool(bool b, bj::error_code&) {
    stack.push_bool(b);
    return true;
  }
  bool on_null(bj::error_code&) {
    stack.push_null();
    return true;
  }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

 private:
  struct Frame {
    bool is_object = false;
    std::unordered_set<std::string> keys;
  };
  std::vector<Frame> frames_;
  std::string key_;
  std::string number_;
};

bj::parse_options strict_options() {
  bj::parse_options opts;
  opts.max_depth = kMaxDepth;
  return opts;
}

}  // namespace

Result<bj::value, JsonError> parse(std::string_view text) {
  bj::basic_parser<StrictHandler> parser(strict_options());
  bj::error_code ec;
  const std::size_t consumed = parser.write_some(false, text.data(), text.size(), ec);
  auto& handler = parser.handler();
  if (handler.duplicate_key) {
    std::string key = *handler.duplicate_key;
    return fail(JsonError{JsonError::Kind::kDuplicateKey, fmt::format("duplicate field `{}`", key), key});
  }
  if (handler.number_out_of_range) {
    return fail(JsonError{JsonError::Kind::kSyntax, fmt::format("number out of range at offset {}", consumed), {}});
  }
  if (ec == bj::error::too_deep) {
    return fail(JsonError{JsonError::Kind::kTooDeep,
                          fmt::format("JSON nested deeper than {} levels at offset {}", kMaxDepth, consumed), {}});
  }
  if (ec) {
    return fail(JsonError{JsonError::Kind::kSyntax, fmt::format("{} at offset {}", ec.message(), consumed), {}});
  }
  if (consumed != text.size()) {
    return fail(JsonError{JsonError::Kind::kSyntax, fmt::format("trailing characters at offset {}", consumed), {}});
  }
  return handler.stack.release();
}

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0x0F]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

namespace {

void write_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

}  // namespace

void write_to(std::string& out, const bj::value& value) {
  switch (value.kind()) {
    case bj::kind::null: out += "null"; break;
    case bj::kind::bool_: out += value.get_bool() ? "true" : "false"; break;
    case bj::kind::int64: out += fmt::format("{}", value.get_int64()); break;
    case bj::kind::uint64: out += fmt::format("{}", value.get_uint64()); break;
    case bj::kind::double_: write_double(out, value.get_double()); break;
    case bj::kind::string: write_string(out, value.get_string()); break;
    case bj::kind::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : value.get_array()) {
        if (!first) out.push_back(',');
        first = false;
        write_to(out, item);
      }
      out.push_back(']');
      break;
    }
    case bj::kind::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& member : value.get_object()) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, member.key());
        out.push_back(':');
        write_to(out, member.value());
      }
      out.push_back('}');
      break;
    }
  }
}

std::string write(const bj::value& value) {
  std::string out;
  write_to(out, value);
  return out;
}

}  // namespace ruk::json
