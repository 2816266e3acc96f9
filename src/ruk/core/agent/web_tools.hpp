// The agent's reach to the web: web_search through an outside search service and web_fetch of one
// page whose address already appeared in the conversation, read as text. The address rules (the
// pattern, normalised keys, which tools make addresses known), the fetch's limits (30 s, five
// redirects, 5 MiB) and its address checks (with `public_only`, https on the standard port to
// public addresses only, pinned; without it, still no redirect from a public address to a private
// one). The definitions are built once per process; a turn's known addresses guard themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/tool_outcome.hpp"
#include "ruk/core/net/ip_address.hpp"
#include "ruk/core/net/resolve.hpp"

namespace ruk::agent {

[[nodiscard]] bool is_web_tool(std::string_view name);
// web_search, then web_fetch.
[[nodiscard]] const boost::json::array& web_tool_definitions();

enum class Freshness : std::uint8_t { kDay, kWeek, kMonth, kYear };

struct WebSearchRequest {
  std::string query;
  std::uint32_t count = 10;
  std::string locale;
  std::optional<Freshness> freshness;
};

struct WebSearchResult {
  std::string title;
  std::string url;
  std::string snippet;
  std::optional<std::string> date;
};

struct SearchError {
  enum class Kind : std::uint8_t { kQueryTooLong, kKeyRefused, kRateLimited, kFailed };
  Kind kind = Kind::kFailed;
  std::uint32_t max_characters = 0;  // kQueryTooLong
  std::string message;               // kFailed
};
[[nodiscard]] std::string search_error_text(const SearchError& error);

// An outside web search service; none is part of the system.
class WebSearchService {
 public:
  virtual ~WebSearchService() = default;
  [[nodiscard]] virtual Result<std::vector<WebSearchResult>, SearchError> search(const WebSearchRequest& request,
                                                                                std::stop_token stop) = 0;
  // Whether an organisation that keeps AI processing in the EU may use it.
  [[nodiscard]] virtual bool serves_eu_only_organisations() const = 0;
};

struct FetchError {
  enum class Kind : std::uint8_t {
    kInvalidAddress,
    kForbiddenAddress,
    kUnreachable,
    kHttpStatus,
    kTooManyRedirects,
    kUnsupportedContent,
    kUnreadable,
  };
  Kind kind = Kind::kUnreachable;
  std::string detail;  // the text, host or content type the variant carries
  std::uint16_t status = 0;
  [[nodiscard]] std::string_view code() const;
  [[nodiscard]] std::string message() const;
};

// The web service of the process, shared read-only by every turn.
struct WebAccess {
  std::shared_ptr<WebSearchService> search;
  bool public_only = false;
  net::HostResolver resolver = net::system_resolver();
  // Which destination addresses are not public (tests may move the line).
  std::function<bool(const net::IpAddress&)> non_public = net::is_refused_address;
};

// The normalised keys of the addresses a turn may fetch; safe from any thread.
class KnownAddresses {
 public:
  void insert(std::string key);
  [[nodiscard]] bool contains(const std::string& key) const;
  [[nodiscard]] std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> keys_;
};

struct WebContext {
  std::shared_ptr<KnownAddresses> known_addresses = std::make_shared<KnownAddresses>();
  std::shared_ptr<const WebAccess> web;
  std::string locale = "en";
  bool web_search = false;
  bool web_fetch = false;
  bool search_withheld_eu = false;
};

// The key of an http or https address: scheme https, host lower-cased, no fragment, no port 80 or
// 443, no trailing "/"; none for anything else.
[[nodiscard]] std::optional<std::string> address_key(std::string_view text);
// Inserts the key of every address the text holds.
void collect_addresses(KnownAddresses& known, std::string_view text);
// The tools whose successful results make the addresses in them known.
[[nodiscard]] bool returns_addresses(std::string_view tool_name);

struct WebToolResult {
  ToolOutcome outcome;
  boost::json::array sources;  // WebSource values {"url", "title"}
};

[[nodiscard]] WebToolResult run_web_tool(const WebContext& context, std::string_view name,
                                         const boost::json::value& input, std::stop_token stop = {});

}  // namespace ruk::agent
