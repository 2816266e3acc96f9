#include "ruk/core/files/search_upkeep.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <algorithm>

#include "ruk/base/tokens.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/events/payload_kind.hpp"
#include "ruk/core/files/content.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::files {

namespace {

constexpr std::size_t kOpenIndexes = 16;

// A text field of the payload, by name; empty when the message has none.
std::string payload_text(const events::Payload& payload, std::string_view name) {
  const auto& message = payload.message();
  const auto* field = message.GetDescriptor()->FindFieldByName(std::string(name));
  if (field == nullptr || field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_STRING ||
      field->is_repeated())
    return {};
  return message.GetReflection()->GetString(message, field);
}

bool one_of(std::string_view type, std::initializer_list<std::string_view> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

std::int64_t seconds_of(Instant t) { return t.unix_seconds(); }

// Files whose text is extracted before the target is rewritten.
Result<std::vector<std::string>, std::string> files_to_refresh(const SearchUpkeep& upkeep,
                                                               const events::EventEnvelope& envelope) {
  const auto& payload = *envelope.payload;
  const auto type = events::event_type_name(payload.kind());
  if (type == "folder.restored") {
    return upkeep.registry->list_folder_file_ids(envelope.organisation_id, envelope.workspace_id,
                                                 payload_text(payload, "folder_id"));
  }
  if (type == "file.version_created" || type == "file.restored" ||
      (type == "file.version_scanned" && payload_text(payload, "scan_status") == "clean"))
    return std::vector<std::string>{payload_text(payload, "file_id")};
  return std::vector<std::string>{};
}

Result<std::string, std::string> organisation_language(const SearchUpkeep& upkeep, const std::string& organisation_id) {
  auto organisation = upkeep.files->stores.organisation_store->get_organisation(organisation_id);
  if (!organisation) return fail(organisation.error().message());
  if (*organisation && (*organisation)->default_locale)
    return std::string(store::to_text(*(*organisation)->default_locale));
  return std::string("en");
}

Result<void, std::string> apply_message_target(const SearchUpkeep& upkeep, OrganisationIndex& index,
                                               const MessageTarget& target) {
  if (!upkeep.conversations) return {};
  auto conversation = upkeep.files->stores.conversation_store->get_conversation(target.organisation_id,
                                                                                target.conversation_id);
  if (!conversation) return fail(conversation.error().message());
  if (!*conversation || !(*conversation)->workspace_id) return {};
  const auto& record = **conversation;
  auto last = RUK_TRY(upkeep.conversations->last_message(record));
  if (!last || last->id != target.message_id) return {};
  auto access = RUK_TRY(upkeep.conversations->load_access(record));
  if (!access) return {};
  const auto readers = conversation_readers(*access);
  const std::string language = RUK_TRY(organisation_language(upkeep, target.organisation_id));
  std::string rendered = RUK_TRY(upkeep.conversations->render_title(record, *access));
  RUK_CHECK(index.add_document(
      conversation_document(record, record.workspace_id, readers, record.channel_id, std::move(rendered), language)));
  if (auto message = message_document(record, *last, readers, record.channel_id, language))
    RUK_CHECK(index.add_document(*message));
  return {};
}

Result<void, std::string> apply_target(const SearchUpkeep& upkeep, OrganisationIndex& index, const IndexTarget& target) {
  return std::visit(
      [&](const auto& t) -> Result<void, std::string> {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, FileTarget>) {
          return index.index_file(t.space_id, t.file_id);
        } else if constexpr (std::is_same_v<T, FolderTarget>) {
          RUK_CHECK(index.delete_document("folder:" + t.folder_id));
          RUK_CHECK(index.index_folder(t.space_id, t.folder_id));
          if (t.subtree) RUK_CHECK(index.reindex_folder_subtree(t.space_id, t.folder_id));
          return {};
        } else if constexpr (std::is_same_v<T, FolderRemoval>) {
          return index.delete_document("folder:" + t.folder_id);
        } else if constexpr (std::is_same_v<T, ConversationTarget>) {
          return index.index_conversation(t.conversation_id);
        } else if constexpr (std::is_same_v<T, MessageTarget>) {
          return apply_message_target(upkeep, index, t);
        } else if constexpr (std::is_same_v<T, ChannelTarget>) {
          if (t.deleted) return index.delete_documents_by_channel(t.channel_id);
          constexpr std::string_view kConversationPrefix = "conversation:";
          for (const auto& id : RUK_TRY(index.find_documents_by_channel(t.channel_id)))
            if (id.starts_with(kConversationPrefix)) RUK_CHECK(index.index_conversation(id.substr(kConversationPrefix.size())));
          return {};
        } else if constexpr (std::is_same_v<T, PersonTarget>) {
          auto participations = upkeep.files->stores.people_store->list_user_participations(t.organisation_id, t.user_id);
          if (!participations) return fail(participations.error().message());
          for (const auto& p : *participations) RUK_CHECK(index.index_conversation(p.conversation_id));
          return {};
        } else {
          return index.reindex_folder_subtree(t.space_id, "root");
        }
      },
      target);
}

}  // namespace

std::optional<IndexTarget> index_target_of(const events::EventEnvelope& envelope) {
  if (!envelope.payload) return std::nullopt;
  const auto& payload = *envelope.payload;
  const auto type = events::event_type_name(payload.kind());
  const auto& org = envelope.organisation_id;
  const auto& space = envelope.workspace_id;
  if (org.empty()) return std::nullopt;
  std::optional<IndexTarget> target;
  if (one_of(type, {"file.created", "file.version_created", "file.renamed", "file.moved", "file.trashed",
                    "file.restored", "file.purged", "file.version_scanned", "file.version_quarantined",
                    "file.text_extracted"})) {
    target = FileTarget{org, space, payload_text(payload, "file_id")};
  } else if (type == "folder.created") {
    target = FolderTarget{org, space, payload_text(payload, "folder_id"), false};
  } else if (one_of(type, {"folder.renamed", "folder.moved", "folder.trashed", "folder.restored"})) {
    target = FolderTarget{org, space, payload_text(payload, "folder_id"), true};
  } else if (type == "folder.purged") {
    return FolderRemoval{org, payload_text(payload, "folder_id")};
  } else if (one_of(type, {"conversation.created", "conversation.updated", "conversation.deleted",
                           "conversation.branched", "conversation.participant_added",
                           "conversation.participant_left", "conversation.participant_removed",
                           "conversation.participant_revoked", "conversation.visibility_changed",
                           "conversation.message_edited", "conversation.message_deleted",
                           "conversation.pseudonymised"})) {
    return ConversationTarget{org, payload_text(payload, "conversation_id")};
  } else if (type == "conversation.message_posted") {
    return MessageTarget{org, payload_text(payload, "conversation_id"), payload_text(payload, "message_id")};
  } else if (one_of(type, {"channel.updated", "channel.archived"})) {
    return ChannelTarget{org, payload_text(payload, "channel_id"), false};
  } else if (type == "channel.deleted") {
    return ChannelTarget{org, payload_text(payload, "channel_id"), true};
  } else if (type == "user.updated") {
    return PersonTarget{org, payload_text(payload, "user_id")};
  } else if (type == "workspace.updated") {
    target = SpaceTarget{org, space};
  }
  if (target && space.empty()) return std::nullopt;  // file, folder and space targets need their space
  return target;
}

Result<void, std::string> refresh_file_text(const SearchUpkeep& upkeep, const std::string& organisation_id,
                                            const std::string& space_id, const std::string& file_id) {
  if (!upkeep.extractor) return {};
  auto& files = upkeep.files->files();
  auto file = files.get_file(organisation_id, space_id, file_id);
  if (!file) return fail(file.error().message());
  if (!*file || !(*file)->served_version || (*file)->status == store::FileStatus::kTrashed) return {};
  auto version = files.get_file_version(organisation_id, file_id, *(*file)->served_version);
  if (!version) return fail(version.error().message());
  if (!*version || !(is_text_mime_type((*version)->content_type) || is_document_mime_type((*version)->content_type)))
    return {};
  auto stored = files.get_search_text(organisation_id, file_id, (*version)->id);
  if (!stored) return fail(stored.error().message());
  if (*stored) return {};
  return upkeep.extractor->extract_file_text(organisation_id, space_id, file_id, (*version)->id);
}

Result<void, std::string> update_search_index(const SearchUpkeep& upkeep, std::string_view encoded_event) {
  auto envelope = events::decode_event_envelope(encoded_event);
  if (!envelope) return fail("the event does not decode: " + envelope.error().text());
  if (!envelope->payload) return {};
  for (const auto& file_id : RUK_TRY(files_to_refresh(upkeep, *envelope)))
    RUK_CHECK(refresh_file_text(upkeep, envelope->organisation_id, envelope->workspace_id, file_id));
  const auto target = index_target_of(*envelope);
  if (!target) return {};
  const std::string organisation_id = std::visit([](const auto& t) { return t.organisation_id; }, *target);
  auto index = RUK_TRY(upkeep.registry->open_organisation_index(organisation_id));
  RUK_CHECK(apply_target(upkeep, *index, *target));
  return evict_idle_indexes(*upkeep.registry);
}

std::vector<std::string> conversation_readers(const ConversationAccessView& access) {
  std::vector<std::string> readers;
  auto participants = [&] {
    for (const auto& p : access.participants)
      if (!p.left && !p.removed) readers.push_back("u:" + p.user_id);
  };
  auto space = [&] {
    if (access.workspace_id) readers.push_back("ws:" + *access.workspace_id);
  };
  if (access.visibility == "private") {
    participants();
  } else if (access.visibility == "workspace") {
    space();
  } else if (access.visibility == "channel") {
    if (!access.channel_id) {
      participants();
    } else if (access.channel_restricts_reading) {
      readers.push_back("ch:" + *access.channel_id);
    } else {
      space();
    }
  }
  if (access.acting_service_identity) readers.push_back("si:" + *access.acting_service_identity);
  return readers;
}

IndexDocument conversation_document(const store::ConversationRecord& conversation,
                                    const std::optional<std::string>& space_id, std::vector<std::string> readers,
                                    const std::optional<std::string>& channel_id, std::string rendered,
                                    std::string language) {
  IndexDocument doc;
  doc.id = "conversation:" + conversation.id;
  doc.kind = IndexDocument::Kind::kConversation;
  doc.space_id = space_id;
  doc.readers = std::move(readers);
  doc.title = std::move(rendered);
  doc.conversation_id = conversation.id;
  doc.channel_id = channel_id;
  doc.created_at = seconds_of(conversation.created_at);
  doc.updated_at = seconds_of(conversation.last_message_at.value_or(conversation.updated_at));
  doc.language = std::move(language);
  return doc;
}

std::optional<IndexDocument> message_document(const store::ConversationRecord& conversation,
                                              const IndexedMessage& message, std::vector<std::string> readers,
                                              const std::optional<std::string>& channel_id, std::string language) {
  if (message.role == "system" || message.deleted) return std::nullopt;
  std::string body = message.text + " ";
  for (std::size_t i = 0; i < message.attachment_names.size(); ++i) {
    if (i > 0) body += ' ';
    body += message.attachment_names[i];
  }
  body = std::string(trim_unicode_whitespace(body));
  if (body.empty()) return std::nullopt;
  IndexDocument doc;
  doc.id = "message:" + conversation.id + ":" + message.id;
  doc.kind = IndexDocument::Kind::kMessage;
  doc.space_id = conversation.workspace_id;
  doc.readers = std::move(readers);
  doc.conversation_id = conversation.id;
  doc.channel_id = channel_id;
  doc.message_id = message.id;
  doc.author = message.author;
  doc.created_at = seconds_of(message.created_at);
  doc.updated_at = seconds_of(message.edited_at.value_or(message.created_at));
  if (message.edited_at) doc.edited_at = seconds_of(*message.edited_at);
  const auto digest = sha256(body);
  for (std::size_t i = 0; i < 8; ++i) doc.text_hash = (doc.text_hash << 8) | digest[i];
  doc.body = std::move(body);
  doc.language = std::move(language);
  return doc;
}

Result<void, std::string> evict_idle_indexes(IndexRegistry& registry) {
  std::vector<std::shared_ptr<IndexEntry>> open;
  for (auto& entry : registry.entries())
    if (entry->is_open()) open.push_back(std::move(entry));
  if (open.size() <= kOpenIndexes) return {};
  std::stable_sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a->use_stamp() < b->use_stamp(); });
  for (std::size_t i = 0; i + kOpenIndexes < open.size(); ++i) RUK_CHECK(open[i]->close());
  return {};
}

}  // namespace ruk::files
