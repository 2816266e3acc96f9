#include "ruk/core/conversations/model_transcript.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <unordered_map>
#include <unordered_set>

#include "ruk/base/json.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/conversations/author_defaults.hpp"
#include "ruk/core/conversations/chat_codec.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/store/conversation_store.hpp"

namespace ruk::conversations {
namespace {

namespace bj = boost::json;

constexpr std::string_view kQuoteClose = "</ruk_quote>";
constexpr std::size_t kNameCharacters = 80;

// The first provider message of a row when it is a person's: {"role": "user", "content": [...]}.
bj::object* user_message(bj::array& messages) {
  if (messages.empty()) return nullptr;
  auto* first = messages.front().if_object();
  if (!first) return nullptr;
  const auto* role = first->if_contains("role");
  if (!role || !role->is_string() || role->get_string() != "user") return nullptr;
  return first;
}

// Removes the closing tag until none is left, so that removing one can't form another.
std::string without_quote_close(std::string text) {
  for (auto at = text.find(kQuoteClose); at != std::string::npos; at = text.find(kQuoteClose)) {
    text.erase(at, kQuoteClose.size());
  }
  return text;
}

std::string quoted_text(const ChatMessage& quoted) {
  std::string text = without_quote_close(join_text_blocks(quoted.parts));
  if (count_code_points(text) <= kQuotedTextCharacters) return text;
  return first_code_points(text, kQuotedTextCharacters) + "\u2026 [cut at 4000 characters]";
}

std::string quote_block(const std::optional<ChatMessage>& quoted, const std::string& quoted_id,
                        const std::unordered_map<std::string, std::string>& names) {
  if (!quoted || quoted->role == ChatRole::kSystem || quoted->is_deleted()) {
    return "<ruk_quote>\nIn reply to a message that was deleted.\n</ruk_quote>";
  }
  std::string label = "someone";
  if (quoted->author) {
    const std::string key = actor_ref_key(*quoted->author);
    label = key;
    if (quoted->author->type == ActorKind::kUser) {
      if (auto name = names.find(quoted_id); name != names.end()) label = prompt_safe_name(name->second) + " (" + key + ")";
    }
  }
  std::string time = format_rfc3339(quoted->created_at, FractionDigits::kNone);
  time = time.substr(0, 16) + "Z";  // year to minutes: "%Y-%m-%dT%H:%MZ"
  return "<ruk_quote>\nIn reply to " + label + " (" + time + "), message " + quoted_id + ":\n" + quoted_text(*quoted) +
         "\n</ruk_quote>";
}

bj::value text_block(std::string text) {
  bj::object block;
  block["type"] = "text";
  block["text"] = std::move(text);
  return block;
}

}  // namespace

ConversationResult<ModelTranscript> build_model_transcript(const ConversationServices& services,
                                                           const store::ConversationRecord& conversation,
                                                           bool include_message_ids) {
  auto rows = RUK_TRY(from_store(
      services.stores.conversation_store->list_messages(conversation.organisation_id, conversation.id)));

  std::vector<std::optional<ChatMessage>> read(rows.size());
  std::unordered_map<std::string, std::size_t> message_at;  // id -> index of its read message
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto message = parse_chat_message(rows[i].chat_json);
    if (!message) continue;
    fill_actor_from_principal(conversation, *message);
    read[i] = std::move(*message);
    message_at[read[i]->id] = i;  // the later of two equal ids wins
  }

  std::unordered_set<std::string> quoted_ids;
  for (const auto& message : read) {
    if (message && message->quote && message_at.contains(message->quote->message_id)) {
      quoted_ids.insert(message->quote->message_id);
    }
  }
  std::unordered_map<std::string, std::string> names;
  for (const auto& row : rows) {
    if (!quoted_ids.contains(row.id) || names.contains(row.id)) continue;
    auto parsed = json::parse(row.api_json);
    if (!parsed || !parsed->is_array()) continue;
    bj::object* first = user_message(parsed->as_array());
    if (!first) continue;
    const auto* content = first->if_contains("content");
    if (!content || !content->is_array() || content->as_array().size() < 3) continue;
    const auto* block = content->as_array()[1].if_object();
    const auto* text = block ? block->if_contains("text") : nullptr;
    if (!text || !text->is_string()) continue;
    auto authors = read_author_block(std::string_view(text->get_string()));
    if (!authors.empty()) names[row.id] = authors.front().second;
  }

  // Each agent reply follows the last message its turn read; the rest keep their stored order.
  std::unordered_map<std::string, std::size_t> row_at;
  for (std::size_t i = 0; i < rows.size(); ++i) row_at[rows[i].id] = i;
  std::vector<std::size_t> roots;
  std::vector<std::vector<std::size_t>> followers(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (read[i] && read[i]->read_through) {
      if (auto k = row_at.find(*read[i]->read_through); k != row_at.end() && k->second < i) {
        followers[k->second].push_back(i);
        continue;
      }
    }
    roots.push_back(i);
  }
  std::vector<std::size_t> order;
  order.reserve(rows.size());
  std::vector<std::size_t> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    const std::size_t row = stack.back();
    stack.pop_back();
    order.push_back(row);
    stack.insert(stack.end(), followers[row].rbegin(), followers[row].rend());
  }

  ModelTranscript transcript;
  for (const std::size_t i : order) {
    auto parsed = json::parse(rows[i].api_json);
    if (!parsed || !parsed->is_array()) {
      return fail(ConversationError::internal("the provider messages of message " + rows[i].id + " don't read"));
    }
    bj::array& messages = parsed->as_array();
    const std::optional<ChatMessage>& message = read[i];
    bj::object* first = nullptr;
    if (message && message->role == ChatRole::kUser && !message->is_deleted()) first = user_message(messages);
    bj::array* content = nullptr;
    if (first) {
      if (auto* c = first->if_contains("content")) content = c->if_array();
    }
    if (content) {
      std::vector<bj::value> blocks;
      if (include_message_ids) blocks.push_back(text_block("<ruk_message>\nid: " + rows[i].id + "\n</ruk_message>"));
      if (message->quote) {
        std::optional<ChatMessage> quoted;
        if (auto q = message_at.find(message->quote->message_id); q != message_at.end()) quoted = read[q->second];
        blocks.push_back(text_block(quote_block(quoted, message->quote->message_id, names)));
      }
      const std::size_t at = content->empty() ? 0 : content->size() - 1;
      content->insert(content->begin() + static_cast<std::ptrdiff_t>(at), blocks.begin(), blocks.end());
    }
    for (auto& m : messages) transcript.messages.push_back(std::move(m));
  }
  if (!order.empty()) transcript.last_message_id = rows[order.back()].id;
  return transcript;
}

std::string prompt_safe_name(std::string_view text) {
  const std::string head = first_code_points(text, kNameCharacters);
  std::string out;
  out.reserve(head.size());
  for (std::size_t i = 0; i < head.size(); ++i) {
    const auto c = static_cast<unsigned char>(head[i]);
    if (c == '<') {
      out += "\u2039";
    } else if (c == '>') {
      out += "\u203A";
    } else if (c < 0x20 || c == 0x7F) {
      out.push_back(' ');
    } else if (c == 0xC2 && i + 1 < head.size() && static_cast<unsigned char>(head[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(head[i + 1]) <= 0x9F) {
      out.push_back(' ');  // U+0080..U+009F
      ++i;
    } else {
      out.push_back(head[i]);
    }
  }
  return std::string(trim_unicode_whitespace(out));
}

std::vector<std::pair<std::string, std::string>> read_author_block(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> authors;
  constexpr std::string_view kOpen = "<ruk_author>";
  constexpr std::string_view kParticipant = "participant: user:";
  if (!text.starts_with(kOpen)) return authors;
  std::optional<std::string> current;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (line == "</ruk_author>") break;
    if (line.size() > kParticipant.size() - 1 && line.starts_with(kParticipant)) {
      current = std::string(line.substr(kParticipant.size()));
    } else if (line.size() >= 6 && line.starts_with("name: ") && current) {
      authors.emplace_back(*current, std::string(line.substr(6)));
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return authors;
}

}  // namespace ruk::conversations
