#include "ruk/shell/app_commands.hpp"

#include <boost/json.hpp>

#include <limits>

#include "ruk/shell/command_permissions.hpp"
#include "ruk/shell/local_bridge.hpp"
#include "ruk/shell/local_state.hpp"
#include "ruk/shell/provider_commands.hpp"
#include "ruk/shell/updater/update_commands.hpp"

namespace ruk::shell {

namespace {

using Answer = Result<boost::json::value, std::string>;

const boost::json::object* json_args(const Invocation& invocation) {
  return std::get_if<boost::json::object>(&invocation.payload);
}

Result<std::uint32_t, std::string> request_id_arg(const Invocation& invocation) {
  const auto* args = json_args(invocation);
  const boost::json::value* id = args ? args->if_contains("id") : nullptr;
  if (!id) return fail(argument_error("id", invocation.command, "missing required key id"));
  if (auto n = id->if_uint64(); n && *n <= std::numeric_limits<std::uint32_t>::max())
    return static_cast<std::uint32_t>(*n);
  if (auto n = id->if_int64(); n && *n >= 0 && *n <= std::numeric_limits<std::uint32_t>::max())
    return static_cast<std::uint32_t>(*n);
  return fail(argument_error("id", invocation.command, "expected a 32-bit unsigned integer"));
}

Result<LocalRequest, std::string> local_request_args(const Invocation& invocation) {
  const auto* args = json_args(invocation);
  auto text = [&](std::string_view key) -> Result<std::string, std::string> {
    const boost::json::value* v = args ? args->if_contains(key) : nullptr;
    if (!v || !v->is_string()) return fail(argument_error(key, invocation.command, "expected a string"));
    return std::string(v->as_string());
  };
  LocalRequest request;
  request.method = RUK_TRY(text("method"));
  request.path = RUK_TRY(text("path"));
  const boost::json::value* headers = args->if_contains("headers");
  if (!headers || !headers->is_array())
    return fail(argument_error("headers", invocation.command, "expected a list of name and value pairs"));
  for (const auto& pair : headers->as_array()) {
    const auto* items = pair.if_array();
    if (!items || items->size() != 2 || !(*items)[0].is_string() || !(*items)[1].is_string())
      return fail(argument_error("headers", invocation.command, "expected a list of name and value pairs"));
    request.headers.emplace_back(std::string((*items)[0].as_string()), std::string((*items)[1].as_string()));
  }
  const boost::json::value* body = args->if_contains("body");
  if (!body || !body->is_bool()) return fail(argument_error("body", invocation.command, "expected a boolean"));
  request.body = body->as_bool();
  if (!invocation.response_channel)
    return fail(argument_error("onResponse", invocation.command, "expected a response channel"));
  return request;
}

Result<ProviderSettings, std::string> settings_arg(const Invocation& invocation) {
  const auto* args = json_args(invocation);
  const boost::json::value* settings = args ? args->if_contains("settings") : nullptr;
  auto parsed = settings ? parse_provider_settings(boost::json::serialize(*settings)) : std::nullopt;
  if (!parsed) return fail(argument_error("settings", invocation.command, "expected provider settings"));
  return *parsed;
}

Result<std::optional<std::string>, std::string> key_arg(const Invocation& invocation) {
  const auto* args = json_args(invocation);
  const boost::json::value* key = args ? args->if_contains("key") : nullptr;
  if (!key || key->is_null()) return std::optional<std::string>();
  if (!key->is_string()) return fail(argument_error("key", invocation.command, "expected a string or null"));
  return std::optional<std::string>(std::string(key->as_string()));
}

std::optional<std::string_view> header_value(const Invocation& invocation, std::string_view name) {
  for (const auto& [key, value] : invocation.headers)
    if (key == name) return value;
  return std::nullopt;
}

Answer view_answer(Result<ProviderSettingsView, std::string> view) {
  if (!view) return fail(std::move(view.error()));
  return boost::json::value(to_json(*view));
}

}  // namespace

namespace {
void run_command_task(LocalState& local, LocalBridge& bridge, updater::UpdateCommands* updates, Invocation invocation);
}  // namespace

AppCommands::AppCommands(std::shared_ptr<LocalState> local, std::shared_ptr<updater::UpdateCommands> updates)
    : local_(std::move(local)), bridge_(std::make_shared<LocalBridge>(*local_)), updates_(std::move(updates)) {}

bool AppCommands::dispatch(Invocation invocation) {
  const auto& names = application_commands();
  if (std::find(names.begin(), names.end(), invocation.command) == names.end()) return false;

  if (invocation.command == "local_request_end" || invocation.command == "local_request_cancel") {
    auto id = request_id_arg(invocation);
    if (!id) {
      invocation.reply(fail(std::move(id.error())));
      return true;
    }
    if (invocation.command == "local_request_end")
      bridge_->end(*id);
    else
      bridge_->cancel(*id);
    invocation.reply(boost::json::value(nullptr));
    return true;
  }
  auto task = std::make_shared<Invocation>(std::move(invocation));
  if (!local_->executor().post([local = local_.get(), bridge = bridge_, updates = updates_, task] {
        run_command_task(*local, *bridge, updates.get(), std::move(*task));
      }))
    task->reply(fail(std::string("the application is shutting down")));
  return true;
}

namespace {

void run_command_task(LocalState& local, LocalBridge& bridge, updater::UpdateCommands* updates, Invocation invocation) {
  const std::string& command = invocation.command;
  Answer answer;
  if (command == "local_request") {
    auto request = local_request_args(invocation);
    if (!request) {
      answer = fail(std::move(request.error()));
    } else {
      auto id = bridge.request(std::move(*request), invocation.response_channel);
      answer = id ? Answer(boost::json::value(*id)) : Answer(fail(std::move(id.error())));
    }
  } else if (command == "local_request_body") {
    auto* chunk = std::get_if<std::string>(&invocation.payload);
    auto id = header_value(invocation, "ruk-request");
    if (!id || !parse_request_id(*id)) {
      answer = fail(std::string("the request id is missing"));
    } else if (!chunk) {
      answer = fail(std::string("the chunk must be bytes"));
    } else {
      auto sent = bridge.body(id, std::move(*chunk));
      answer = sent ? Answer(boost::json::value(nullptr)) : Answer(fail(std::move(sent.error())));
    }
  } else if (command == "local_settings_get") {
    answer = boost::json::value(to_json(provider_settings_view(local)));
  } else if (command == "local_settings_set") {
    auto settings = settings_arg(invocation);
    answer = settings ? view_answer(local_settings_set(local, *settings)) : Answer(fail(std::move(settings.error())));
  } else if (command == "local_provider_key_set") {
    auto key = key_arg(invocation);
    answer = key ? view_answer(local_provider_key_set(local, *key)) : Answer(fail(std::move(key.error())));
  } else if (command == "local_provider_test") {
    answer = boost::json::value(local_provider_test(local));
  } else if (!updates) {
    answer = fail(std::string("updates are not available in this build"));
  } else if (command == "update_check") {
    answer = updates->update_check();
  } else {
    answer = updates->update_install();
  }
  invocation.reply(std::move(answer));
}

}  // namespace

}  // namespace ruk::shell
