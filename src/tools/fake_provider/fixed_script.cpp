#include "fixed_script.hpp"

#include <boost/json.hpp>

#include "ruk/base/json.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::fake_provider {

namespace {

namespace bj = boost::json;

// The text of the last tool result of the request's last message, if it has one.
std::optional<std::string> last_tool_result(const bj::value& body) {
  const auto* messages = body.is_object() ? body.get_object().if_contains("messages") : nullptr;
  if (!messages || !messages->is_array() || messages->get_array().empty()) return std::nullopt;
  const auto& last = messages->get_array().back();
  const auto* content = last.is_object() ? last.get_object().if_contains("content") : nullptr;
  if (!content || !content->is_array()) return std::nullopt;
  std::optional<std::string> found;
  for (const auto& block : content->get_array()) {
    const auto* o = block.if_object();
    if (!o || !o->contains("type") || o->at("type") != "tool_result") continue;
    const auto& result = o->contains("content") ? o->at("content") : bj::value();
    found = result.is_string() ? std::string(result.get_string()) : json::write(result);
  }
  return found;
}

}  // namespace

Reply fixed_script_reply(const RecordedRequest& request) {
  auto body = json::parse(request.body);
  if (!body) return error_reply(400, "invalid_request_error", "the body is not JSON");
  if (auto result = last_tool_result(*body)) {
    return text_reply(std::vector<std::string>{"The list_files tool answered: ", first_code_points(*result, 200)});
  }
  return tool_use_reply("toolu_fake_1", "list_files", R"({"folder_id":null,"cursor":null,"workspace_id":null})",
                        "Let me look at the space's files.");
}

}  // namespace ruk::fake_provider
