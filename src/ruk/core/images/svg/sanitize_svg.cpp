#include "ruk/core/images/svg/sanitize_svg.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/images/svg/xml_tokens.hpp"

namespace ruk::images::svg {

namespace {

constexpr std::size_t kMaxElements = 5000;
constexpr std::size_t kMaxDepth = 32;
constexpr std::size_t kMaxUses = 200;

constexpr std::string_view kInvalid = "the file is not a valid SVG image";
constexpr std::string_view kScripts = "the SVG contains scripts or embedded content";
constexpr std::string_view kOutside = "the SVG loads something from outside the image";
constexpr std::string_view kLineBreak = "the SVG has a line break in an id or a reference";
constexpr std::string_view kNoSize = "the SVG has neither a viewBox nor a width and a height";
constexpr std::string_view kComplex = "the SVG is too complex";

constexpr std::array<std::string_view, 12> kRefused = {"script", "foreignobject", "iframe", "embed",   "object",  "applet",
                                                       "audio",  "video",         "canvas", "image", "handler", "listener"};
constexpr std::array<std::string_view, 50> kAllowed = {
    "svg",           "g",                 "defs",           "symbol",           "use",
    "path",          "rect",              "circle",         "ellipse",          "line",
    "polyline",      "polygon",           "text",           "tspan",            "textPath",
    "title",         "desc",              "style",          "linearGradient",   "radialGradient",
    "stop",          "pattern",           "clipPath",       "mask",             "marker",
    "filter",        "feBlend",           "feColorMatrix",  "feComponentTransfer", "feComposite",
    "feConvolveMatrix", "feDiffuseLighting", "feDisplacementMap", "feDistantLight", "feDropShadow",
    "feFlood",       "feFuncA",           "feFuncB",        "feFuncG",          "feFuncR",
    "feGaussianBlur", "feMerge",          "feMergeNode",    "feMorphology",     "feOffset",
    "fePointLight",  "feSpecularLighting", "feSpotLight",   "feTile",           "feTurbulence",
};
constexpr std::array<std::string_view, 6> kRemovedFromLinks = {"href",           "xlink:href",        "target",
                                                               "systemLanguage", "requiredFeatures", "requiredExtensions"};
constexpr std::array<std::string_view, 6> kHoldsText = {"text", "tspan", "textPath", "title", "desc", "style"};
constexpr std::array<std::string_view, 9> kCssForbidden = {"@import", "@namespace", "expression(", "javascript:", "vbscript:",
                                                           "-moz-binding", "behavior:", "image-set(", "\\"};

template <std::size_t N>
bool in(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

ImageError unsupported(std::string_view message) { return ImageError::unsupported(std::string(message)); }

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Lower-cased, every white-space character removed.
std::string normalised(std::string_view value) {
  if (std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
      if (c == ' ' || (c >= '\t' && c <= '\r')) continue;
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
  }
  std::string lowered = unicode_lower(value);
  std::string out;
  out.reserve(lowered.size());
  for (std::size_t i = 0; i < lowered.size();) {
    std::size_t next = i + 1;
    while (next < lowered.size() && (static_cast<unsigned char>(lowered[next]) & 0xC0) == 0x80) ++next;
    const auto cp = std::string_view(lowered).substr(i, next - i);
    if (!has_unicode_whitespace(cp)) out += cp;
    i = next;
  }
  return out;
}

std::string percent_decoded_trimmed(std::string_view value) {
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      unsigned v = 0;
      auto [end, ec] = std::from_chars(value.data() + i + 1, value.data() + i + 3, v, 16);
      if (ec == std::errc() && end == value.data() + i + 3) {
        bytes += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    bytes += value[i];
  }
  return std::string(trim_unicode_whitespace(lossy_utf8(bytes)));
}

void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// An element open while the text is read.
struct Open {
  std::string name;       // as written, prefix included
  bool kept = false;
  bool switch_dropped = false;  // dropped by the switch rule: its content goes with it
  bool is_switch = false;
  bool paint_server = false;
  bool holds_text = false;
  bool is_style = false;
  bool has_use = false;  // a use element, or one that contains one
  std::vector<std::string> ids;  // its id in both forms
  std::string style_text;
};

struct Attribute {
  std::string name;  // prefix:local or local
  std::string_view raw;
};

}  // namespace

std::optional<std::string> decode_entity(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (name == "amp") return "&";
  if (!name.starts_with('#')) return std::nullopt;
  name.remove_prefix(1);
  int base = 10;
  if (name.starts_with('x') || name.starts_with('X')) {
    base = 16;
    name.remove_prefix(1);
  }
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::uint32_t cp = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), cp, base);
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  std::string out;
  append_code_point(out, cp);
  return out;
}

bool check_entities(std::string_view text) {
  for (auto amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
    const auto semi = text.find(';', amp + 1);
    if (semi == std::string_view::npos || !decode_entity(text.substr(amp + 1, semi - amp - 1))) return false;
  }
  return true;
}

std::string decode_entities(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      const auto semi = text.find(';', i + 1);
      if (semi != std::string_view::npos) {
        if (auto decoded = decode_entity(text.substr(i + 1, semi - i - 1))) {
          out += *decoded;
          i = semi + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

bool check_local_urls(std::string_view value) {
  const std::string norm = normalised(value);
  for (auto at = norm.find("url("); at != std::string::npos; at = norm.find("url(", at + 1)) {
    std::size_t i = at + 4;
    while (i < norm.size() && (norm[i] == '"' || norm[i] == '\'')) ++i;
    if (i >= norm.size() || norm[i] != '#') return false;
  }
  return true;
}

std::vector<std::string> local_url_refs(std::string_view value) {
  std::vector<std::string> ids;
  const std::string lowered = [&] {
    std::string l(value);
    for (char& c : l)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return l;
  }();
  for (auto at = lowered.find("url("); at != std::string::npos; at = lowered.find("url(", at + 1)) {
    std::size_t i = at + 4;
    while (i < value.size() && is_xml_space(value[i])) ++i;
    while (i < value.size() && (value[i] == '"' || value[i] == '\'')) ++i;
    if (i >= value.size() || value[i] != '#') continue;
    const std::size_t start = ++i;
    while (i < value.size() && !is_xml_space(value[i]) && value[i] != '"' && value[i] != '\'' && value[i] != ')') ++i;
    ids.emplace_back(value.substr(start, i - start));
  }
  return ids;
}

bool check_css(std::string_view text) {
  const std::string norm = normalised(text);
  for (auto forbidden : kCssForbidden)
    if (norm.find(forbidden) != std::string::npos) return false;
  return check_local_urls(text);
}

Result<std::string, ImageError> sanitize_svg(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  XmlTokenizer tokens(text);
  std::string out;
  std::vector<Open> stack;
  std::size_t elements = 0;
  std::size_t uses = 0;
  bool root_seen = false;
  std::set<std::string> paint_server_ids, paint_refs, use_refs, use_bearing;

  // The element being started: its frame and attributes, until its start tag ends.
  std::optional<Open> pending;
  std::vector<Attribute> attributes;
  bool pending_root = false;

  auto finish_start = [&](bool empty) -> Result<void, ImageError> {
    Open element = std::move(*pending);
    pending.reset();
    const Open* parent = stack.empty() ? nullptr : &stack.back();
    auto attr = [&](std::string_view name) -> const Attribute* {
      for (const auto& a : attributes)
        if (a.name == name) return &a;
      return nullptr;
    };
    // Ids and references may not break lines, on any element.
    for (const auto& a : attributes) {
      if (a.name == "id" || a.name == "href" || a.name == "xlink:href") {
        const auto decoded = decode_entities(a.raw);
        if (decoded.find_first_of("\t\n\r") != std::string::npos) return fail(unsupported(kLineBreak));
      }
    }
    const bool prefixed = element.name.find(':') != std::string::npos;
    std::string lowered = element.name;
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (parent != nullptr && (parent->switch_dropped ||
                              (parent->is_switch && parent->kept && attr("requiredExtensions") != nullptr &&
                               !attr("requiredExtensions")->raw.empty()))) {
      element.switch_dropped = true;
    } else if (prefixed) {
      element.kept = false;
    } else if (in(kRefused, lowered)) {
      return fail(unsupported(kScripts));
    } else if ((parent != nullptr && !parent->kept) || element.name == "metadata") {
      element.kept = false;
    } else if (in(kAllowed, element.name) || element.name == "a" || element.name == "switch") {
      element.kept = true;
    } else {
      return fail(ImageError::svg_element(element.name));
    }

    if (element.kept) {
      element.is_switch = element.name == "switch";
      const bool link = element.name == "a" || element.is_switch;
      element.paint_server = (parent != nullptr && parent->paint_server) || element.name == "marker" || element.name == "pattern";
      element.holds_text = in(kHoldsText, element.name);
      element.is_style = element.name == "style";
      if (const auto* id = attr("id")) {
        const auto decoded = decode_entities(id->raw);
        element.ids = {decoded, percent_decoded_trimmed(decoded)};
        if (element.name == "marker" || element.name == "pattern") paint_server_ids.insert(element.ids.begin(), element.ids.end());
      }
      std::vector<const Attribute*> kept;
      for (const auto& a : attributes) {
        const auto colon = a.name.find(':');
        if (colon != std::string::npos) {
          if (a.name != "xml:lang" && a.name != "xml:space" && a.name != "xlink:href") continue;
        } else if (a.name == "xmlns") {
          continue;
        }
        if (link && in(kRemovedFromLinks, a.name)) continue;
        std::string lowered_name = a.name;
        for (char& c : lowered_name)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lowered_name.starts_with("on")) continue;
        if (!check_entities(a.raw)) return fail(unsupported(kInvalid));
        const std::string decoded = decode_entities(a.raw);
        if (a.name == "href" || a.name == "xlink:href") {
          if (!trim_unicode_whitespace(decoded).starts_with('#')) return fail(unsupported(kOutside));
        } else {
          if (!check_local_urls(decoded)) return fail(unsupported(kOutside));
          const std::string norm = normalised(decoded);
          if (norm.find('\\') != std::string::npos) return fail(unsupported(kOutside));
          if (norm.find("javascript:") != std::string::npos || norm.find("vbscript:") != std::string::npos ||
              norm.find("data:") != std::string::npos)
            return fail(unsupported(kScripts));
          if (a.name == "style" && !check_css(decoded)) return fail(unsupported(kOutside));
        }
        if (element.paint_server)
          for (auto& ref : local_url_refs(decoded)) paint_refs.insert(std::move(ref));
        kept.push_back(&a);
      }
      if (element.name == "use") {
        if (++uses > kMaxUses) return fail(unsupported(kComplex));
        element.has_use = true;
        for (const auto* a : kept) {
          if (a->name != "href" && a->name != "xlink:href") continue;
          std::string target(trim_unicode_whitespace(decode_entities(a->raw)));
          if (target.starts_with('#')) target.erase(0, 1);
          use_refs.insert(target);
          use_refs.insert(percent_decoded_trimmed(target));
        }
      }
      out += '<';
      out += (element.name == "a" || element.is_switch) ? "g" : element.name;
      if (pending_root) {
        const bool sized = std::any_of(kept.begin(), kept.end(), [](const Attribute* a) { return a->name == "viewBox"; }) ||
                           (std::any_of(kept.begin(), kept.end(), [](const Attribute* a) { return a->name == "width"; }) &&
                            std::any_of(kept.begin(), kept.end(), [](const Attribute* a) { return a->name == "height"; }));
        if (!sized) return fail(unsupported(kNoSize));
        out += R"( xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")";
      }
      for (const auto* a : kept) {
        out += ' ';
        out += a->name;
        out += "=\"";
        for (char c : a->raw) {
          if (c == '"') {
            out += "&quot;";
          } else if (c == '<') {
            out += "&lt;";
          } else {
            out += c;
          }
        }
        out += '"';
      }
      out += empty ? "/>" : ">";
    }
    attributes.clear();
    pending_root = false;
    if (!empty) {
      stack.push_back(std::move(element));
    } else if (element.has_use) {
      use_bearing.insert(element.ids.begin(), element.ids.end());
      if (!stack.empty()) stack.back().has_use = true;
    }
    return {};
  };

  for (;;) {
    auto token = tokens.next();
    if (!token) return fail(unsupported(kInvalid));
    if (!*token) break;
    const XmlToken& t = **token;
    switch (t.kind) {
      case XmlToken::Kind::kSkipped:
        break;
      case XmlToken::Kind::kElementStart: {
        if (++elements > kMaxElements) return fail(unsupported(kComplex));
        if (stack.size() >= kMaxDepth) return fail(unsupported(kComplex));
        if (stack.empty()) {
          if (root_seen || !t.prefix.empty() || t.local != "svg") return fail(unsupported(kInvalid));
          root_seen = true;
          pending_root = true;
        }
        Open element;
        element.name = t.prefix.empty() ? std::string(t.local) : std::string(t.prefix) + ":" + std::string(t.local);
        pending = std::move(element);
        break;
      }
      case XmlToken::Kind::kAttribute: {
        if (!pending) return fail(unsupported(kInvalid));
        std::string name = t.prefix.empty() ? std::string(t.local) : std::string(t.prefix) + ":" + std::string(t.local);
        attributes.push_back(Attribute{std::move(name), t.value});
        break;
      }
      case XmlToken::Kind::kOpenEnd:
      case XmlToken::Kind::kEmptyEnd:
        if (!pending) return fail(unsupported(kInvalid));
        RUK_CHECK(finish_start(t.kind == XmlToken::Kind::kEmptyEnd));
        break;
      case XmlToken::Kind::kText:
      case XmlToken::Kind::kCdata: {
        const bool cdata = t.kind == XmlToken::Kind::kCdata;
        if (stack.empty()) {
          if (cdata || std::any_of(t.value.begin(), t.value.end(), [](char c) { return !is_xml_space(c); }))
            return fail(unsupported(kInvalid));
          break;
        }
        Open& current = stack.back();
        if (!current.kept || !current.holds_text) break;
        if (cdata) {
          out += "<![CDATA[";
          out += t.value;
          out += "]]>";
          if (current.is_style) current.style_text += t.value;
        } else {
          if (!check_entities(t.value)) return fail(unsupported(kInvalid));
          out += t.value;
          if (current.is_style) current.style_text += decode_entities(t.value);
        }
        break;
      }
      case XmlToken::Kind::kCloseTag: {
        const std::string name = t.prefix.empty() ? std::string(t.local) : std::string(t.prefix) + ":" + std::string(t.local);
        if (stack.empty() || stack.back().name != name) return fail(unsupported(kInvalid));
        Open element = std::move(stack.back());
        stack.pop_back();
        if (element.kept && element.is_style) {
          if (!check_css(element.style_text)) return fail(unsupported(kOutside));
          for (auto& ref : local_url_refs(element.style_text)) paint_refs.insert(std::move(ref));
        }
        if (element.has_use) {
          use_bearing.insert(element.ids.begin(), element.ids.end());
          if (!stack.empty()) stack.back().has_use = true;
        }
        if (element.kept) {
          out += "</";
          out += (element.name == "a" || element.is_switch) ? "g" : element.name;
          out += '>';
        }
        break;
      }
    }
  }
  if (pending || !stack.empty() || !root_seen) return fail(unsupported(kInvalid));
  for (const auto& ref : use_refs)
    if (use_bearing.contains(ref)) return fail(unsupported(kComplex));
  for (const auto& ref : paint_refs)
    if (paint_server_ids.contains(ref)) return fail(unsupported(kComplex));
  return out;
}

}  // namespace ruk::images::svg
