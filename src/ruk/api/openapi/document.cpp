#include "ruk/api/openapi/document.hpp"

namespace ruk::api::openapi {

std::string reference_text(const Schema& schema) { return "#/components/schemas/" + schema.reference; }

Schema schema_ref(std::string name) { return Schema{std::move(name), {}, {}, std::nullopt}; }
Schema string_schema() { return Schema{{}, {"string"}, {}, std::nullopt}; }
Schema nullable_string_schema() { return Schema{{}, {"string", "null"}, {}, std::nullopt}; }
Schema boolean_schema() { return Schema{{}, {"boolean"}, {}, std::nullopt}; }
Schema count_schema() { return Schema{{}, {"integer"}, "int32", 0}; }
Schema binary_schema() { return Schema{{}, {"string"}, "binary", std::nullopt}; }
Schema any_value_schema() { return Schema{}; }

void apply_responses(Responses& responses, const ResponseList& list) {
  // The list first becomes a map of its own (a later entry replacing an earlier one), whose
  // entries then replace what the operation already holds under the same status.
  Responses mapped;
  for (const auto& [status, response] : list) mapped.insert_or_assign(status, response);
  for (auto& [status, response] : mapped) responses.insert_or_assign(status, std::move(response));
}

Responses responses_of(const ResponseList& list) {
  Responses out;
  apply_responses(out, list);
  return out;
}

bool Operation::is_open() const {
  return security && security->size() == 1 && security->front().empty();
}

namespace {
constexpr std::array<std::string_view, kMethodCount> kMethodNames = {"GET",     "PUT",  "POST",  "DELETE",
                                                                    "OPTIONS", "HEAD", "PATCH", "TRACE"};
}  // namespace

std::optional<Method> method_from_text(std::string_view text) {
  for (std::size_t i = 0; i < kMethodNames.size(); ++i) {
    if (kMethodNames[i] == text) return static_cast<Method>(i);
  }
  return std::nullopt;
}

std::string_view method_text(Method method) { return kMethodNames[static_cast<std::size_t>(method)]; }

std::size_t PathItem::size() const {
  std::size_t n = 0;
  for (const auto& op : operations) n += op.has_value() ? 1 : 0;
  return n;
}

void Document::add_path_item(const std::string& path, PathItem item) {
  auto [it, inserted] = paths.try_emplace(path, std::move(item));
  if (inserted) return;
  for (std::size_t i = 0; i < kMethodCount; ++i) {
    if (!it->second.operations[i] && item.operations[i]) it->second.operations[i] = std::move(item.operations[i]);
  }
}

void Document::put_component_schemas(const std::vector<std::string>& names) {
  for (const auto& name : names) component_schemas.insert(name);
}

void Document::merge(Document other) {
  for (auto& [path, item] : other.paths) add_path_item(path, std::move(item));
  component_schemas.merge(other.component_schemas);
}

const Operation* Document::find_operation(std::string_view operation_id) const {
  for (const auto& [_, item] : paths) {
    for (const auto& op : item.operations) {
      if (op && op->operation_id == operation_id) return &*op;
    }
  }
  return nullptr;
}

std::size_t Document::operation_count() const {
  std::size_t n = 0;
  for (const auto& [_, item] : paths) n += item.size();
  return n;
}

}  // namespace ruk::api::openapi
