#include "ruk/api/http/vocabulary.hpp"

#include <array>
#include <deque>
#include <mutex>
#include <unordered_map>

#include <boost/json/object.hpp>

#include "ruk/base/form_urlencoded.hpp"

namespace ruk::api {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kReplacements{{
    {"workspace", "space"},
    {"Workspace", "Space"},
    {"workflow", "flow"},
    {"Workflow", "Flow"},
    {"automation", "flow"},
    {"Automation", "Flow"},
}};

constexpr std::array<std::string_view, 4> kExclusions{"google_workspace", "googleworkspace", "google-workspace",
                                                      "platform_workspace"};

bool holds_internal_word(std::string_view text) {
  for (const auto& [word, _] : kReplacements) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return false;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    auto hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Names are never removed, so the views handed out stay valid for the life of the process.
class AliasCache {
 public:
  std::optional<std::string_view> lookup(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(std::string(name));
    if (it != entries_.end()) return it->second;
    std::optional<std::string_view> entry;
    if (auto alias = rewrite_to_user_facing(name)) entry = std::string_view(storage_.emplace_back(std::move(*alias)));
    entries_.emplace(std::string(name), entry);
    return entry;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::optional<std::string_view>> entries_;
  std::deque<std::string> storage_;
};

AliasCache& process_alias_cache() {
  static AliasCache cache;  // process-wide by design: entries are immutable facts about names
  return cache;
}

bool is_field(std::span<const std::string_view> fields, std::string_view name) {
  for (auto f : fields) {
    if (f == name) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> rewrite_to_user_facing(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (auto excluded : kExclusions) {
    if (lowered.find(excluded) != std::string::npos) return std::nullopt;
  }
  std::string result(text);
  for (const auto& [from, to] : kReplacements) {
    if (result.find(from) != std::string::npos) result = replace_all(result, from, to);
  }
  if (result == text) return std::nullopt;
  return result;
}

std::optional<std::string_view> user_facing_text(std::string_view field_name) {
  if (!holds_internal_word(field_name)) return std::nullopt;
  thread_local std::unordered_map<std::string, std::optional<std::string_view>> local;
  if (auto it = local.find(std::string(field_name)); it != local.end()) return it->second;
  auto entry = process_alias_cache().lookup(field_name);
  local.emplace(std::string(field_name), entry);
  return entry;
}

void accept_user_facing_field_aliases(boost::json::object& body, std::span<const std::string_view> field_names) {
  for (auto field : field_names) {
    auto alias = rewrite_to_user_facing(field);
    if (!alias || is_field(field_names, *alias)) continue;
    auto it = body.find(*alias);
    if (it == body.end()) continue;
    boost::json::value moved = std::move(it->value());
    body.erase(it);
    body.insert_or_assign(field, std::move(moved));
  }
}

std::optional<std::pair<std::string, std::string>> user_facing_alias_for_field(
    std::span<const std::string_view> field_names, std::string_view field) {
  auto alias = rewrite_to_user_facing(field);
  if (!alias || is_field(field_names, *alias)) return std::nullopt;
  return std::pair{std::move(*alias), std::string(field)};
}

std::optional<std::string> rewrite_query_aliases(std::string_view query, std::span<const std::string_view> field_names) {
  std::vector<std::pair<std::string, std::string>> aliases;
  for (auto f : field_names) {
    if (auto pair = user_facing_alias_for_field(field_names, f)) aliases.push_back(std::move(*pair));
  }
  if (aliases.empty()) return std::nullopt;
  auto pairs = parse_form_urlencoded(query);
  auto alias_of_field = [&](std::string_view name) -> const std::string* {
    for (const auto& [a, f] : aliases) {
      if (f == name) return &a;
    }
    return nullptr;
  };
  auto field_of_alias = [&](std::string_view name) -> const std::string* {
    for (const auto& [a, f] : aliases) {
      if (a == name) return &f;
    }
    return nullptr;
  };
  auto query_has = [&](std::string_view name) {
    for (const auto& [n, _] : pairs) {
      if (n == name) return true;
    }
    return false;
  };
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : pairs) {
    if (const auto* field = field_of_alias(name)) {
      out.emplace_back(*field, value);
    } else if (const auto* alias = alias_of_field(name); alias != nullptr && query_has(*alias)) {
      continue;
    } else {
      out.emplace_back(name, value);
    }
  }
  return write_form_urlencoded(out);
}

std::string uri_with_query(std::string_view uri, std::string_view query) {
  auto q = uri.find('?');
  std::string_view path = q == std::string_view::npos ? uri : uri.substr(0, q);
  // Keep any scheme and authority: only the path and query part is replaced.
  std::string prefix;
  if (auto scheme = path.find("://"); scheme != std::string_view::npos) {
    auto path_start = path.find('/', scheme + 3);
    prefix = std::string(path.substr(0, path_start == std::string_view::npos ? path.size() : path_start));
    path = path_start == std::string_view::npos ? std::string_view() : path.substr(path_start);
  }
  std::string out = prefix;
  out += path.empty() ? "/" : path;
  out += '?';
  out += query;
  return out;
}

}  // namespace ruk::api
