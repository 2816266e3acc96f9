#include "ruk/core/agent/readable_article.hpp"

#include <gumbo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace ruk::agent {
namespace {

// Reader-view settings: how much prose makes a page readable, and how much an article holds.
constexpr double kMinContentLength = 140;
constexpr double kMinReadableScore = 20;
constexpr std::size_t kCharThreshold = 500;
constexpr int kAncestorLevels = 5;
// The HTML5 parser's scope checks walk its stack of open elements for every tag, so its work grows
// with the square of the nesting: a page nested deeper than browsers draw is not read as an article.
constexpr int kMaxNesting = 512;

struct OutputDeleter {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};
using Document = std::unique_ptr<GumboOutput, OutputDeleter>;

bool is_element(const GumboNode* node) { return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE; }
GumboTag tag_of(const GumboNode* node) { return is_element(node) ? node->v.element.tag : GUMBO_TAG_UNKNOWN; }
const GumboVector* children_of(const GumboNode* node) {
  if (is_element(node)) return &node->v.element.children;
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  return nullptr;
}
const GumboNode* child_at(const GumboVector* children, unsigned i) {
  return static_cast<const GumboNode*>(children->data[i]);
}
bool is_text(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}
std::string_view attribute(const GumboNode* node, const char* name) {
  if (!is_element(node)) return {};
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  return a == nullptr ? std::string_view{} : std::string_view(a->value);
}

bool is_hidden_tag(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_SVG: case GUMBO_TAG_MATH: case GUMBO_TAG_HEAD: case GUMBO_TAG_IFRAME: case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED: case GUMBO_TAG_BUTTON: case GUMBO_TAG_SELECT: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_INPUT:
    case GUMBO_TAG_FORM: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_CANVAS:
      return true;
    default: return false;
  }
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

// Page furniture by its class or id (comments, menus, sidebars, ...), unless it also looks like content.
bool is_unlikely_candidate(const GumboNode* node) {
  const std::string names = lower_ascii(std::string(attribute(node, "class")) + " " + std::string(attribute(node, "id")));
  if (names.size() < 2) return false;
  if (tag_of(node) == GUMBO_TAG_BODY || tag_of(node) == GUMBO_TAG_A) return false;
  const bool unlikely = contains_any(names, {"banner", "breadcrumbs", "combx", "comment", "community", "disqus", "extra",
                                             "footer", "gdpr", "header", "legends", "menu", "related", "remark",
                                             "replies", "rss", "shoutbox", "sidebar", "skyscraper", "social",
                                             "sponsor", "supplemental", "ad-break", "agegate", "pagination", "pager",
                                             "popup", "cookie"});
  return unlikely && !contains_any(names, {"and", "article", "body", "column", "content", "main", "shadow"});
}

int class_weight(const GumboNode* node) {
  int weight = 0;
  for (const char* name : {"class", "id"}) {
    const std::string value = lower_ascii(attribute(node, name));
    if (value.empty()) continue;
    if (contains_any(value, {"-ad-", "hidden", "banner", "combx", "comment", "com-", "contact", "foot", "footer",
                             "footnote", "masthead", "media", "meta", "outbrain", "promo", "related", "scroll",
                             "share", "shoutbox", "sidebar", "skyscraper", "sponsor", "shopping", "tags", "widget"}))
      weight -= 25;
    if (contains_any(value, {"article", "body", "content", "entry", "hentry", "h-entry", "main", "page",
                             "pagination", "post", "text", "blog", "story"}))
      weight += 25;
  }
  return weight;
}

int tag_weight(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_DIV: return 5;
    case GUMBO_TAG_PRE: case GUMBO_TAG_TD: case GUMBO_TAG_BLOCKQUOTE: return 3;
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_OL: case GUMBO_TAG_UL: case GUMBO_TAG_DL: case GUMBO_TAG_DD:
    case GUMBO_TAG_DT: case GUMBO_TAG_LI: case GUMBO_TAG_FORM: return -3;
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: case GUMBO_TAG_TH: return -5;
    default: return 0;
  }
}

bool is_block_tag(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_TABLE: case GUMBO_TAG_UL: case GUMBO_TAG_OL:
    case GUMBO_TAG_DL: case GUMBO_TAG_PRE: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_IMG: case GUMBO_TAG_HR: case GUMBO_TAG_FIGURE:
      return true;
    default: return false;
  }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// What scoring needs of a subtree, summed once bottom-up.
struct TextStats {
  std::size_t length = 0;  // characters, white-space runs counted once
  std::size_t commas = 0;
  std::size_t link_length = 0;
  bool has_block_child = false;
  bool has_br = false;
};

struct Walker {
  std::unordered_map<const GumboNode*, TextStats> stats;
  std::vector<const GumboNode*> elements;  // the visible elements in document order

  // Pre-order with an explicit stack, then sums in reverse order (children before parents).
  void collect(const GumboNode* root) {
    std::vector<const GumboNode*> stack{root};
    std::vector<const GumboNode*> order;
    while (!stack.empty()) {
      const GumboNode* node = stack.back();
      stack.pop_back();
      if (is_element(node) && (is_hidden_tag(tag_of(node)) || is_unlikely_candidate(node))) continue;
      order.push_back(node);
      if (const GumboVector* children = children_of(node))
        for (unsigned i = children->length; i-- > 0;) stack.push_back(child_at(children, i));
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const GumboNode* node = *it;
      TextStats& s = stats[node];
      if (is_text(node)) {
        std::string_view text = node->v.text.text;
        bool space = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
          if (is_space(text[i])) {
            if (!space) ++s.length;
            space = true;
            continue;
          }
          space = false;
          if (text[i] == ',') ++s.commas;
          if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++s.length;
        }
      }
      if (const GumboNode* parent = node->parent) {
        TextStats& p = stats[parent];
        p.length += s.length;
        p.commas += s.commas;
        p.link_length += tag_of(node) == GUMBO_TAG_A ? s.length : s.link_length;
        if (is_block_tag(tag_of(node))) p.has_block_child = true;
        if (tag_of(node) == GUMBO_TAG_BR) p.has_br = true;
      }
    }
    for (const GumboNode* node : order)
      if (is_element(node)) elements.push_back(node);
  }

  [[nodiscard]] double link_density(const GumboNode* node) const {
    const TextStats& s = stats.at(node);
    return s.length == 0 ? 0 : static_cast<double>(s.link_length) / static_cast<double>(s.length);
  }
};

// Whether the page holds enough prose to be read as an article.
bool is_readable(const Walker& walker) {
  double score = 0;
  for (const GumboNode* node : walker.elements) {
    const GumboTag tag = tag_of(node);
    const TextStats& s = walker.stats.at(node);
    if (tag != GUMBO_TAG_P && tag != GUMBO_TAG_PRE && tag != GUMBO_TAG_ARTICLE && !(tag == GUMBO_TAG_DIV && s.has_br))
      continue;
    if (static_cast<double>(s.length) < kMinContentLength) continue;
    score += std::sqrt(static_cast<double>(s.length) - kMinContentLength);
    if (score > kMinReadableScore) return true;
  }
  return false;
}

// The best-scored container, found by crediting each paragraph's score to its ancestors.
const GumboNode* top_candidate(const Walker& walker, std::unordered_map<const GumboNode*, double>& scores) {
  for (const GumboNode* node : walker.elements) {
    const GumboTag tag = tag_of(node);
    const TextStats& s = walker.stats.at(node);
    const bool paragraph = tag == GUMBO_TAG_P || tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TD ||
                           (tag == GUMBO_TAG_DIV && !s.has_block_child);
    if (!paragraph || s.length < 25) continue;
    const double score = 1.0 + static_cast<double>(s.commas) + std::min(static_cast<double>(s.length) / 100.0, 3.0);
    const GumboNode* ancestor = node->parent;
    for (int level = 0; level < kAncestorLevels && ancestor != nullptr && is_element(ancestor); ++level) {
      auto [it, fresh] = scores.try_emplace(ancestor, 0.0);
      if (fresh) it->second = tag_weight(tag_of(ancestor)) + class_weight(ancestor);
      it->second += level == 0 ? score : level == 1 ? score / 2 : score / (level * 3);
      ancestor = ancestor->parent;
    }
  }
  const GumboNode* best = nullptr;
  double best_score = 0;
  for (auto& [node, score] : scores) {
    score *= 1.0 - walker.link_density(node);
    if (best == nullptr || score > best_score || (score == best_score && node < best)) {
      best = node;
      best_score = score;
    }
  }
  return best;
}

std::string resolved(std::string_view reference, std::string_view base) {
  auto ref = boost::urls::parse_uri_reference(reference);
  auto page = boost::urls::parse_uri(base);
  if (!ref || !page) return std::string(reference);
  boost::urls::url out;
  if (!boost::urls::resolve(*page, *ref, out)) return std::string(reference);
  return std::string(out.buffer());
}

// Markdown of a list of subtrees, written with an explicit stack.
class MarkdownWriter {
 public:
  explicit MarkdownWriter(std::string_view base) : base_(base) {}

  void write(const GumboNode* root) {
    struct Frame {
      const GumboNode* node;
      unsigned next;
    };
    std::vector<Frame> stack{{root, 0}};
    enter(root);
    while (!stack.empty()) {
      Frame& top = stack.back();
      const GumboVector* children = descend(top.node) ? children_of(top.node) : nullptr;
      if (children != nullptr && top.next < children->length) {
        const GumboNode* child = child_at(children, top.next++);
        if (is_element(child) && is_hidden_tag(tag_of(child))) continue;
        enter(child);
        stack.push_back({child, 0});
        continue;
      }
      leave(top.node);
      stack.pop_back();
    }
  }

  [[nodiscard]] std::string finish() const {
    std::string out;
    std::size_t blank = 0;
    std::string_view rest = text_;
    while (!rest.empty() || blank == 0) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      if (line.empty()) {
        ++blank;
      } else {
        if (!out.empty()) out += blank > 0 ? "\n\n" : "\n";
        out += line;
        blank = 0;
      }
      if (end == std::string_view::npos) break;
    }
    return out;
  }

 private:
  static bool descend(const GumboNode* node) { return tag_of(node) != GUMBO_TAG_PRE; }

  void block() { text_ += "\n\n"; }
  void inline_text(std::string_view text) {
    for (const char c : text) {
      if (is_space(c)) {
        if (!text_.empty() && !is_space(text_.back())) text_.push_back(' ');
      } else {
        text_.push_back(c);
      }
    }
  }
  static void raw_text(const GumboNode* root, std::string& out) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
      const GumboNode* node = stack.back();
      stack.pop_back();
      if (is_text(node)) out += node->v.text.text;
      if (const GumboVector* children = children_of(node))
        for (unsigned i = children->length; i-- > 0;) stack.push_back(child_at(children, i));
    }
  }

  void enter(const GumboNode* node) {
    if (is_text(node)) {
      inline_text(node->v.text.text);
      return;
    }
    switch (tag_of(node)) {
      case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
        block();
        text_.append(static_cast<std::size_t>(tag_of(node) - GUMBO_TAG_H1) + 1, '#');
        text_ += ' ';
        break;
      case GUMBO_TAG_UL: case GUMBO_TAG_OL:
        lists_.push_back(tag_of(node) == GUMBO_TAG_OL ? 1 : 0);
        block();
        break;
      case GUMBO_TAG_LI:
        text_ += '\n';
        text_.append(lists_.empty() ? 0 : (lists_.size() - 1) * 2, ' ');
        if (!lists_.empty() && lists_.back() > 0) text_ += std::to_string(lists_.back()++) + ". ";
        else text_ += "- ";
        break;
      case GUMBO_TAG_BR: text_ += '\n'; break;
      case GUMBO_TAG_HR: text_ += "\n\n---\n\n"; break;
      case GUMBO_TAG_TR: text_ += '\n'; break;
      case GUMBO_TAG_TD: case GUMBO_TAG_TH: text_ += ' '; break;
      case GUMBO_TAG_STRONG: case GUMBO_TAG_B: text_ += "**"; break;
      case GUMBO_TAG_EM: case GUMBO_TAG_I: text_ += '*'; break;
      case GUMBO_TAG_CODE: text_ += '`'; break;
      case GUMBO_TAG_A:
        if (!link_target(node).empty()) text_ += '[';
        break;
      case GUMBO_TAG_IMG:
        if (const auto src = attribute(node, "src"); !src.empty())
          text_ += "![" + std::string(attribute(node, "alt")) + "](" + resolved(src, base_) + ")";
        break;
      case GUMBO_TAG_PRE: {
        std::string code;
        raw_text(node, code);
        text_ += "\n\n```\n" + code + "\n```\n\n";
        break;
      }
      default:
        if (is_block_tag(tag_of(node)) || tag_of(node) == GUMBO_TAG_LI) block();
    }
  }

  void leave(const GumboNode* node) {
    switch (tag_of(node)) {
      case GUMBO_TAG_UL: case GUMBO_TAG_OL:
        lists_.pop_back();
        block();
        break;
      case GUMBO_TAG_STRONG: case GUMBO_TAG_B: text_ += "**"; break;
      case GUMBO_TAG_EM: case GUMBO_TAG_I: text_ += '*'; break;
      case GUMBO_TAG_CODE: text_ += '`'; break;
      case GUMBO_TAG_A:
        if (const auto target = link_target(node); !target.empty()) text_ += "](" + target + ")";
        break;
      case GUMBO_TAG_PRE: case GUMBO_TAG_IMG: break;
      default:
        if (is_block_tag(tag_of(node))) block();
    }
  }

  [[nodiscard]] std::string link_target(const GumboNode* node) const {
    const std::string_view href = attribute(node, "href");
    if (href.empty() || href.starts_with('#') || lower_ascii(href.substr(0, 11)) == "javascript:") return {};
    return resolved(href, base_);
  }

  std::string_view base_;
  std::string text_;
  std::vector<int> lists_;  // per open list: the next number, 0 for a bulleted one
};

std::string collapsed(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (is_space(c)) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

const GumboNode* first_element(const GumboNode* root, GumboTag tag) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (tag_of(node) == tag) return node;
    if (const GumboVector* children = children_of(node))
      for (unsigned i = children->length; i-- > 0;) stack.push_back(child_at(children, i));
  }
  return nullptr;
}

std::string text_of(const GumboNode* node) {
  std::string text;
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (is_text(n)) text += n->v.text.text;
    if (const GumboVector* children = children_of(n))
      for (unsigned i = children->length; i-- > 0;) stack.push_back(child_at(children, i));
  }
  return collapsed(text);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Elements that never stay open around others: void ones and those whose end tag may be left out.
bool leaves_depth_unchanged(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "area", "base", "br",    "col",   "embed", "hr",    "img",      "input", "link",  "meta",  "source",
      "track", "wbr", "p",     "li",    "dt",    "dd",    "tr",       "td",    "th",    "option", "optgroup",
      "tbody", "thead", "tfoot", "colgroup", "rb", "rt",  "rtc",      "rp",    "html",  "head",  "body"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// A linear estimate, from the tags as written, of whether the page nests deeper than `limit`.
bool nests_deeper_than(std::string_view html, int limit) {
  int depth = 0;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    if (html.substr(at, 4) == "<!--") {
      const std::size_t end = html.find("-->", at + 4);
      if (end == std::string_view::npos) return false;
      at = end + 3;
      continue;
    }
    const bool closing = at + 1 < html.size() && html[at + 1] == '/';
    std::size_t name_end = at + (closing ? 2 : 1);
    while (name_end < html.size() && (is_letter(html[name_end]) || (html[name_end] >= '0' && html[name_end] <= '9')))
      ++name_end;
    const std::string name = lower_ascii(html.substr(at + (closing ? 2 : 1), name_end - at - (closing ? 2 : 1)));
    const std::size_t close = html.find('>', name_end);
    if (close == std::string_view::npos) return false;
    at = close + 1;
    if (name.empty() || leaves_depth_unchanged(name)) continue;
    if (closing) {
      depth = std::max(0, depth - 1);
      continue;
    }
    if (html[close - 1] == '/') continue;
    if (name == "script" || name == "style" || name == "textarea" || name == "title") {
      const std::size_t end = html.find("</", at);  // raw text runs to its end tag
      if (end == std::string_view::npos) return false;
      at = end;
      continue;
    }
    if (++depth > limit) return true;
  }
  return false;
}

}  // namespace

std::optional<ReadableArticle> extract_readable_article(std::string_view html, std::string_view page_url) {
  if (nests_deeper_than(html, kMaxNesting)) return std::nullopt;
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // parse errors are of no use here and cost memory
  const Document document(gumbo_parse_with_options(&options, html.data(), html.size()));
  if (!document) return std::nullopt;
  const GumboNode* body = first_element(document->root, GUMBO_TAG_BODY);
  if (body == nullptr) return std::nullopt;

  Walker walker;
  walker.collect(body);
  if (!is_readable(walker)) return std::nullopt;
  std::unordered_map<const GumboNode*, double> scores;
  const GumboNode* top = top_candidate(walker, scores);
  if (top == nullptr) return std::nullopt;

  // The top candidate with the siblings that score well or read as prose, in document order.
  std::vector<const GumboNode*> parts;
  if (const GumboNode* parent = top->parent; parent != nullptr && tag_of(top) != GUMBO_TAG_BODY) {
    const double threshold = std::max(10.0, scores[top] * 0.2);
    const GumboVector* siblings = children_of(parent);
    for (unsigned i = 0; siblings != nullptr && i < siblings->length; ++i) {
      const GumboNode* sibling = child_at(siblings, i);
      if (!walker.stats.contains(sibling) || !is_element(sibling)) continue;
      bool keep = sibling == top;
      if (auto it = scores.find(sibling); !keep && it != scores.end()) keep = it->second >= threshold;
      if (!keep && tag_of(sibling) == GUMBO_TAG_P) {
        const std::size_t length = walker.stats.at(sibling).length;
        const double density = walker.link_density(sibling);
        keep = (length > 80 && density < 0.25) || (length > 0 && density == 0 && walker.stats.at(sibling).commas > 0);
      }
      if (keep) parts.push_back(sibling);
    }
  } else {
    parts.push_back(top);
  }
  std::size_t length = 0;
  for (const GumboNode* part : parts) length += walker.stats.at(part).length;
  // Too little for an article: the whole readable body serves instead.
  if (length < kCharThreshold) parts = {body};

  MarkdownWriter writer(page_url);
  for (const GumboNode* part : parts) writer.write(part);
  ReadableArticle article;
  article.markdown = writer.finish();
  if (const GumboNode* title = first_element(document->root, GUMBO_TAG_TITLE)) article.title = text_of(title);
  if (article.title.empty())
    if (const GumboNode* h1 = first_element(body, GUMBO_TAG_H1)) article.title = text_of(h1);
  return article;
}

}  // namespace ruk::agent
