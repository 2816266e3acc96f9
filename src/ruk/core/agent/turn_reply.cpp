#include "ruk/core/agent/turn_reply.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "ruk/base/json.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/agent/current_names.hpp"
#include "ruk/core/agent/file_links.hpp"
#include "ruk/core/agent/file_tools.hpp"
#include "ruk/core/agent/model_loop.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

constexpr std::size_t kMaxLinkedFiles = 20;
constexpr std::size_t kQuoteExcerpt = 280;

const bj::string* string_member(const bj::value& value, std::string_view key) {
  const auto* o = value.if_object();
  const auto* m = o ? o->if_contains(key) : nullptr;
  return m ? m->if_string() : nullptr;
}

bool allows(const std::optional<AgentSpec>& agent, std::string_view tool) { return !agent || agent->names_tool(tool); }

void add_text_block(bj::array& content, std::string text) {
  content.push_back(bj::object{{"type", "text"}, {"text", std::move(text)}});
}

// The turn's conversation as the quote tool reads it.
class EnvironmentConversation final : public ConversationReader {
 public:
  EnvironmentConversation(TurnEnvironment& env, std::string organisation_id, std::string conversation_id)
      : env_(env), organisation_id_(std::move(organisation_id)), conversation_id_(std::move(conversation_id)) {}
  Result<bool, ToolFailure> conversation_exists() override {
    auto found = env_.get_conversation(organisation_id_, conversation_id_);
    if (!found) return fail(ToolFailure{found.error().code, found.error().message, found.error().status});
    return found->has_value();
  }
  Result<std::vector<store::StoredMessage>, ToolFailure> list_messages() override {
    auto rows = env_.list_messages(organisation_id_, conversation_id_);
    if (!rows) return fail(ToolFailure{rows.error().code, rows.error().message, rows.error().status});
    return std::move(*rows);
  }

 private:
  TurnEnvironment& env_;
  std::string organisation_id_;
  std::string conversation_id_;
};

std::string apps_block(const std::vector<SpaceOffer::App>& apps) {
  std::string block = "<ruk_apps>";
  for (const auto& app : apps) {
    block += fmt::format("\n<app id=\"{}\" name=\"{}\">", escape_xml_text(app.id), escape_xml_text(app.name));
    block += fmt::format("\n<description>{}</description>", escape_xml_text(app.description));
    if (app.instructions) block += fmt::format("\n<instructions>{}</instructions>", escape_xml_text(*app.instructions));
    block += "\n</app>";
  }
  block += "\n</ruk_apps>";
  return block;
}

// The quote the reply's last successful quote_message call chose.
std::optional<std::string> chosen_quote(const bj::array& parts) {
  for (std::size_t i = parts.size(); i-- > 0;) {
    const auto* part = parts[i].if_object();
    if (!part) continue;
    const auto* type = string_member(parts[i], "type");
    const auto* name = string_member(parts[i], "name");
    const auto* status = string_member(parts[i], "status");
    if (!type || *type != "tool_call" || !name || *name != "quote_message" || !status || *status != "ok") continue;
    const auto* input = part->if_contains("input");
    const auto* id = input ? string_member(*input, "message_id") : nullptr;
    if (!id) continue;
    return std::string(trim_unicode_whitespace(*id));
  }
  return std::nullopt;
}

// The quote as it reads now: the quoted message's author, time and the start of its text.
bj::object message_quote_for(const std::string& message_id, const std::vector<store::StoredMessage>& rows) {
  for (const auto& row : rows) {
    if (row.id != message_id) continue;
    auto parsed = json::parse(row.chat_json);
    if (!parsed || !parsed->is_object()) break;
    const auto& message = parsed->get_object();
    const auto* role = string_member(*parsed, "role");
    const auto* deleted = message.if_contains("deleted_at");
    if ((role && *role == "system") || (deleted && !deleted->is_null())) break;
    std::string text;
    if (const auto* parts = message.if_contains("parts"); parts && parts->is_array()) {
      for (const auto& part : parts->get_array()) {
        const auto* type = string_member(part, "type");
        const auto* part_text = string_member(part, "text");
        if (!type || *type != "text" || !part_text) continue;
        if (!text.empty()) text.push_back('\n');
        text += std::string_view(*part_text);
      }
    }
    bj::object quote{{"message_id", message_id}};
    if (const auto* author = message.if_contains("author")) quote["author"] = *author;
    if (const auto* name = message.if_contains("author_name")) quote["author_name"] = *name;
    if (const auto* created = message.if_contains("created_at")) quote["created_at"] = *created;
    std::string one_line;
    for (const char c : text) one_line.push_back(c == '\n' || c == '\r' ? ' ' : c);
    quote["excerpt"] = first_code_points(trim_unicode_whitespace(one_line), kQuoteExcerpt);
    return quote;
  }
  return bj::object{{"message_id", message_id}, {"deleted", true}};
}

struct Context {
  std::size_t start = 0;
  std::size_t end = 0;
};

void complete_turn_reply(TurnSetup& setup, const Result<void, TurnError>& loop, bj::array& transcript, Context context,
                         bj::array& reply_parts, bj::array& reply_thinking, const std::optional<std::string>& read_through) {
  TurnEnvironment& env = setup.env;
  const jobs::AgentTurnPayload& payload = setup.payload;
  const std::optional<std::string> quote = chosen_quote(reply_parts);
  const bj::array file_links = resolve_reply_file_links(env, setup.conversation, reply_parts);

  bj::object reply;
  reply["id"] = setup.run_id;
  reply["role"] = "assistant";
  reply["parts"] = reply_parts;
  reply["created_at"] = format_rfc3339(system_clock().now());
  reply["model"] = setup.model;
  if (!file_links.empty()) reply["file_links"] = file_links;
  reply["author"] = bj::object{{"type", "agent"}, {"id", setup.agent_id}};
  const bool service = payload.principal_type == jobs::PrincipalType::kServiceIdentity || payload.api_key_id;
  reply["acting_for"] = bj::object{{"type", service ? "service_identity" : "user"}, {"id", payload.user_id}};
  if (payload.in_reply_to) reply["in_reply_to"] = *payload.in_reply_to;
  if (quote) reply["quote"] = bj::object{{"message_id", *quote}};
  if (!reply_thinking.empty()) reply["thinking"] = reply_thinking;
  if (read_through) reply["read_through"] = *read_through;

  if (!reply_parts.empty() || transcript.size() > context.end || setup.ask_outcome_block) {
    bj::array model_messages(transcript.begin() + static_cast<std::ptrdiff_t>(context.start), transcript.end());
    if (auto stored = env.append_reply(setup.conversation, reply, model_messages); !stored) {
      setup.events.send(AgentError{"internal", stored.error()});
      return;
    }
  }
  if (quote) {
    if (auto rows = env.list_messages(setup.conversation.organisation_id, setup.conversation.id))
      reply["quote"] = message_quote_for(*quote, *rows);
  }
  if (!loop) {
    setup.events.send(AgentError{loop.error().code, loop.error().message});
    return;
  }
  setup.events.send(AgentDone{std::move(reply)});
}

}  // namespace

std::optional<std::string> parse_locale(std::string_view tag) {
  std::string lower(trim_unicode_whitespace(tag));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const std::string_view known : {"en", "de", "fr", "es", "it", "el", "hu"}) {
    if (lower == known) return lower;
  }
  return std::nullopt;
}

std::string turn_locale(const bj::array& transcript, const jobs::AgentTurnPayload&) {
  for (std::size_t m = transcript.size(); m-- > 0;) {
    const auto* role = string_member(transcript[m], "role");
    if (!role || *role != "user") continue;
    const auto* content = transcript[m].as_object().if_contains("content");
    if (!content || !content->is_array() || content->get_array().empty()) continue;
    const auto* text = string_member(content->get_array().front(), "text");
    if (!text || text->size() < 13 || !std::string_view(*text).starts_with("<ruk_context>")) continue;
    std::string_view rest = *text;
    while (!rest.empty()) {
      const auto lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line.size() >= 18 && line.starts_with("interface_locale: ")) {
        if (auto locale = parse_locale(line.substr(18))) return *locale;
        break;
      }
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
    break;
  }
  // The payload's context carries no locale of its own.
  return "en";
}

WebContext build_web_context(std::shared_ptr<const WebAccess> web, bool web_search, bool web_fetch,
                             bool search_withheld_eu, std::string locale, const bj::array& transcript) {
  WebContext context;
  context.web = std::move(web);
  context.locale = std::move(locale);
  context.web_search = web_search;
  context.web_fetch = web_fetch;
  context.search_withheld_eu = search_withheld_eu;
  std::set<std::string> address_calls;
  for (const auto& message : transcript) {
    const auto* role = string_member(message, "role");
    const auto* content = message.is_object() ? message.get_object().if_contains("content") : nullptr;
    if (!role || *role != "assistant" || !content || !content->is_array()) continue;
    for (const auto& block : content->get_array()) {
      const auto* type = string_member(block, "type");
      const auto* name = string_member(block, "name");
      const auto* id = string_member(block, "id");
      if (type && *type == "tool_use" && name && returns_addresses(*name) && id) address_calls.insert(std::string(*id));
    }
  }
  KnownAddresses& known = *context.known_addresses;
  for (const auto& message : transcript) {
    const auto* role = string_member(message, "role");
    const auto* content = message.is_object() ? message.get_object().if_contains("content") : nullptr;
    if (!role || *role != "user" || !content) continue;
    if (const auto* text = content->if_string()) {
      collect_addresses(known, *text);
      continue;
    }
    if (!content->is_array()) continue;
    for (const auto& block : content->get_array()) {
      const auto* type = string_member(block, "type");
      if (!type) continue;
      if (*type == "text") {
        if (const auto* text = string_member(block, "text")) collect_addresses(known, *text);
      } else if (*type == "tool_result") {
        const auto& o = block.get_object();
        const auto* is_error = o.if_contains("is_error");
        const auto* id = string_member(block, "tool_use_id");
        if ((is_error && is_error->is_bool() && is_error->get_bool()) || !id || !address_calls.contains(std::string(*id)))
          continue;
        const auto* inner = o.if_contains("content");
        if (!inner) continue;
        if (const auto* text = inner->if_string()) {
          collect_addresses(known, *text);
        } else if (const auto* blocks = inner->if_array()) {
          for (const auto& b : *blocks) {
            const auto* b_type = string_member(b, "type");
            const auto* b_text = string_member(b, "text");
            if (b_type && *b_type == "text" && b_text) collect_addresses(known, *b_text);
          }
        }
      }
    }
  }
  return context;
}

std::vector<std::string> earlier_app_tools(const bj::array& transcript) {
  std::vector<std::string> names;
  for (std::size_t m = transcript.size(); m-- > 0;) {
    const auto* content = transcript[m].is_object() ? transcript[m].get_object().if_contains("content") : nullptr;
    if (!content || !content->is_array()) continue;
    const auto& blocks = content->get_array();
    for (std::size_t b = blocks.size(); b-- > 0;) {
      const auto* type = string_member(blocks[b], "type");
      const auto* name = string_member(blocks[b], "name");
      if (!type || *type != "tool_use" || !name || std::string_view(*name).find("__") == std::string_view::npos) continue;
      if (std::find(names.begin(), names.end(), std::string_view(*name)) == names.end()) names.emplace_back(*name);
    }
  }
  return names;
}

void collect_tool_files(const bj::array& parts, std::map<std::string, bj::object>& files) {
  for (const auto& part : parts) {
    const auto* type = string_member(part, "type");
    if (!type || *type != "tool_call") continue;
    const auto* list = part.get_object().if_contains("files");
    if (!list || !list->is_array()) continue;
    for (const auto& ref : list->get_array()) {
      const auto* id = string_member(ref, "file_id");
      if (id && ref.is_object()) files.emplace(std::string(*id), ref.get_object());
    }
  }
}

bj::array resolve_reply_file_links(TurnEnvironment& env, const store::ConversationRecord& conversation,
                                   const bj::array& reply_parts) {
  // The references, in order of first appearance, once per (file, version).
  std::vector<std::pair<std::string, std::optional<std::uint64_t>>> references;
  std::set<std::string> kept_ids;
  for (const auto& part : reply_parts) {
    const auto* type = string_member(part, "type");
    const auto* text = string_member(part, "text");
    if (!type || *type != "text" || !text) continue;
    for (const auto& link : find_prefixed_links(*text, kFileLinkPrefix)) {
      const FileLinkTarget target = parse_file_link_target(link);
      if (target.kind == FileLinkTarget::Kind::kInvalid) continue;
      const std::string id(target.file_id);
      if (!kept_ids.contains(id)) {
        if (kept_ids.size() == kMaxLinkedFiles) continue;
        kept_ids.insert(id);
      }
      std::optional<std::uint64_t> version;
      if (target.kind == FileLinkTarget::Kind::kIdAndVersion) version = target.version;
      const std::pair<std::string, std::optional<std::uint64_t>> reference{id, version};
      if (std::find(references.begin(), references.end(), reference) == references.end()) references.push_back(reference);
    }
  }
  if (references.empty()) return {};

  std::map<std::string, bj::object> known;
  collect_tool_files(reply_parts, known);
  const bool all_known = std::all_of(kept_ids.begin(), kept_ids.end(), [&](const auto& id) { return known.contains(id); });
  if (!all_known) {
    if (auto rows = env.list_messages(conversation.organisation_id, conversation.id)) {
      for (const auto& row : *rows) {
        auto message = json::parse(row.chat_json);
        if (!message || !message->is_object()) continue;
        if (const auto* parts = message->get_object().if_contains("parts"); parts && parts->is_array())
          collect_tool_files(parts->get_array(), known);
      }
    }
  }

  bj::array links;
  std::map<std::string, std::optional<bj::object>> resolved;
  for (const auto& [id, version] : references) {
    std::optional<bj::object> ref;
    if (auto found = known.find(id); found != known.end()) {
      ref = found->second;
    } else if (auto cached = resolved.find(id); cached != resolved.end()) {
      ref = cached->second;
    } else if (conversation.workspace_id) {
      auto file = env.resolve_agent_file(conversation.organisation_id, *conversation.workspace_id, id);
      if (file) {
        std::optional<std::string_view> space;
        if (file->workspace_id != *conversation.workspace_id) space = file->workspace_id;
        ref = file_ref(file->id, std::nullopt, file->name, display_path(file->folders, file->name), space);
      }
      resolved[id] = ref;
    }
    if (!ref) continue;
    bj::object link = *ref;
    link.erase("version");
    bj::object ordered{{"file_id", link.at("file_id")}};
    if (version) ordered["version"] = *version;
    for (const auto& member : link) {
      if (member.key() != "file_id") ordered[member.key()] = member.value();
    }
    links.push_back(std::move(ordered));
  }
  return links;
}

void run_turn_reply(TurnSetup& setup) {
  TurnEnvironment& env = setup.env;
  const store::ConversationRecord& conversation = setup.conversation;
  const std::string& organisation_id = conversation.organisation_id;
  const bool flow_step = setup.flow_step.has_value();
  const std::optional<std::vector<std::string>> allowed_tools = setup.agent ? setup.agent->tools : std::nullopt;

  if (setup.runtime_kind == 1) {
    setup.events.send(AgentError{"agent_unavailable", "this agent's runtime isn't available yet"});
    return;
  }
  auto built = env.build_transcript(conversation);
  if (!built) {
    setup.events.send(AgentError{"internal", built.error()});
    return;
  }
  bj::array transcript = std::move(built->transcript);

  std::optional<std::string> names_block;
  if (setup.release_gate) {
    names_block = build_current_names_block(
        transcript, [&](const std::string& user_id) { return env.user_display_name(organisation_id, user_id); });
  }
  setup.events.send(AgentMessageStart{setup.run_id, setup.model});

  Context context;
  context.start = transcript.size();
  bj::array blocks;
  if (setup.ask_outcome_block) add_text_block(blocks, *setup.ask_outcome_block);
  if (names_block) add_text_block(blocks, *names_block);
  if (setup.release_gate) {
    const bool service = setup.payload.api_key_id.has_value();
    add_text_block(blocks, fmt::format("<ruk_acting_for>\nparticipant: {}:{}\n</ruk_acting_for>",
                                       service ? "service_identity" : "user", setup.payload.user_id));
  }
  if (!blocks.empty()) transcript.push_back(bj::object{{"role", "user"}, {"content", std::move(blocks)}});
  context.end = transcript.size();

  const std::string locale = turn_locale(transcript, setup.payload);
  SpaceOffer offer;
  if (conversation.workspace_id) offer = env.space_offer(conversation, earlier_app_tools(transcript), allowed_tools, locale, flow_step);
  const bool run_code = conversation.workspace_id && offer.code_runs && allows(setup.agent, "run_code");
  const bool bash = conversation.workspace_id && offer.shell_sessions && allows(setup.agent, "bash");

  SpaceContext space;
  space.connected = offer.connected;
  space.app_tools = offer.app_tools;
  if (conversation.workspace_id && bash && !flow_step && !offer.apps.empty()) space.apps_block = apps_block(offer.apps);
  if (conversation.workspace_id && !flow_step) space.skills = offer.skills;
  if (setup.flow_step && setup.flow_step->output_schema) space.result_schema = setup.flow_step->output_schema;

  TurnTools tools = env.tool_executors(conversation);
  tools.asks = setup.asks;
  tools.conversation = std::make_shared<EnvironmentConversation>(env, organisation_id, conversation.id);
  if (tools.help && !flow_step) {
    tools.help->organisation_id = organisation_id;
    tools.help->space_id = conversation.workspace_id;
    if (!setup.payload.api_key_id) tools.help->user_id = setup.payload.user_id;
    tools.help->locale = locale;
    tools.help->flow_step = false;
  } else {
    tools.help.reset();
  }
  if (auto web = env.web_access(); web && !flow_step) {
    const bool eu_only = env.eu_only_required(organisation_id);
    const bool search_allowed = allows(setup.agent, "web_search") && web->search;
    const bool serves_eu = web->search && web->search->serves_eu_only_organisations();
    tools.web = build_web_context(web, search_allowed && (!eu_only || serves_eu), allows(setup.agent, "web_fetch"),
                                  search_allowed && eu_only && !serves_eu, locale, transcript);
  }

  bool teams = false;
  if (conversation.chat_origin) {
    teams = conversation.chat_origin->platform == store::Platform::kTeams;
  } else if (conversation.channel_id) {
    teams = env.channel_bound_to_teams(conversation);
  }

  bj::array reply_parts;
  bj::array reply_thinking;
  ModelLoopContext loop{setup.model,
                        setup.allowed_models,
                        setup.max_iterations,
                        env.model_client(),
                        transcript,
                        reply_parts,
                        reply_thinking,
                        setup.events,
                        setup.cancel,
                        setup.agent,
                        run_code,
                        bash,
                        setup.channel_block,
                        setup.release_gate,
                        teams,
                        conversation.workspace_id && !flow_step && env.collections_enabled(),
                        std::move(space),
                        tools,
                        [&env, organisation_id]() -> Result<EffectiveAiSettings, std::string> {
                          auto settings = env.effective_ai_settings(organisation_id);
                          if (!settings) return fail(settings.error().message);
                          return std::move(*settings);
                        },
                        {}};
  const Result<void, TurnError> outcome = run_model_loop(loop);
  complete_turn_reply(setup, outcome, transcript, context, reply_parts, reply_thinking, built->read_through);
}

}  // namespace ruk::agent
