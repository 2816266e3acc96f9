// What a flow's ask step puts on its ask: the run and step it belongs to, who may answer, what
// the step shows, the draft to review and, once answered, the value as approved; a list of items
// decided one by one; options that add a record to a board. Item values, details, files, drafts
// and schemas are JSON values kept as compact JSON text: data, never instructions. Values kept
// inside the stored ask.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

// An option as the person chooses it, and the board its choice adds the ask's task to.
struct AskOptionEffect {
  std::string label;
  std::optional<std::string> adds_to;  // the board file, by title or file id
  std::optional<std::string> column;   // the board's first column when none
  friend bool operator==(const AskOptionEffect&, const AskOptionEffect&) = default;
};
RUK_DESCRIBE_RECORD(AskOptionEffect, label, adds_to, column);
constexpr auto json_field_forms(const AskOptionEffect*) {
  using T = AskOptionEffect;
  return std::tuple{json::field(&T::adds_to, json::Presence::kOmitDefault),
                    json::field(&T::column, json::Presence::kOmitDefault)};
}

enum class ItemVerdict { kApproved, kEdited, kRejected };
RUK_STORE_ENUM_WORDS(ItemVerdict, std::string_view("approved"), std::string_view("edited"),
                     std::string_view("rejected"));

// The decision on the item at the same position of the list.
struct ItemDecision {
  ItemVerdict verdict = ItemVerdict::kApproved;
  std::optional<std::string> value;   // JSON text: an edited item as approved
  std::optional<std::string> option;  // the option's label; none for a rejected item
  friend bool operator==(const ItemDecision&, const ItemDecision&) = default;
};
RUK_DESCRIBE_RECORD(ItemDecision, verdict, value, option);

// Also read in the form that names the variant as the one key of an object with a null value.
void read_item_verdict(json::FieldReader& reader, std::string_view key, ItemVerdict& out);

constexpr auto json_field_forms(const ItemDecision*) {
  using T = ItemDecision;
  using json::Presence;
  return std::tuple{json::custom_field(&T::verdict, read_item_verdict, nullptr),
                    json::field(&T::value, Presence::kDefault, json::Shape::kJsonText),
                    json::field(&T::option, Presence::kOmitDefault)};
}

struct AskItemList {
  std::vector<std::string> values;  // JSON texts: the items as the flow proposed them
  std::optional<std::string> label;  // the item field shown as each item's heading
  std::vector<std::string> edit;     // the fields the person may change
  std::optional<std::string> schema;  // JSON text: the items' JSON schema
  std::vector<ItemDecision> decisions;  // empty until answered, then one per item
  std::vector<AskOptionEffect> options;
  friend bool operator==(const AskItemList&, const AskItemList&) = default;
};
RUK_DESCRIBE_RECORD(AskItemList, values, label, edit, schema, decisions, options);
constexpr auto json_field_forms(const AskItemList*) {
  using T = AskItemList;
  using json::Presence;
  return std::tuple{json::field(&T::values, Presence::kNatural, json::Shape::kJsonText),
                    json::field(&T::label, Presence::kDefault),
                    json::field(&T::edit, Presence::kDefault),
                    json::field(&T::schema, Presence::kDefault, json::Shape::kJsonText),
                    json::field(&T::decisions, Presence::kDefault),
                    json::field(&T::options, Presence::kOmitDefaultNoNull)};
}

struct WorkflowAsk {
  std::string workflow_id;
  std::string run_id;
  std::string step_id;
  std::int32_t attempt = 0;
  std::vector<std::string> answerers;  // user ids
  std::optional<std::string> details;  // JSON text: the step's `show.details`
  std::vector<std::string> files;      // JSON texts, as the flow evaluated them
  std::optional<std::string> review;   // JSON text: Markdown as a JSON string, or a structured value
  std::optional<std::string> review_schema;  // JSON text; none when the draft is text
  std::optional<std::string> value;          // JSON text: the draft as approved
  bool edited = false;
  bool test = false;
  std::optional<AskItemList> items;
  std::vector<AskOptionEffect> options;
  std::optional<Instant> reminded_at;
  friend bool operator==(const WorkflowAsk&, const WorkflowAsk&) = default;
};
RUK_DESCRIBE_RECORD(WorkflowAsk, workflow_id, run_id, step_id, attempt, answerers, details, files, review,
                    review_schema, value, edited, test, items, options, reminded_at);
constexpr auto json_field_forms(const WorkflowAsk*) {
  using T = WorkflowAsk;
  using json::Presence;
  using json::Shape;
  return std::tuple{json::field(&T::answerers, Presence::kDefault),
                    json::field(&T::details, Presence::kDefault, Shape::kJsonText),
                    json::field(&T::files, Presence::kDefault, Shape::kJsonText),
                    json::field(&T::review, Presence::kDefault, Shape::kJsonText),
                    json::field(&T::review_schema, Presence::kDefault, Shape::kJsonText),
                    json::field(&T::value, Presence::kDefault, Shape::kJsonText),
                    json::field(&T::edited, Presence::kDefault),
                    json::field(&T::test, Presence::kDefault),
                    json::field(&T::items, Presence::kOmitDefault),
                    json::field(&T::options, Presence::kOmitDefaultNoNull),
                    json::field(&T::reminded_at, Presence::kOmitDefault)};
}

}  // namespace ruk::store
