#include "ruk/core/agent/web_tools.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cctype>

#include <boost/json/object.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/agent/page_decoding.hpp"
#include "ruk/core/agent/tool_input_records.hpp"

namespace ruk::agent {

namespace bj = boost::json;
namespace urls = boost::urls;

namespace {

constexpr std::chrono::seconds kFetchTimeLimit{30};
constexpr int kRedirectLimit = 5;
constexpr std::size_t kBodyLimit = 5'242'880;
constexpr std::string_view kUserAgent = "Mozilla/5.0 (compatible; Ruk/1.0; +https://quenor.app/ruk)";
constexpr std::string_view kAccept = "text/html,application/xhtml+xml,text/plain;q=0.9,*/*;q=0.5";

bj::array build_web_tools() {
  bj::array tools;
  tools.push_back(tool_definition(
      "web_search",
      "Search the web. Returns each result's title, URL, snippet and, when known, its date. Read a result with "
      "web_fetch before relying on more than its snippet.",
      bj::object{
          {"query", typed_schema("string", "What to search for, as you would type it into a search engine; site: and "
                                           "quotes work.")},
          {"count", typed_schema("integer", "How many results, from 1 to 20; 10 suits most questions. Some search "
                                            "providers answer at most 10.")},
          {"freshness",
           nullable_schema(bj::object{{"type", "string"}, {"enum", bj::array{"day", "week", "month", "year"}}},
                           "Only pages from the last day, week, month or year; null for any age.")},
      }));
  tools.push_back(tool_definition(
      "web_fetch",
      "Read a web page: its main content as Markdown, with its title and its final URL after redirects. Long pages "
      "are cut off. Only public http and https addresses that appear in this conversation: in a message, a file, a "
      "search result or a page already read.",
      bj::object{{"url", typed_schema("string", "The page's address, such as a URL web_search returned.")}}));
  return tools;
}

char ascii_lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

bool is_ascii_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool ends_address(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\f': case '\r':
    case '<': case '>': case '"': case '\'': case '`': case '{': case '}': case '|': case '\\': case '^': case '[':
    case ']': return true;
    default: return false;
  }
}

// The end of an address that starts at `at`, or none when none starts there.
std::optional<std::size_t> address_at(std::string_view text, std::size_t at) {
  if (at > 0 && is_ascii_word(text[at - 1])) return std::nullopt;
  std::size_t end = 0;
  if (starts_with_nocase(text, at, "https://")) {
    end = at + 8;
  } else if (starts_with_nocase(text, at, "http://")) {
    end = at + 7;
  } else if (starts_with_nocase(text, at, "www.")) {
    end = at + 4;
  } else {
    return std::nullopt;
  }
  if (text[end - 1] == '/' && end < text.size() && text[end] == '[') {
    std::size_t close = end + 1;
    while (close < text.size()) {
      const char c = ascii_lower(text[close]);
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.')) break;
      ++close;
    }
    if (close > end + 1 && close < text.size() && text[close] == ']') end = close + 1;
  }
  while (end < text.size() && !ends_address(text[end])) ++end;
  return end;
}

// The address with every trailing "/" removed from its text.
std::string without_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// An address's text from its parts: the scheme given, the user information, the host in lower
// case, the port kept, the path ("/" when empty) and the query; never the fragment.
std::string serialise(std::string_view scheme, std::optional<std::string_view> port, const urls::url_view& url) {
  std::string out = std::string(scheme) + "://";
  if (url.has_userinfo()) {
    out += url.encoded_userinfo();
    out += '@';
  }
  out += lower(url.encoded_host());
  if (port) {
    out += ':';
    out += *port;
  }
  const std::string_view path = url.encoded_path();
  out += path.empty() ? std::string_view("/") : path;
  if (url.has_query()) {
    out += '?';
    out += url.encoded_query();
  }
  return out;
}

std::optional<std::string_view> kept_port(const urls::url_view& url, std::string_view scheme) {
  if (!url.has_port() || url.port().empty()) return std::nullopt;
  const std::string_view port = url.port();
  if (port == "80" || (scheme == "https" && port == "443")) return std::nullopt;
  return port;
}

std::string host_of(const urls::url_view& url) { return lower(url.encoded_host()); }

FetchError invalid_address(std::string text) { return FetchError{FetchError::Kind::kInvalidAddress, std::move(text), 0}; }
FetchError forbidden(std::string host) { return FetchError{FetchError::Kind::kForbiddenAddress, std::move(host), 0}; }
FetchError unreachable(std::string text) { return FetchError{FetchError::Kind::kUnreachable, std::move(text), 0}; }
FetchError http_status(std::uint16_t status) { return FetchError{FetchError::Kind::kHttpStatus, {}, status}; }

// The address to fetch, after the checks every address passes (also after a redirect).
Result<urls::url, FetchError> check_fetch_address(const urls::url_view& url, bool public_only) {
  if (url.has_userinfo()) return fail(invalid_address("addresses with a user name or password aren't read"));
  urls::url checked(url);
  checked.remove_fragment();
  const std::string scheme = lower(checked.scheme());
  if (public_only) {
    if (scheme == "http") {
      checked.set_scheme("https");
      if (checked.has_port() && checked.port() == "80") checked.remove_port();
    } else if (scheme != "https") {
      return fail(invalid_address(fmt::format("only http and https addresses are read, not {}", scheme)));
    }
    if (checked.has_port() && checked.port() != "443")
      return fail(invalid_address("only addresses on the standard port are read"));
  } else if (scheme != "http" && scheme != "https") {
    return fail(invalid_address(fmt::format("only http and https addresses are read, not {}", scheme)));
  }
  return checked;
}

struct Pinning {
  std::string host;
  std::uint16_t port = 443;
  std::vector<net::IpAddress> addresses;
};

std::uint16_t port_of(const urls::url_view& url) {
  if (url.has_port() && !url.port().empty()) return url.port_number();
  return lower(url.scheme()) == "https" ? 443 : 80;
}

// The host's addresses when every one is public; the checks of a `public_only` fetch.
Result<std::vector<net::IpAddress>, FetchError> public_addresses(const WebAccess& web, const urls::url_view& url,
                                                                 std::uint16_t port) {
  const std::string host = host_of(url);
  if (host.empty()) return fail(invalid_address("the address has no host"));
  std::vector<net::IpAddress> addresses;
  std::string literal = std::string(url.encoded_host_address());
  if (auto ip = net::parse_ip(literal)) {
    addresses.push_back(*ip);
  } else {
    auto resolved = web.resolver(host, port);
    if (!resolved) return fail(unreachable(resolved.error()));
    for (const auto& socket : *resolved) addresses.push_back(socket.ip);
  }
  if (addresses.empty()) return fail(forbidden(host));
  for (const auto& ip : addresses) {
    if (web.non_public(ip)) return fail(forbidden(host));
  }
  return addresses;
}

struct Answer {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string primary_ip;
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (lower(key) == name) return value;
    }
    return std::nullopt;
  }
};

struct Exchange {
  Answer answer;
  std::chrono::steady_clock::time_point deadline;
  std::stop_token stop;
  bool body_full = false;
};

size_t on_body(char* data, size_t size, size_t count, void* self) {
  auto* exchange = static_cast<Exchange*>(self);
  const std::size_t n = size * count;
  std::string& body = exchange->answer.body;
  const std::size_t room = kBodyLimit - body.size();
  if (n >= room) {
    body.append(data, room);
    exchange->body_full = true;
    return 0;  // the rest is neither read nor reported
  }
  body.append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* self) {
  auto* exchange = static_cast<Exchange*>(self);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    exchange->answer.headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    exchange->answer.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* exchange = static_cast<Exchange*>(self);
  return exchange->stop.stop_requested() ? 1 : 0;
}

std::string resolve_entry(const Pinning& pin) {
  std::string entry = fmt::format("{}:{}:", pin.host, pin.port);
  bool first = true;
  for (const auto& ip : pin.addresses) {
    if (!first) entry += ',';
    first = false;
    entry += ip.is_v4() ? ip.to_string() : "[" + ip.to_string() + "]";
  }
  return entry;
}

std::string took_too_long() { return fmt::format("it took longer than {} s", kFetchTimeLimit.count()); }

// One GET without following redirects, pinned when asked.
Result<Answer, FetchError> http_get(const std::string& url, const std::optional<Pinning>& pin,
                                    std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (remaining.count() <= 0) return fail(unreachable(took_too_long()));
  CURL* curl = curl_easy_init();
  if (!curl) return fail(unreachable("the HTTP client could not be set up"));
  Exchange exchange{{}, deadline, std::move(stop)};
  std::array<char, CURL_ERROR_SIZE> error{};
  curl_slist* headers = curl_slist_append(nullptr, fmt::format("Accept: {}", kAccept).c_str());
  curl_slist* resolve = pin ? curl_slist_append(nullptr, resolve_entry(*pin).c_str()) : nullptr;
  const std::string agent(kUserAgent);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (resolve) curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error.data());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.answer.status);
  if (char* ip = nullptr; curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip) exchange.answer.primary_ip = ip;
  curl_slist_free_all(headers);
  curl_slist_free_all(resolve);
  curl_easy_cleanup(curl);

  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && exchange.body_full)) return std::move(exchange.answer);
  if (code == CURLE_OPERATION_TIMEDOUT && std::chrono::steady_clock::now() >= deadline)
    return fail(unreachable(took_too_long()));
  return fail(unreachable(error[0] != '\0' ? std::string(error.data()) : std::string(curl_easy_strerror(code))));
}

bool visible_ascii_or_tab(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 32 && u <= 126);
  });
}

// Whether following a redirect from the answered address to `target` leaves the public web for a
// private, loopback or link-local address; the addresses it may then be pinned to otherwise.
Result<std::optional<std::vector<net::IpAddress>>, FetchError> redirect_stays_public(const WebAccess& web,
                                                                                    const std::string& answered_ip,
                                                                                    const urls::url_view& target) {
  auto from = net::parse_ip(answered_ip);
  if (!from || web.non_public(*from)) return std::optional<std::vector<net::IpAddress>>{};
  auto addresses = public_addresses(web, target, port_of(target));
  if (!addresses) {
    if (addresses.error().kind == FetchError::Kind::kForbiddenAddress) return fail(std::move(addresses).error());
    return std::optional<std::vector<net::IpAddress>>{};  // a failed lookup fails the request itself
  }
  return std::optional<std::vector<net::IpAddress>>(std::move(*addresses));
}

FetchError page_fetch_error(const PageDecodeError& error) {
  if (error.kind == PageDecodeError::Kind::kUnsupportedContent)
    return FetchError{FetchError::Kind::kUnsupportedContent, error.media_type, 0};
  return FetchError{FetchError::Kind::kUnreadable, {}, 0};
}

Result<WebToolResult, FetchError> fetch_page(const WebContext& context, std::string_view url_text, std::stop_token stop) {
  const WebAccess& web = *context.web;
  const auto deadline = std::chrono::steady_clock::now() + kFetchTimeLimit;
  const std::string trimmed(trim_unicode_whitespace(url_text));
  auto parsed = urls::parse_uri(trimmed);
  if (!parsed) return fail(invalid_address(fmt::format("{} isn't a URL: {}", url_text, parsed.error().message())));
  urls::url current = RUK_TRY(check_fetch_address(*parsed, web.public_only));

  std::optional<Pinning> pin;
  for (int redirects = 0;; ++redirects) {
    const bool last = redirects >= kRedirectLimit;
    if (web.public_only) {
      if (host_of(current).empty()) return fail(invalid_address("the address has no host"));
      auto addresses = RUK_TRY(public_addresses(web, current, 443));
      pin = Pinning{host_of(current), 443, std::move(addresses)};
    }
    const Answer answer = RUK_TRY(http_get(std::string(current.buffer()), pin, deadline, stop));
    const auto status = static_cast<std::uint16_t>(answer.status);
    if (status >= 300 && status <= 399) {
      if (last) return fail(FetchError{FetchError::Kind::kTooManyRedirects, {}, 0});
      const auto location = answer.header("location");
      if (!location || !visible_ascii_or_tab(*location)) return fail(http_status(status));
      auto reference = urls::parse_uri_reference(*location);
      if (!reference) return fail(http_status(status));
      urls::url next;
      if (!urls::resolve(current, *reference, next)) return fail(http_status(status));
      current = RUK_TRY(check_fetch_address(next, web.public_only));
      if (!web.public_only) {
        auto stays = RUK_TRY(redirect_stays_public(web, answer.primary_ip, current));
        pin.reset();
        if (stays) pin = Pinning{host_of(current), port_of(current), std::move(*stays)};
      }
      continue;
    }
    if (status < 200 || status > 299) return fail(http_status(status));

    std::string content_type = "text/html";
    if (auto header = answer.header("content-type"); header && visible_ascii_or_tab(*header)) content_type = lower(*header);
    const std::string final_url(current.buffer());
    auto decoded = decode_page(final_url, content_type, answer.body);
    if (!decoded) return fail(page_fetch_error(decoded.error()));
    const FetchedPage& page = *decoded;

    WebToolResult result;
    std::string content = fmt::format("URL: {}\nTitle: {}\n\n{}", final_url, page.title, page.text);
    if (page.omitted_chars > 0)
      content += fmt::format("\n\n[The page goes on for another {} characters, left out.]", page.omitted_chars);
    result.outcome = tool_result_from_value(bj::value(content), false, fmt::format("Read {}", host_of(current)));
    result.sources.push_back(bj::object{{"url", final_url}, {"title", page.title}});
    return result;
  }
}

WebToolResult failure(ToolOutcome outcome) { return WebToolResult{std::move(outcome), {}}; }

WebToolResult run_search(const WebContext& context, const bj::value& input, std::stop_token stop) {
  auto fields = read_strict_input(input, inputs::kWebSearch);
  if (!fields) return failure(tool_input_error(fields.error()));
  const std::string query(fields->at("query").get_string());
  std::optional<std::uint64_t> count;
  if (const auto* n = fields->if_contains("count")) count = n->to_number<std::uint64_t>();
  std::optional<Freshness> freshness;
  if (const auto* f = fields->if_contains("freshness")) {
    const std::string_view name = f->get_string();
    freshness = name == "day" ? Freshness::kDay : name == "week" ? Freshness::kWeek
              : name == "month" ? Freshness::kMonth : Freshness::kYear;
  }

  if (!context.web || !context.web->search) return failure(unknown_tool("web_search"));
  const std::string trimmed(trim_unicode_whitespace(query));
  if (trimmed.empty()) return failure(tool_error_result("invalid_input", "query is empty"));
  std::uint32_t n = static_cast<std::uint32_t>(count.value_or(10));
  n = std::clamp<std::uint32_t>(n, 1, 20);

  auto results = context.web->search->search(WebSearchRequest{trimmed, n, context.locale, freshness}, stop);
  if (!results) {
    const bool too_long = results.error().kind == SearchError::Kind::kQueryTooLong;
    return failure(tool_error_result(too_long ? "invalid_input" : "search_failed", search_error_text(results.error())));
  }
  bj::array listed;
  WebToolResult result;
  for (const auto& r : *results) {
    bj::object o{{"title", r.title}, {"url", r.url}, {"snippet", r.snippet}};
    if (r.date) o["date"] = *r.date;
    listed.push_back(std::move(o));
    result.sources.push_back(bj::object{{"url", r.url}, {"title", r.title}});
  }
  result.outcome = tool_result_from_value(bj::object{{"results", std::move(listed)}}, false,
                                         fmt::format("Searched the web for \u201c{}\u201d", trimmed));
  return result;
}

WebToolResult run_fetch(const WebContext& context, const bj::value& input, std::stop_token stop) {
  auto fields = read_strict_input(input, inputs::kFetch);
  if (!fields) return failure(tool_input_error(fields.error()));
  const std::string url(fields->at("url").get_string());
  if (!context.web) return failure(unknown_tool("web_fetch"));
  const auto key = address_key(url);
  if (!key || !context.known_addresses || !context.known_addresses->contains(*key)) {
    return failure(tool_error_result(
        "unknown_address",
        "web_fetch reads only addresses that appear in this conversation: in a message, a file, a search result or a "
        "page already read. Search for the page, or ask the person for its address."));
  }
  auto fetched = fetch_page(context, url, std::move(stop));
  if (!fetched) return failure(tool_error_result(fetched.error().code(), fetched.error().message()));
  return std::move(*fetched);
}

}  // namespace

bool is_web_tool(std::string_view name) { return name == "web_search" || name == "web_fetch"; }

const bj::array& web_tool_definitions() {
  static const bj::array tools = build_web_tools();
  return tools;
}

std::string search_error_text(const SearchError& error) {
  switch (error.kind) {
    case SearchError::Kind::kQueryTooLong:
      return fmt::format("the query is longer than the {} characters the search provider takes", error.max_characters);
    case SearchError::Kind::kKeyRefused: return "the search provider refused Ruk's key";
    case SearchError::Kind::kRateLimited: return "the search provider's rate limit was reached; try again in a moment";
    case SearchError::Kind::kFailed: return "the search provider failed: " + error.message;
  }
  return "the search provider failed: " + error.message;
}

std::string_view FetchError::code() const {
  switch (kind) {
    case Kind::kInvalidAddress: return "invalid_url";
    case Kind::kForbiddenAddress: return "forbidden_address";
    case Kind::kUnreachable: return "unreachable";
    case Kind::kHttpStatus: return "http_error";
    case Kind::kTooManyRedirects: return "too_many_redirects";
    case Kind::kUnsupportedContent: return "unsupported_content";
    case Kind::kUnreadable: return "unreadable";
  }
  return "unreachable";
}

std::string FetchError::message() const {
  switch (kind) {
    case Kind::kInvalidAddress: return detail;
    case Kind::kForbiddenAddress: return detail + " isn't a public address on the web";
    case Kind::kUnreachable: return "the page couldn't be reached: " + detail;
    case Kind::kHttpStatus: return fmt::format("the page answered HTTP {}", status);
    case Kind::kTooManyRedirects: return fmt::format("the page redirected more than {} times", kRedirectLimit);
    case Kind::kUnsupportedContent: return "Ruk reads web pages and text, not " + detail;
    case Kind::kUnreadable: return "the page has no readable text";
  }
  return detail;
}

void KnownAddresses::insert(std::string key) {
  std::lock_guard lock(mutex_);
  keys_.insert(std::move(key));
}

bool KnownAddresses::contains(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return keys_.contains(key);
}

std::size_t KnownAddresses::size() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

std::optional<std::string> address_key(std::string_view text) {
  std::string t(trim_unicode_whitespace(text));
  const auto strip_trailing = [&] {
    while (!t.empty() && std::string_view(".,;:!?'\"").find(t.back()) != std::string_view::npos) t.pop_back();
  };
  strip_trailing();
  while (t.ends_with(')') && std::count(t.begin(), t.end(), ')') > std::count(t.begin(), t.end(), '(')) {
    t.pop_back();
    strip_trailing();
  }
  if (starts_with_nocase(t, 0, "www.")) t = "https://" + t;
  auto parsed = urls::parse_uri(t);
  if (!parsed) return std::nullopt;
  const std::string scheme = lower(parsed->scheme());
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (!parsed->has_authority() || parsed->encoded_host().empty()) return std::nullopt;
  return without_trailing_slashes(serialise("https", kept_port(*parsed, scheme), *parsed));
}

void collect_addresses(KnownAddresses& known, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = ascii_lower(text[at]);
    if (c == 'h' || c == 'w') {
      if (auto end = address_at(text, at)) {
        if (auto key = address_key(text.substr(at, *end - at))) known.insert(std::move(*key));
        at = std::max(*end, at + 1);
        continue;
      }
    }
    ++at;
  }
}

bool returns_addresses(std::string_view tool_name) {
  static constexpr std::string_view kTools[] = {
      "Read",        "Grep",          "Glob",           "web_fetch",     "read_file",
      "web_search",  "list_files",    "read_skill",     "get_record",    "search_files",
      "read_ruk_help", "query_records", "search_ruk_help", "search_workspace", "list_collections"};
  return std::find(std::begin(kTools), std::end(kTools), tool_name) != std::end(kTools);
}

WebToolResult run_web_tool(const WebContext& context, std::string_view name, const bj::value& input,
                           std::stop_token stop) {
  const bool on = (name == "web_search" && context.web_search) || (name == "web_fetch" && context.web_fetch);
  if (!on) {
    if (name == "web_search" && context.search_withheld_eu) {
      return failure(tool_error_result(
          "eu_only_processing",
          "Web search isn't available: the organisation keeps AI processing in the EU, and the search provider "
          "processes queries outside it. web_fetch still reads pages."));
    }
    return failure(unknown_tool(name));
  }
  if (name == "web_search") return run_search(context, input, std::move(stop));
  return run_fetch(context, input, std::move(stop));
}

}  // namespace ruk::agent
