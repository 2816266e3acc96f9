#include "ruk/core/agent/request_assembly.hpp"

#include <algorithm>
#include <functional>

#include "ruk/core/agent/ask_tools.hpp"
#include "ruk/core/agent/compaction.hpp"
#include "ruk/core/agent/file_tools.hpp"
#include "ruk/core/agent/model_catalogue.hpp"
#include "ruk/core/agent/record_tools.hpp"
#include "ruk/core/agent/sandbox_tools.hpp"
#include "ruk/core/agent/web_tools.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

constexpr std::int64_t kMaxTokens = 64000;
constexpr std::size_t kMaxStrictTools = 20;
constexpr std::size_t kMaxOptional = 24;
constexpr std::size_t kMaxUnion = 16;
constexpr std::size_t kMaxSchemaNodes = 4096;
constexpr std::size_t kMaxRefDepth = 8;

std::string_view type_of(const bj::value& block) {
  const auto* o = block.if_object();
  const auto* t = o ? o->if_contains("type") : nullptr;
  return t && t->is_string() ? std::string_view(t->get_string()) : std::string_view();
}

std::string_view role_of(const bj::value& message) {
  const auto* o = message.if_object();
  const auto* r = o ? o->if_contains("role") : nullptr;
  return r && r->is_string() ? std::string_view(r->get_string()) : std::string_view();
}

bj::value* content_of(bj::value& message) {
  auto* o = message.if_object();
  return o ? o->if_contains("content") : nullptr;
}

// Filters the blocks of array contents; a message left with no blocks (or with none to begin with)
// is dropped, and the messages right after a dropped one that have the role of the last kept
// message are merged into it.
bj::array drop_and_merge(const bj::array& messages, const std::function<bool(const bj::value&)>& keep_block) {
  bj::array out;
  bool merging = false;
  for (const auto& original : messages) {
    bj::value message = original;
    if (bj::value* content = content_of(message); content && content->is_array()) {
      auto& blocks = content->get_array();
      bj::array kept;
      for (auto& block : blocks) {
        if (keep_block(block)) kept.push_back(std::move(block));
      }
      blocks = std::move(kept);
      if (blocks.empty()) {
        merging = true;
        continue;
      }
    }
    if (merging && !out.empty() && role_of(message) == role_of(out.back())) {
      bj::value& last = out.back();
      bj::array merged = content_blocks(last.as_object()["content"]);
      const bj::value* content = content_of(message);
      for (auto& block : content_blocks(content ? *content : bj::value())) merged.push_back(std::move(block));
      last.as_object()["content"] = std::move(merged);
      continue;
    }
    merging = false;
    out.push_back(std::move(message));
  }
  return out;
}

const bj::object& quote_message_definition() {
  static const bj::object definition{
      {"name", "quote_message"},
      {"description",
       "Show your reply as a reply to an earlier message of this conversation, with a quote of it above your text. "
       "message_id is the id in that message's <ruk_message> block."},
      {"input_schema",
       {{"type", "object"}, {"properties", {{"message_id", {{"type", "string"}}}}}, {"required", bj::array{"message_id"}}}}};
  return definition;
}

bool agent_tool_offered(const bj::value& tool, const AgentSpec& agent, bool sandbox, bool run_code,
                        const bj::array& messages) {
  const std::string_view name = tool_name_of(tool);
  const bool used = transcript_uses_tool(messages, name);
  if (name == "bash" || name == "str_replace_based_edit_tool" || name == "load_into_sandbox" || name == "start_app" ||
      name == "read_app" || name == "stop_app")
    return sandbox || used;
  if (name == "run_code") return run_code || used;
  if (name == "check_file")
    return agent.names_tool("check_file") || agent.names_tool("run_code") || agent.names_tool("bash") || used;
  return agent.names_tool(name) || used;
}

void offer_group(bj::array& tools, const bj::array& group, bool all, const bj::array& messages,
                 const std::function<bool(std::string_view)>& also = {}) {
  for (const auto& tool : group) {
    const std::string_view name = tool_name_of(tool);
    if (all || (also && also(name)) || transcript_uses_tool(messages, name)) tools.push_back(tool);
  }
}

bool is_union_schema(const bj::value& schema) {
  const auto* o = schema.if_object();
  if (!o) return false;
  if (o->contains("anyOf")) return true;
  const auto* type = o->if_contains("type");
  return type && type->is_array();
}

struct SchemaCount {
  std::size_t optional = 0;
  std::size_t unions = 0;
  std::size_t nodes = 0;
};

// The schema a "$ref" of the form "#/a/b" names in the root schema, or the node itself.
const bj::value* resolve_schema_ref(const bj::value& node, const bj::value& root, bool& resolved) {
  resolved = false;
  const auto* o = node.if_object();
  const auto* ref = o ? o->if_contains("$ref") : nullptr;
  if (!ref || !ref->is_string()) return &node;
  std::string_view path = ref->get_string();
  if (!path.starts_with("#/")) return &node;
  path.remove_prefix(2);
  const auto slash = path.find('/');
  if (slash == std::string_view::npos || path.find('/', slash + 1) != std::string_view::npos) return &node;
  const auto* first = root.is_object() ? root.get_object().if_contains(path.substr(0, slash)) : nullptr;
  const auto* second = first && first->is_object() ? first->get_object().if_contains(path.substr(slash + 1)) : nullptr;
  if (!second) return &node;
  resolved = true;
  return second;
}

void count_schema(const bj::value& node, const bj::value& root, std::size_t depth, SchemaCount& count) {
  if (count.optional > kMaxOptional || count.unions > kMaxUnion) return;
  if (++count.nodes > kMaxSchemaNodes) {
    count.unions = kMaxUnion + 1;
    return;
  }
  bool resolved = false;
  const bj::value* schema = resolve_schema_ref(node, root, resolved);
  if (resolved && ++depth > kMaxRefDepth) return;
  const auto* o = schema->if_object();
  if (!o) return;
  if (const auto* properties = o->if_contains("properties"); properties && properties->is_object()) {
    const auto* required = o->if_contains("required");
    for (const auto& property : properties->get_object()) {
      bool listed = false;
      if (required && required->is_array()) {
        for (const auto& r : required->get_array()) {
          if (r.is_string() && r.get_string() == property.key()) listed = true;
        }
      }
      if (!listed) ++count.optional;
      bool ignored = false;
      if (is_union_schema(*resolve_schema_ref(property.value(), root, ignored))) ++count.unions;
      count_schema(property.value(), root, depth, count);
    }
  }
  if (const auto* items = o->if_contains("items")) {
    bool ignored = false;
    if (is_union_schema(*resolve_schema_ref(*items, root, ignored))) ++count.unions;
    count_schema(*items, root, depth, count);
  }
  for (const char* key : {"anyOf", "allOf"}) {
    if (const auto* members = o->if_contains(key); members && members->is_array()) {
      for (const auto& member : members->get_array()) count_schema(member, root, depth, count);
    }
  }
}

}  // namespace

bj::array content_blocks(const bj::value& content) {
  if (const auto* array = content.if_array()) return *array;
  if (const auto* s = content.if_string()) return bj::array{bj::object{{"type", "text"}, {"text", *s}}};
  return {};
}

bool transcript_uses_tool(const bj::array& messages, std::string_view tool_name) {
  for (const auto& message : messages) {
    const auto* o = message.if_object();
    const auto* content = o ? o->if_contains("content") : nullptr;
    if (!content || !content->is_array()) continue;
    for (const auto& block : content->get_array()) {
      if (type_of(block) != "tool_use") continue;
      const auto* name = block.as_object().if_contains("name");
      if (name && name->is_string() && name->get_string() == tool_name) return true;
    }
  }
  return false;
}

bj::array normalise_transcript(const bj::array& transcript, std::string_view model, bool compaction_on,
                               bool fallbacks_on) {
  bj::array messages = messages_since_compaction(transcript);
  if (compaction_on) {
    for (auto& message : messages) {
      bj::value* content = content_of(message);
      if (!content || !content->is_array()) continue;
      for (auto& block : content->get_array()) {
        if (type_of(block) == "compaction") block.as_object().erase("endpoint");
      }
    }
  }
  if (provider_for_model(model) == AgentProvider::kAnthropic) {
    messages = drop_and_merge(messages, [](const bj::value& block) { return type_of(block) != "reasoning"; });
  }
  if (compaction_on && fallbacks_on) return messages;

  bj::array with_summaries;
  for (auto& message : messages) {
    if (!compaction_on) {
      const bj::value* content = content_of(message);
      if (content && content->is_array() && !content->get_array().empty()) {
        const bj::value& first = content->get_array().front();
        const auto* summary = first.is_object() ? first.get_object().if_contains("content") : nullptr;
        if (type_of(first) == "compaction" && summary && summary->is_string()) {
          with_summaries.push_back(bj::object{
              {"role", "user"}, {"content", bj::array{bj::object{{"type", "text"}, {"text", summary->get_string()}}}}});
        }
      }
    }
    with_summaries.push_back(std::move(message));
  }
  return drop_and_merge(with_summaries, [&](const bj::value& block) {
    const std::string_view type = type_of(block);
    if (type == "compaction" && !compaction_on) return false;
    if (type == "fallback" && !fallbacks_on) return false;
    return true;
  });
}

ModelRequest build_model_request(const RequestInputs& inputs, const bj::array& transcript) {
  ModelRequest request;
  bj::object& body = request.body;
  const CatalogueModel* row = find_catalogue_model(inputs.model);
  const bool anthropic_row = row && row->family == ModelFamily::kAnthropic;
  const AgentSpec* agent = inputs.agent ? &*inputs.agent : nullptr;

  body["model"] = inputs.model;
  body["max_tokens"] = kMaxTokens;
  body["stream"] = true;
  bj::object thinking{{"type", "adaptive"}, {"display", "summarized"}};
  body["output_config"] = bj::object{{"effort", "medium"}};

  const bool fallbacks_on = !agent && anthropic_row && row->server_fallback && !ends_in_eu(inputs.model);
  if (fallbacks_on) {
    body["fallbacks"] = "default";
    request.betas.emplace_back("server-side-fallback-2026-07-01");
  }
  const bool compaction_on = std::holds_alternative<ServerCompaction>(summary_model_for(inputs.model));
  if (compaction_on) {
    body["context_management"] = bj::object{
        {"edits", bj::array{bj::object{{"type", "compact_20260112"},
                                       {"trigger", {{"type", "input_tokens"}, {"value", 150000}}},
                                       {"instructions", summary_instruction()}}}}};
    request.betas.emplace_back("compact-2026-01-12");
  }
  if (anthropic_row) {
    thinking["block_binding"] = bj::object{{"prefix_mismatch_behavior", "drop_block"}};
    request.betas.emplace_back("thinking-binding-controls-2026-08-01");
  }
  body["thinking"] = std::move(thinking);

  bj::array messages = normalise_transcript(transcript, inputs.model, compaction_on, fallbacks_on);

  bj::array tools;
  if (!agent) {
    const bj::array& base = inputs.sandbox   ? sandbox_tool_list(true)
                            : inputs.run_code ? sandbox_tool_list(false)
                                              : file_tool_definitions();
    for (const auto& tool : base) tools.push_back(tool);
  } else {
    for (const auto& tool : sandbox_tool_list(true)) {
      if (agent_tool_offered(tool, *agent, inputs.sandbox, inputs.run_code, messages)) tools.push_back(tool);
    }
  }
  if (inputs.flags.multi_person || transcript_uses_tool(messages, "quote_message"))
    tools.push_back(quote_message_definition());
  offer_group(tools, ask_tool_definitions(), inputs.flags.asks, messages);
  const bool collections = collections_in_prompt(inputs.flags, agent);
  offer_group(tools, record_tool_definitions(), collections && !agent, messages,
              [&](std::string_view name) { return collections && agent && agent->names_tool(name); });
  offer_group(tools, help_tool_definitions(), inputs.flags.help, messages);
  offer_group(tools, web_tool_definitions(), false, messages, [&](std::string_view name) {
    return (name == "web_search" && inputs.flags.web_search) || (name == "web_fetch" && inputs.flags.web_fetch);
  });

  body["cache_control"] = bj::object{{"type", "ephemeral"}};
  body["system"] = fixed_system_blocks(inputs.flags, agent, inputs.run_code, inputs.sandbox);
  body["messages"] = std::move(messages);
  if (!tools.empty()) body["tools"] = std::move(tools);
  return request;
}

ModelRequest assemble_model_request(const RequestInputs& inputs, const SpaceContext& space, const bj::array& transcript) {
  ModelRequest request = build_model_request(inputs, transcript);
  bj::object& body = request.body;
  append_space_blocks(body["system"].as_array(), space.connected, inputs.sandbox, space.apps_block, space.app_tools,
                      space.skills);
  const auto tools = [&]() -> bj::array& {
    if (!body.contains("tools")) body["tools"] = bj::array{};
    return body["tools"].as_array();
  };
  if (space.result_schema) {
    tools().push_back(bj::object{
        {"name", "submit_result"},
        {"description", "Submit this flow step's result. Call it once the result is ready; an error explains what to correct."},
        {"input_schema",
         {{"type", "object"}, {"properties", {{"result", *space.result_schema}}}, {"required", bj::array{"result"}}}}});
  }
  if (!space.app_tools.empty()) app_tool_definitions(tools(), space.app_tools);
  if (!space.skills.empty() || transcript_uses_tool(body["messages"].as_array(), "read_skill"))
    tools().push_back(read_skill_definition());
  if (body.contains("tools")) apply_strict_limits(body["tools"].as_array());
  return request;
}

void apply_strict_limits(bj::array& tools) {
  std::size_t strict = 0;
  std::size_t optional = 0;
  std::size_t unions = 0;
  for (auto& tool : tools) {
    auto* o = tool.if_object();
    if (!o) continue;
    const auto* flag = o->if_contains("strict");
    if (!flag || !flag->is_bool() || !flag->get_bool()) continue;
    SchemaCount count;
    const bj::value empty = bj::object{};
    const auto* schema = o->if_contains("input_schema");
    const bj::value& root = schema ? *schema : empty;
    count_schema(root, root, 0, count);
    if (strict + 1 <= kMaxStrictTools && optional + count.optional <= kMaxOptional &&
        unions + count.unions <= kMaxUnion) {
      ++strict;
      optional += count.optional;
      unions += count.unions;
    } else {
      o->erase("strict");
    }
  }
}

}  // namespace ruk::agent
