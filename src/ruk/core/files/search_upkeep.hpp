// Keeping an organisation's full-text index in step with the events: which files need their text
// extracted first, which index target an event concerns (a file, a folder, a conversation, a
// message, a channel, a person, the space), and rewriting that target's documents; the documents
// of conversations and messages and who may read them; the checkpoint that asks for a rebuild.
// The index itself, its registry and the conversations' views are the seams below.
// Runs in the relay's call, one event at a time; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/events/envelope.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/store/records/conversation_record.hpp"

namespace ruk::files {

// One document of the index, as conversations and messages fill it.
struct IndexDocument {
  enum class Kind : std::uint8_t { kFile = 0, kContent = 1, kFolder = 2, kConversation = 3, kMessage = 4 };
  std::string id;
  Kind kind = Kind::kConversation;
  std::optional<std::string> space_id;
  std::vector<std::string> readers;  // "ws:", "ch:", "u:" or "si:" followed by an id
  std::string title;
  std::string body;
  std::string conversation_id;
  std::optional<std::string> channel_id;
  std::optional<std::string> message_id;
  std::optional<std::string> author;
  std::int64_t created_at = 0;  // whole Unix seconds
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> edited_at;
  std::uint64_t text_hash = 0;
  std::string language;
  friend bool operator==(const IndexDocument&, const IndexDocument&) = default;
};

// One organisation's open index.
class OrganisationIndex {
 public:
  virtual ~OrganisationIndex() = default;
  virtual Result<void, std::string> index_file(const std::string& space_id, const std::string& file_id) = 0;
  // Builds and adds the folder's document (nothing for a folder that is gone).
  virtual Result<void, std::string> index_folder(const std::string& space_id, const std::string& folder_id) = 0;
  // Rebuilds everything under the folder; "root" is the whole space.
  virtual Result<void, std::string> reindex_folder_subtree(const std::string& space_id, const std::string& folder_id) = 0;
  virtual Result<void, std::string> index_conversation(const std::string& conversation_id) = 0;
  virtual Result<void, std::string> add_document(const IndexDocument& document) = 0;
  virtual Result<void, std::string> delete_document(const std::string& id) = 0;
  virtual Result<void, std::string> delete_documents_by_channel(const std::string& channel_id) = 0;
  // Through the index's current reader.
  virtual Result<std::vector<std::string>, std::string> find_documents_by_channel(const std::string& channel_id) = 0;
};

// An organisation's index as the registry holds it: open or closed, and when it was last used.
class IndexEntry {
 public:
  virtual ~IndexEntry() = default;
  [[nodiscard]] virtual bool is_open() const = 0;
  [[nodiscard]] virtual std::uint64_t use_stamp() const = 0;
  virtual Result<void, std::string> close() = 0;
};

class IndexRegistry {
 public:
  virtual ~IndexRegistry() = default;
  // The directory every organisation's index lives under; its "checkpoint" file asks for rebuilds.
  [[nodiscard]] virtual std::filesystem::path root() const = 0;
  virtual Result<std::shared_ptr<OrganisationIndex>, std::string> open_organisation_index(
      const std::string& organisation_id) = 0;
  // Every registered index, copied under the registry's lock.
  [[nodiscard]] virtual std::vector<std::shared_ptr<IndexEntry>> entries() = 0;
  virtual Result<std::vector<std::string>, std::string> list_folder_file_ids(const std::string& organisation_id,
                                                                             const std::string& space_id,
                                                                             const std::string& folder_id) = 0;
};

// Who takes part in a conversation, as its readers are worked out.
struct ConversationParticipantView {
  std::string user_id;
  bool left = false;
  bool removed = false;
};

struct ConversationAccessView {
  std::string visibility;  // "private", "workspace" or "channel"
  std::optional<std::string> workspace_id;
  std::optional<std::string> channel_id;
  bool channel_restricts_reading = false;
  std::vector<ConversationParticipantView> participants;
  std::optional<std::string> acting_service_identity;  // the service identity acting for it
};

// A message as the index reads it.
struct IndexedMessage {
  std::string id;
  std::string role;  // "user", "assistant" or "system"
  std::string text;
  std::vector<std::string> attachment_names;
  std::optional<std::string> author;
  Instant created_at;
  std::optional<Instant> edited_at;
  bool deleted = false;
};

// What the conversations area tells the index of a conversation.
class ConversationIndexSource {
 public:
  virtual ~ConversationIndexSource() = default;
  virtual Result<std::optional<ConversationAccessView>, std::string> load_access(
      const store::ConversationRecord& conversation) = 0;
  virtual Result<std::optional<IndexedMessage>, std::string> last_message(const store::ConversationRecord& conversation) = 0;
  // The conversation's rendered one-line text.
  virtual Result<std::string, std::string> render_title(const store::ConversationRecord& conversation,
                                                        const ConversationAccessView& access) = 0;
};

// Extracts and stores the text of one version of a file.
class FileTextExtractor {
 public:
  virtual ~FileTextExtractor() = default;
  virtual Result<void, std::string> extract_file_text(const std::string& organisation_id, const std::string& space_id,
                                                      const std::string& file_id, const std::string& version_id) = 0;
};

struct FileTarget {
  std::string organisation_id, space_id, file_id;
};
struct FolderTarget {
  std::string organisation_id, space_id, folder_id;
  bool subtree = false;
};
struct FolderRemoval {
  std::string organisation_id, folder_id;
};
struct ConversationTarget {
  std::string organisation_id, conversation_id;
};
struct MessageTarget {
  std::string organisation_id, conversation_id, message_id;
};
struct ChannelTarget {
  std::string organisation_id, channel_id;
  bool deleted = false;
};
struct PersonTarget {
  std::string organisation_id, user_id;
};
struct SpaceTarget {
  std::string organisation_id, space_id;
};
using IndexTarget = std::variant<FileTarget, FolderTarget, FolderRemoval, ConversationTarget, MessageTarget,
                                 ChannelTarget, PersonTarget, SpaceTarget>;

// The target of an event, or none.
[[nodiscard]] std::optional<IndexTarget> index_target_of(const events::EventEnvelope& envelope);

struct SearchUpkeep {
  std::shared_ptr<const FileService> files;
  std::shared_ptr<IndexRegistry> registry;
  std::shared_ptr<ConversationIndexSource> conversations;  // none: messages are not indexed here
  std::shared_ptr<FileTextExtractor> extractor;            // none: no text is extracted
};

// Decodes the event, refreshes the text of the files it touches, rewrites its target's documents
// and closes idle indexes.
[[nodiscard]] Result<void, std::string> update_search_index(const SearchUpkeep& upkeep, std::string_view encoded_event);

// Extracts the text of the file's served version when it is text or a document and none is stored.
[[nodiscard]] Result<void, std::string> refresh_file_text(const SearchUpkeep& upkeep, const std::string& organisation_id,
                                                          const std::string& space_id, const std::string& file_id);

[[nodiscard]] std::vector<std::string> conversation_readers(const ConversationAccessView& access);
[[nodiscard]] IndexDocument conversation_document(const store::ConversationRecord& conversation,
                                                  const std::optional<std::string>& space_id,
                                                  std::vector<std::string> readers,
                                                  const std::optional<std::string>& channel_id, std::string rendered,
                                                  std::string language);
[[nodiscard]] std::optional<IndexDocument> message_document(const store::ConversationRecord& conversation,
                                                            const IndexedMessage& message,
                                                            std::vector<std::string> readers,
                                                            const std::optional<std::string>& channel_id,
                                                            std::string language);

// Closes the indexes used longest ago until at most 16 stay open.
[[nodiscard]] Result<void, std::string> evict_idle_indexes(IndexRegistry& registry);

}  // namespace ruk::files
