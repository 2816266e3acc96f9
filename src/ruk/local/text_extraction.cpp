#include "ruk/local/text_extraction.hpp"

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/events/v1/spaces.pb.h"
#include "ruk/local/neighbours.hpp"

namespace ruk::local {

namespace {

constexpr std::uint64_t kOrdinaryLimit = 4'194'304;
constexpr std::uint64_t kOfficeLimit = 33'554'432;

constexpr std::string_view kOfficeTypes[] = {
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
};

}  // namespace

std::uint64_t extraction_read_limit(std::string_view content_type) {
  for (auto type : kOfficeTypes)
    if (content_type == type) return kOfficeLimit;
  return kOrdinaryLimit;
}

Result<std::optional<std::int32_t>, std::string> LocalTextExtraction::served_version(
    const jobs::SearchExtract& payload) {
  auto file = stores_.file_store->get_file(payload.organisation_id, payload.workspace_id, payload.file_id);
  if (!file) return fail(file.error().message());
  if (!*file || (*file)->served_version_id != payload.version_id) return std::optional<std::int32_t>();
  return std::optional<std::int32_t>((*file)->served_version.value_or(0));
}

Result<std::uint64_t, std::string> LocalTextExtraction::extract_version_text(jobs::JobContext&,
                                                                             const jobs::SearchExtract& payload) {
  const auto served = RUK_TRY(served_version(payload));
  if (!served) return 0;  // a newer version is served, or none yet
  auto version = stores_.file_store->get_file_version(payload.organisation_id, payload.file_id, *served);
  if (!version) return fail(version.error().message());
  if (!*version) return 0;

  auto read = blobs_->get_blob_range((*version)->object_key, std::nullopt);
  if (!read) return fail(read.error().text());
  auto content = blob::read_blob_prefix(*read->body, extraction_read_limit((*version)->content_type));
  if (!content) return fail(content.error());
  read->body.reset();

  auto text = extractor_->extract_text((*version)->content_type, *content);
  if (!text) return 0;
  if (auto stored = stores_.file_store->put_search_text(payload.organisation_id, payload.file_id, payload.version_id,
                                                        *text);
      !stored)
    return fail(stored.error().message());

  // A version that stopped being served while its text was extracted leaves no text behind.
  const auto still_served = RUK_TRY(served_version(payload));
  if (still_served) return count_code_points(*text);
  if (auto removed = stores_.file_store->delete_search_text(payload.organisation_id, payload.file_id,
                                                            payload.version_id);
      !removed)
    return fail(removed.error().message());
  return 0;
}

Result<void, std::string> LocalTextExtraction::record_text_extracted(const jobs::SearchExtract& payload,
                                                                     std::uint64_t chars) {
  events::v1::FileTextExtracted message;
  message.set_file_id(payload.file_id);
  message.set_version_id(payload.version_id);
  message.set_chars(chars);
  const store::OutboxEvent event = events::build_event_envelope(
      std::nullopt, payload.organisation_id, payload.workspace_id,
      events::Payload::of<events::PayloadKind::file_text_extracted>(std::move(message)));
  if (auto appended = stores_.outbox_store->append_outbox(std::span(&event, 1)); !appended)
    return fail(appended.error().message());
  return {};
}

}  // namespace ruk::local
