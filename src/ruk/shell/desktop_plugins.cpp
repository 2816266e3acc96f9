#include "ruk/shell/desktop_plugins.hpp"

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>

#include "ruk/shell/app_context.hpp"
#include "ruk/shell/command_permissions.hpp"

namespace ruk::shell {

namespace {
constexpr int kOpenerUrlScope = 1;
}  // namespace

bool is_deep_link(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  return parsed && parsed->scheme() == kBundleIdentifier;
}

bool DeepLinks::record(const std::vector<std::string>& urls) {
  std::vector<std::string> links;
  std::copy_if(urls.begin(), urls.end(), std::back_inserter(links), [](const auto& url) { return is_deep_link(url); });
  if (links.empty()) return false;
  std::lock_guard lock(mutex_);
  current_ = std::move(links);
  return true;
}

std::vector<std::string> DeepLinks::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

bool NotificationPlugin::handle(PluginCall call) {
  if (call.command == "is_permission_granted") {
    call.reply(boost::json::value(true));
    return true;
  }
  if (call.command == "request_permission") {
    call.reply(boost::json::value("granted"));
    return true;
  }
  if (call.command != "notify") return false;
  auto title = string_arg(call.args, "title", call.command);
  if (!title) {
    call.reply(fail(std::move(title.error())));
    return true;
  }
  std::string body;
  if (const auto* b = call.args.if_contains("body"); b && b->is_string()) body = std::string(b->as_string());
  notifier_->show(*title, body);
  call.reply(boost::json::value(nullptr));
  return true;
}

bool OpenerPlugin::handle(PluginCall call) {
  if (call.command != "open_url") return false;
  auto url = string_arg(call.args, "url", call.command);
  if (!url) {
    call.reply(fail(std::move(url.error())));
    return true;
  }
  const bool scoped = std::find(call.scopes.begin(), call.scopes.end(), kOpenerUrlScope) != call.scopes.end();
  if (!scoped || !opener_url_allowed(*url)) {
    call.reply(fail("not allowed to open the address " + *url));
    return true;
  }
  auto opened = opener_->open(*url);
  call.reply(opened ? Result<boost::json::value, std::string>(nullptr) : fail(std::move(opened.error())));
  return true;
}

bool DeepLinkPlugin::handle(PluginCall call) {
  if (call.command != "get_current") return false;
  const auto links = links_->current();
  if (links.empty()) {
    call.reply(boost::json::value(nullptr));
    return true;
  }
  boost::json::array out;
  for (const auto& link : links) out.emplace_back(link);
  call.reply(boost::json::value(std::move(out)));
  return true;
}

}  // namespace ruk::shell
