#include "ruk/core/jobs/builtin_payloads.hpp"

#include <array>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "ruk/core/jobs/payload_reader.hpp"

namespace ruk::jobs {
namespace {

constexpr std::array<std::string_view, 4> kSearchExtractFields = {"organisation_id", "workspace_id", "file_id",
                                                                  "version_id"};
constexpr PayloadShape kSearchExtractShape{"SearchExtract", kSearchExtractFields, 4};

constexpr std::array<std::string_view, 4> kQueueAdvanceFields = {"organisation_id", "conversation_id", "run_id",
                                                                 "failure"};
constexpr PayloadShape kQueueAdvanceShape{"QueueAdvancePayload", kQueueAdvanceFields, 3};

constexpr std::array<std::string_view, 3> kPurgeFields = {"organisation_id", "workspace_id", "entry_id"};
constexpr PayloadShape kPurgeShape{"PurgePayload", kPurgeFields, 2};

constexpr std::array<std::string_view, 2> kExportFields = {"organisation_id", "export_id"};
constexpr PayloadShape kExportShape{"ExportPayload", kExportFields, 2};

constexpr std::array<std::string_view, 3> kPauseReasons = {"failed", "cancelled", "stopped"};

boost::json::value optional_text_json(const std::optional<std::string>& text) {
  if (text) return boost::json::value(*text);
  return nullptr;
}

}  // namespace

std::string_view queue_pause_reason_name(QueuePauseReason reason) {
  return kPauseReasons[static_cast<std::size_t>(reason)];
}

Result<SearchExtract, std::string> decode_search_extract(const boost::json::value& payload) {
  const PayloadFields f = RUK_TRY(PayloadFields::open(payload, kSearchExtractShape));
  return SearchExtract{RUK_TRY(f.text(0)), RUK_TRY(f.text(1)), RUK_TRY(f.text(2)), RUK_TRY(f.text(3))};
}

Result<QueueAdvancePayload, std::string> decode_queue_advance(const boost::json::value& payload) {
  const PayloadFields f = RUK_TRY(PayloadFields::open(payload, kQueueAdvanceShape));
  QueueAdvancePayload out{RUK_TRY(f.text(0)), RUK_TRY(f.text(1)), RUK_TRY(f.text(2)), std::nullopt};
  if (const boost::json::value* failure = f.get(3); failure != nullptr && !failure->is_null()) {
    out.failure = static_cast<QueuePauseReason>(RUK_TRY(f.variant(3, kPauseReasons)));
  }
  return out;
}

Result<PurgePayload, std::string> decode_purge(const boost::json::value& payload) {
  const PayloadFields f = RUK_TRY(PayloadFields::open(payload, kPurgeShape));
  return PurgePayload{RUK_TRY(f.text(0)), RUK_TRY(f.text(1)), RUK_TRY(f.optional_text(2))};
}

Result<ExportPayload, std::string> decode_export(const boost::json::value& payload) {
  const PayloadFields f = RUK_TRY(PayloadFields::open(payload, kExportShape));
  return ExportPayload{RUK_TRY(f.text(0)), RUK_TRY(f.text(1))};
}

boost::json::value to_json(const SearchExtract& p) {
  return boost::json::object{{"organisation_id", p.organisation_id},
                             {"workspace_id", p.workspace_id},
                             {"file_id", p.file_id},
                             {"version_id", p.version_id}};
}

boost::json::value to_json(const QueueAdvancePayload& p) {
  boost::json::object out{
      {"organisation_id", p.organisation_id}, {"conversation_id", p.conversation_id}, {"run_id", p.run_id}};
  out["failure"] = p.failure ? boost::json::value(queue_pause_reason_name(*p.failure)) : boost::json::value(nullptr);
  return out;
}

boost::json::value to_json(const PurgePayload& p) {
  return boost::json::object{{"organisation_id", p.organisation_id},
                             {"workspace_id", p.workspace_id},
                             {"entry_id", optional_text_json(p.entry_id)}};
}

boost::json::value to_json(const ExportPayload& p) {
  return boost::json::object{{"organisation_id", p.organisation_id}, {"export_id", p.export_id}};
}

}  // namespace ruk::jobs
