#include "ruk/api/http/cookies.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "ruk/base/log.hpp"
#include "ruk/base/tokens.hpp"

namespace ruk::api {

namespace {

// Calls `visit(name, value)` for every parsable piece of every clean Cookie header, in order.
template <class Visit>
void for_each_cookie(const Headers& headers, Visit&& visit) {
  for (auto value : headers.get_all("cookie")) {
    if (!is_visible_ascii(value)) continue;
    std::size_t start = 0;
    while (start <= value.size()) {
      auto semi = value.find(';', start);
      std::string_view piece = value.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
      start = semi == std::string_view::npos ? value.size() + 1 : semi + 1;
      piece = trim_http_whitespace(piece);
      auto eq = piece.find('=');
      if (eq == std::string_view::npos) continue;
      std::string_view name = trim_http_whitespace(piece.substr(0, eq));
      if (name.empty()) continue;
      visit(name, trim_http_whitespace(piece.substr(eq + 1)));
    }
  }
}

}  // namespace

std::string cookie_name(bool secure, std::string_view base) {
  return secure ? "__Host-" + std::string(base) : std::string(base);
}

std::string organisation_session_cookie_name(bool secure, std::string_view organisation_id) {
  return cookie_name(secure, kSessionCookie) + "_" + std::string(organisation_id);
}

std::string share_cookie_name(std::string_view share_token) {
  return "ruk_share_" + sha256_hex(share_token).substr(0, 16);
}

std::string build_set_cookie_value(bool secure, std::string_view name, std::string_view value, std::int64_t max_age) {
  std::string out = fmt::format("{}={}; HttpOnly; SameSite=Lax{}; Path=/; Max-Age={}", name, value,
                                secure ? "; Secure" : "", max_age);
  if (!is_valid_header_value(out)) {
    spdlog::critical("cookie values are header-safe");
    std::abort();
  }
  return out;
}

std::string clear_cookie_value(bool secure, std::string_view name) { return build_set_cookie_value(secure, name, "", 0); }

std::optional<std::string> request_cookie(const Headers& headers, std::string_view wanted) {
  std::optional<std::string> found;
  for_each_cookie(headers, [&](std::string_view name, std::string_view value) {
    if (!found && name == wanted) found = std::string(value);
  });
  if (found && found->empty()) return std::nullopt;
  return found;
}

SessionCookies read_session_cookies(const Headers& headers, bool secure) {
  const std::string plain_name = cookie_name(secure, kSessionCookie);
  const std::string list_name = cookie_name(secure, kOrganisationListCookie);
  const std::string per_org_prefix = plain_name + "_";
  SessionCookies out;
  // One pass over the cookies, then one over the list: a browser (or a caller) that sends
  // thousands of cookies costs linear time, never a search per cookie.
  std::vector<std::pair<std::string, std::string>> read_order;
  std::unordered_set<std::string_view> seen;
  std::optional<std::string_view> list;
  for_each_cookie(headers, [&](std::string_view name, std::string_view value) {
    if (name == plain_name) {
      out.plain = std::string(value);
    } else if (name == list_name) {
      list = value;
    } else if (name.size() > per_org_prefix.size() && name.starts_with(per_org_prefix)) {
      const std::string_view org = name.substr(per_org_prefix.size());
      if (seen.insert(org).second) read_order.emplace_back(org, value);
    }
  });
  if (list) {
    std::size_t start = 0;
    while (start <= list->size()) {
      auto dot = list->find('.', start);
      auto piece = list->substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
      if (!piece.empty()) out.organisation_list.emplace_back(piece);
      start = dot == std::string_view::npos ? list->size() + 1 : dot + 1;
    }
  }
  // Cookies of listed organisations in the list's order (an organisation listed twice counts at
  // its first place), then the others in read order, up to the device limit.
  std::unordered_map<std::string_view, std::size_t> rank;
  for (const std::string& org : out.organisation_list) rank.emplace(org, rank.size());
  std::vector<std::optional<std::size_t>> listed(rank.size());
  std::vector<std::size_t> unlisted;
  for (std::size_t i = 0; i < read_order.size(); ++i) {
    if (auto it = rank.find(read_order[i].first); it != rank.end()) {
      listed[it->second] = i;
    } else {
      unlisted.push_back(i);
    }
  }
  auto take = [&](std::size_t i) {
    if (out.per_organisation.size() < kDeviceOrganisationLimit) out.per_organisation.push_back(std::move(read_order[i]));
  };
  for (const auto& i : listed) {
    if (i) take(*i);
  }
  for (std::size_t i : unlisted) take(i);
  return out;
}

std::optional<ChosenSessionCookie> choose_session_cookie(const SessionCookies& cookies,
                                                         std::optional<std::string_view> organisation_id) {
  auto per_org = [&](std::string_view org) -> std::optional<ChosenSessionCookie> {
    for (const auto& [o, token] : cookies.per_organisation) {
      if (o == org) return ChosenSessionCookie{token, o};
    }
    return std::nullopt;
  };
  if (organisation_id) {
    if (auto c = per_org(*organisation_id)) return c;
  }
  if (!cookies.organisation_list.empty()) {
    if (auto c = per_org(cookies.organisation_list.front())) return c;
  }
  if (cookies.plain) return ChosenSessionCookie{*cookies.plain, std::nullopt};
  if (cookies.per_organisation.size() == 1) {
    return ChosenSessionCookie{cookies.per_organisation[0].second, cookies.per_organisation[0].first};
  }
  return std::nullopt;
}

std::optional<std::string> organisation_header_value(const Headers& headers) {
  auto v = headers.get("ruk-organisation");
  if (!v || !is_visible_ascii(*v)) return std::nullopt;
  auto trimmed = trim_http_whitespace(*v);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<ChosenSessionCookie> session_cookie_token(const Headers& headers, bool secure) {
  auto org = organisation_header_value(headers);
  return choose_session_cookie(read_session_cookies(headers, secure),
                               org ? std::optional<std::string_view>(*org) : std::nullopt);
}

}  // namespace ruk::api
