#include "ruk/core/agent/harness/transcript.hpp"

#include <algorithm>
#include <cctype>

#include <boost/json.hpp>

namespace ruk::harness {
namespace {

namespace bj = boost::json;

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string_view text_of_block(const bj::value& block) {
  if (!block.is_object()) return {};
  const auto* type = block.get_object().if_contains("type");
  const auto* text = block.get_object().if_contains("text");
  if (type == nullptr || !type->is_string() || type->get_string() != "text" || text == nullptr || !text->is_string())
    return {};
  return text->get_string();
}

// A user message made only of text blocks that the prompt assembly injects.
bool only_injected_context(const bj::value& content) {
  if (!content.is_array() || content.get_array().empty()) return false;
  return std::all_of(content.get_array().begin(), content.get_array().end(), [](const bj::value& block) {
    if (!block.is_object() || !block.get_object().contains("type") || block.at("type") != "text") return false;
    const std::string_view text = text_of_block(block);
    return text.starts_with("<ruk_acting_for>") || text.starts_with("<ruk_names>") ||
           text.starts_with("<ruk_ask_outcome>");
  });
}

std::string entities_replaced(std::string text) {
  auto replace_all = [&](std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  replace_all("&quot;", "\"");
  replace_all("&lt;", "<");
  replace_all("&gt;", ">");
  replace_all("&amp;", "&");
  return text;
}

}  // namespace

std::string content_text(const bj::value& content) {
  if (content.is_string()) return std::string(content.get_string());
  if (!content.is_array()) return {};
  std::string out;
  bool first = true;
  for (const auto& block : content.get_array()) {
    if (!block.is_object() || !block.get_object().contains("type") || block.at("type") != "text") continue;
    const std::string_view text = text_of_block(block);
    if (text.starts_with("<ruk_context>")) continue;
    if (!first) out += '\n';
    out += text;
    first = false;
  }
  return out;
}

std::optional<std::size_t> last_person_message(std::span<const bj::value> messages) {
  for (std::size_t i = messages.size(); i-- > 0;) {
    const auto& m = messages[i];
    if (!m.is_object()) continue;
    const auto* role = m.get_object().if_contains("role");
    const auto* content = m.get_object().if_contains("content");
    if (role == nullptr || *role != "user" || content == nullptr) continue;
    if (only_injected_context(*content)) continue;
    if (trim(content_text(*content)).empty()) continue;
    return i;
  }
  return std::nullopt;
}

std::optional<std::string> tool_use_name(const bj::value& block) {
  if (!block.is_object()) return std::nullopt;
  const auto* type = block.get_object().if_contains("type");
  const auto* name = block.get_object().if_contains("name");
  if (type == nullptr || *type != "tool_use" || name == nullptr || !name->is_string()) return std::nullopt;
  return std::string(name->get_string());
}

std::string render_transcript(std::span<const bj::value> messages, std::size_t end, std::size_t& budget) {
  std::vector<std::string> kept;  // newest first
  for (std::size_t i = std::min(end, messages.size()); i-- > 0;) {
    const auto& m = messages[i];
    if (!m.is_object()) continue;
    const auto* content = m.get_object().if_contains("content");
    const std::string full = content ? content_text(*content) : std::string();
    const std::string_view text = trim(full);
    std::vector<std::string> tools;
    if (content && content->is_array())
      for (const auto& block : content->get_array())
        if (auto name = tool_use_name(block)) tools.push_back(std::move(*name));
    if (text.empty() && tools.empty()) continue;
    const auto* role = m.get_object().if_contains("role");
    const std::string word = role && *role == "assistant" ? "assistant" : "user";
    std::string block = "<" + word + ">\n";
    if (!text.empty()) block += std::string(text) + "\n";
    for (const auto& tool : tools) block += "\n[used the " + tool + " tool]\n";
    block += "</" + word + ">\n";
    if (block.size() > budget) {
      kept.emplace_back("[earlier messages left out]\n");
      break;
    }
    budget -= block.size();
    kept.push_back(std::move(block));
  }
  std::string out;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) out += *it;
  return out;
}

std::vector<std::string> attached_file_paths(std::span<const bj::value> blocks) {
  std::vector<std::string> paths;
  for (const auto& block : blocks) {
    if (!block.is_object()) continue;
    const auto* text_value = block.get_object().if_contains("text");
    if (text_value == nullptr || !text_value->is_string()) continue;
    const std::string_view text = text_value->get_string();
    if (text.size() <= 15 || !text.starts_with("<attached_files>")) continue;
    for (auto at = text.find("path=\""); at != std::string_view::npos; at = text.find("path=\"", at)) {
      at += 6;
      const auto close = text.find('"', at);
      if (close == std::string_view::npos) break;
      paths.push_back(entities_replaced(std::string(text.substr(at, close - at))));
      at = close + 1;
    }
  }
  return paths;
}

}  // namespace ruk::harness
