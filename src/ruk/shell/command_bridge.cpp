#include "ruk/shell/command_bridge.hpp"

#include <boost/json.hpp>

#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/shell/app_context.hpp"
#include "ruk/shell/command_permissions.hpp"
#include "ruk/shell/local_bridge.hpp"

namespace ruk::shell {

namespace {

constexpr std::string_view kChannelKey = "ruk_channel";

// A local request's answer, sent on the page's channel.
class ChannelSink final : public ResponseSink {
 public:
  explicit ChannelSink(Channel channel) : channel_(std::move(channel)) {}
  Result<void, std::string> send_message(std::string json) override { return channel_.send_json(std::move(json)); }
  Result<void, std::string> send_chunk(std::string bytes) override { return channel_.send_bytes(std::move(bytes)); }

 private:
  Channel channel_;
};

std::optional<std::uint64_t> channel_id(const boost::json::value& value) {
  const auto* object = value.if_object();
  if (!object || object->size() != 1) return std::nullopt;
  const auto* id = object->if_contains(kChannelKey);
  if (!id) return std::nullopt;
  if (auto n = id->if_uint64()) return *n;
  if (auto n = id->if_int64(); n && *n >= 0) return static_cast<std::uint64_t>(*n);
  return std::nullopt;
}

std::string command_label(const std::optional<std::string>& plugin, std::string_view command) {
  return plugin ? *plugin + "." + std::string(command) : std::string(command);
}

}  // namespace

bool is_local_content(std::string_view page_uri) {
  return page_uri == kAssetOrigin || page_uri.starts_with(std::string(kAssetOrigin) + "/");
}

CommandBridge::CommandBridge(std::string invoke_key, std::shared_ptr<AppCommands> commands,
                             std::vector<std::shared_ptr<ShellPlugin>> plugins, std::shared_ptr<PageChannel> page)
    : invoke_key_(std::move(invoke_key)),
      commands_(std::move(commands)),
      plugins_(std::move(plugins)),
      page_(std::move(page)) {}

void CommandBridge::handle(std::string_view message, const MessageOrigin& origin, CommandReply reply) {
  auto parsed = json::parse(message);
  if (!parsed || !parsed->is_object()) return reply(fail(std::string("the command message is not a JSON object")));
  const boost::json::object& call = parsed->as_object();

  const auto* key = call.if_contains("key");
  if (!key || !key->is_string() || !constant_time_eq(std::string_view(key->as_string()), invoke_key_))
    return reply(fail(std::string("the command does not carry the invoke key")));
  const auto* cmd = call.if_contains("cmd");
  if (!cmd || !cmd->is_string()) return reply(fail(std::string("the command message names no command")));
  std::optional<std::string> plugin;
  if (const auto* p = call.if_contains("plugin"); p && !p->is_null()) {
    if (!p->is_string()) return reply(fail(std::string("the command message names no plugin")));
    plugin = std::string(p->as_string());
  }
  const std::string command(cmd->as_string());
  const std::string label = command_label(plugin, command);

  const auto permission =
      check_command({plugin, command}, Caller{is_local_content(origin.page_uri), origin.window});
  if (!permission.allowed) return reply(fail("command " + label + " not allowed"));

  boost::json::object args;
  if (const auto* a = call.if_contains("args"); a && a->is_object()) args = a->as_object();
  std::map<std::string, Channel, std::less<>> channels;
  for (const auto& [name, value] : args)
    if (auto id = channel_id(value)) channels.emplace(std::string(name), Channel(page_, *id));

  if (plugin) {
    for (const auto& candidate : plugins_) {
      if (candidate->name() != *plugin) continue;
      // A plugin that does not have the command drops its copy of the reply unanswered.
      if (!candidate->handle(PluginCall{command, std::move(args), std::move(channels), permission.scopes, reply}))
        reply(fail("command " + label + " not found"));
      return;
    }
    return reply(fail("command " + label + " not found"));
  }

  Invocation invocation;
  invocation.command = command;
  if (command == "local_request_body") {
    const auto* body = call.if_contains("body");
    auto bytes = body && body->is_string() ? base64_decode(std::string_view(body->as_string())) : std::nullopt;
    if (!bytes) return reply(fail(argument_error("body", command, "expected the chunk as Base64")));
    invocation.payload = std::string(bytes->begin(), bytes->end());
  } else {
    invocation.payload = args;
  }
  if (const auto* headers = call.if_contains("headers"); headers && headers->is_object())
    for (const auto& [name, value] : headers->as_object())
      if (value.is_string()) invocation.headers.emplace_back(std::string(name), std::string(value.as_string()));
  if (auto found = channels.find("onResponse"); found != channels.end())
    invocation.response_channel = std::make_shared<ChannelSink>(found->second);
  invocation.reply = reply;
  if (!commands_->dispatch(std::move(invocation))) reply(fail("command " + label + " not found"));
}

}  // namespace ruk::shell
