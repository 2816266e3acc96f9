#include "ruk/index/org_index.hpp"

#include <algorithm>

#include "ruk/base/private_files.hpp"
#include "ruk/index/analyzer.hpp"
#include "ruk/index/engine.hpp"
#include "ruk/index/language_detection.hpp"
#include "ruk/index/schema.hpp"

namespace ruk::index {

namespace {

using schema::Field;

// Tickets of writes, across every index of the process: they order the indexes by their last
// write, so the least recently written writers are closed first.
std::uint64_t next_write_ticket() {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

std::string term(Field field, std::string_view value) {
  std::string out(schema::prefix(field));
  out.append(value);
  return out;
}

void add_text(Xapian::Document& doc, Field field, const std::vector<Token>& tokens) {
  for (const auto& token : tokens) doc.add_posting(term(field, token.text), token.position + 1);
}

void add_stemmed(Xapian::Document& doc, Field field, const std::vector<Token>& folded, Stemmer& stemmer) {
  for (const auto& token : folded) doc.add_posting(term(field, stemmer.stem(token.text)), token.position + 1);
}

// The engine document, built before the writer lock is taken.
Xapian::Document build_document(const SearchDocument& source) {
  std::string sample = source.title;
  sample.push_back(' ');
  sample.append(source.body);
  const Lang lang = choose_language(sample, source.lang);

  Xapian::Document doc;
  schema::StoredFields stored;
  auto whole_value = [&](Field field, const std::string& value, bool keep) {
    doc.add_boolean_term(term(field, value));
    if (keep) stored.set(field, value);
  };
  whole_value(Field::kId, source.id, true);
  whole_value(Field::kKind, std::string(doc_kind_name(source.kind)), true);
  whole_value(Field::kWorkspaceId, source.workspace_id, true);
  whole_value(Field::kStatus, source.trashed ? "trashed" : "active", false);

  doc.add_value(schema::kCreatedAtSlot, schema::sortable(source.created_at));
  doc.add_value(schema::kUpdatedAtSlot, schema::sortable(source.updated_at));
  doc.add_value(schema::kRevisionSlot, schema::sortable(source.revision));
  stored.set(Field::kCreatedAt, source.created_at);
  stored.set(Field::kUpdatedAt, source.updated_at);
  stored.set(Field::kRevision, source.revision);

  const auto title = folded_tokens(source.title);
  const auto body = folded_tokens(source.body);
  add_text(doc, Field::kTitle, title);
  add_text(doc, Field::kPath, folded_tokens(source.path));
  add_text(doc, Field::kBody, body);
  stored.set(Field::kTitle, source.title);
  stored.set(Field::kPath, source.path);
  stored.set(Field::kBody, source.body);
  Stemmer stemmer(lang);
  add_stemmed(doc, schema::stemmed_title(lang), title, stemmer);
  add_stemmed(doc, schema::stemmed_body(lang), body, stemmer);

  if (source.entry_id) whole_value(Field::kEntryId, *source.entry_id, true);
  if (source.conversation_id) whole_value(Field::kConversationId, *source.conversation_id, true);
  if (source.channel_id) whole_value(Field::kChannelId, *source.channel_id, true);
  if (source.message_id) whole_value(Field::kMessageId, *source.message_id, true);
  if (source.author) whole_value(Field::kAuthor, *source.author, true);
  if (source.edited_at) {
    doc.add_value(schema::kEditedAtSlot, schema::sortable(*source.edited_at));
    stored.set(Field::kEditedAt, *source.edited_at);
  }
  for (const auto& reader : source.readers) doc.add_boolean_term(term(Field::kReaders, reader_term(reader)));
  doc.set_data(schema::encode_stored(stored));
  return doc;
}

Field scope_field(DeleteScope scope) {
  switch (scope) {
    case DeleteScope::kConversation: return Field::kConversationId;
    case DeleteScope::kChannel: return Field::kChannelId;
    case DeleteScope::kWorkspace: return Field::kWorkspaceId;
    case DeleteScope::kEntry: return Field::kEntryId;
  }
  return Field::kEntryId;
}

// Opens the writer when the slot is empty; the caller holds the writer lock.
Result<Xapian::WritableDatabase*, IndexError> open_writer(OrgIndexState& state) {
  if (state.writer) return &*state.writer;
  try {
    Xapian::WritableDatabase writer(state.directory.string(), Xapian::DB_OPEN);
    // Writes stay in memory until the commit, so a reader never sees part of a batch.
    if (state.mode == WriterMode::kLive) writer.begin_transaction(false);
    state.writer.emplace(std::move(writer));
  } catch (const Xapian::Error& e) {
    return fail(engine_error(e));
  }
  return &*state.writer;
}

// Makes everything written durable and visible; the caller holds the writer lock.
void commit_writer(Xapian::WritableDatabase& writer, WriterMode mode, bool keep_open) {
  const bool live = mode == WriterMode::kLive;
  if (live) writer.commit_transaction();
  writer.commit();
  if (live && keep_open) writer.begin_transaction(false);
}

template <class Write>
Result<void, IndexError> write(OrgIndexState& state, Write&& operation) {
  std::lock_guard lock(state.writer_mutex);
  auto* writer = RUK_TRY(open_writer(state));
  state.last_write.store(next_write_ticket(), std::memory_order_relaxed);
  try {
    operation(*writer);
  } catch (const Xapian::Error& e) {
    return fail(engine_error(e));
  }
  return {};
}

}  // namespace

IndexError engine_error(const Xapian::Error& error) { return IndexError::engine(error.get_msg()); }

Result<PooledReader, IndexError> OrgIndexState::borrow_reader() {
  PooledReader reader;
  std::uint64_t wanted = 0;
  {
    std::lock_guard lock(readers_mutex);
    wanted = epoch;
    if (!idle_readers.empty()) {
      reader = std::move(idle_readers.back());
      idle_readers.pop_back();
    }
  }
  try {
    if (!reader.database) {
      reader.database = std::make_unique<Xapian::Database>(directory.string());
    } else if (reader.epoch != wanted) {
      reader.database->reopen();
    }
  } catch (const Xapian::Error& e) {
    return fail(engine_error(e));
  }
  reader.epoch = wanted;
  return reader;
}

void OrgIndexState::return_reader(PooledReader reader) {
  std::lock_guard lock(readers_mutex);
  idle_readers.push_back(std::move(reader));
}

void OrgIndexState::advance_readers() {
  std::lock_guard lock(readers_mutex);
  ++epoch;
}

Result<void, IndexError> Searcher::reopen() {
  try {
    reader_.database->reopen();
  } catch (const Xapian::Error& e) {
    return fail(engine_error(e));
  }
  return {};
}

const std::filesystem::path& OrgIndex::directory() const { return state_->directory; }

Result<void, IndexError> OrgIndex::upsert_document(const SearchDocument& document) {
  Xapian::Document doc;
  try {
    doc = build_document(document);
  } catch (const Xapian::Error& e) {
    return fail(engine_error(e));
  }
  const std::string id_term = term(Field::kId, document.id);
  return write(*state_, [&](Xapian::WritableDatabase& writer) { writer.replace_document(id_term, doc); });
}

Result<void, IndexError> OrgIndex::delete_document(std::string_view id) {
  const std::string id_term = term(Field::kId, id);
  return write(*state_, [&](Xapian::WritableDatabase& writer) { writer.delete_document(id_term); });
}

Result<void, IndexError> OrgIndex::delete_scope(DeleteScope scope, std::string_view value) {
  const std::string scope_term = term(scope_field(scope), value);
  return write(*state_, [&](Xapian::WritableDatabase& writer) { writer.delete_document(scope_term); });
}

Result<void, IndexError> OrgIndex::commit_index() {
  std::lock_guard lock(state_->writer_mutex);
  if (!state_->writer) return {};
  try {
    commit_writer(*state_->writer, state_->mode, true);
  } catch (const Xapian::Error& e) {
    return fail(engine_error(e));
  }
  state_->advance_readers();
  return {};
}

Result<void, IndexError> OrgIndex::close_writer() {
  std::lock_guard lock(state_->writer_mutex);
  if (!state_->writer) return {};
  // The slot is empty from here on, whatever the commit does.
  std::optional<Xapian::WritableDatabase> writer = std::move(state_->writer);
  state_->writer.reset();
  Result<void, IndexError> outcome;
  try {
    commit_writer(*writer, state_->mode, false);
    writer->close();
  } catch (const Xapian::Error& e) {
    outcome = fail(engine_error(e));
  }
  writer.reset();  // releases the directory's writer lock
  state_->advance_readers();
  return outcome;
}

Result<std::vector<std::string>, IndexError> OrgIndex::conversation_ids_in_scope(DeleteScope scope,
                                                                                 std::string_view value) const {
  auto reader = RUK_TRY(state_->borrow_reader());
  Searcher searcher(state_, std::move(reader));
  std::vector<std::string> ids;
  const std::string scope_term = term(scope_field(scope), value);
  try {
    auto& db = searcher.database();
    for (auto it = db.postlist_begin(scope_term); it != db.postlist_end(scope_term); ++it) {
      const auto stored = schema::decode_stored(db.get_document(*it, Xapian::DOC_ASSUME_VALID).get_data());
      const auto kind = stored.text(Field::kKind);
      const auto id = stored.text(Field::kId);
      if (kind && *kind == doc_kind_name(DocKind::kConversation) && id) ids.push_back(*id);
    }
  } catch (const Xapian::Error& e) {
    return fail(engine_error(e));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

bool OrgIndex::writer_open() const {
  std::lock_guard lock(state_->writer_mutex);
  return state_->writer.has_value();
}

std::uint64_t OrgIndex::last_write() const { return state_->last_write.load(std::memory_order_relaxed); }

Result<Searcher, IndexError> OrgIndex::searcher() const {
  auto reader = RUK_TRY(state_->borrow_reader());
  return Searcher(state_, std::move(reader));
}

Result<std::shared_ptr<OrgIndex>, IndexError> open_generation(const std::filesystem::path& directory, WriterMode mode) {
  if (auto ec = create_private_directories(directory)) return fail(IndexError::file_system(ec.message()));
  auto state = std::make_shared<OrgIndexState>();
  state->directory = directory;
  state->mode = mode;
  PooledReader reader;
  try {
    try {
      reader.database = std::make_unique<Xapian::Database>(directory.string());
    } catch (const Xapian::DatabaseNotFoundError&) {
      Xapian::WritableDatabase created(directory.string(), Xapian::DB_CREATE | Xapian::DB_BACKEND_GLASS);
      created.set_metadata(std::string(schema::kSchemaKey), schema::descriptor());
      created.commit();
      created.close();
      reader.database = std::make_unique<Xapian::Database>(directory.string());
    }
    if (reader.database->get_metadata(std::string(schema::kSchemaKey)) != schema::descriptor())
      return fail(IndexError::engine("the index in " + directory.string() + " was built with another schema"));
  } catch (const Xapian::DatabaseCorruptError& e) {
    return fail(engine_error(e));
  } catch (const Xapian::DatabaseVersionError& e) {
    return fail(engine_error(e));
  } catch (const Xapian::DatabaseOpeningError& e) {
    return fail(IndexError::directory(e.get_msg()));
  } catch (const Xapian::Error& e) {
    return fail(engine_error(e));
  }
  state->idle_readers.push_back(std::move(reader));
  return std::make_shared<OrgIndex>(std::move(state));
}

}  // namespace ruk::index
