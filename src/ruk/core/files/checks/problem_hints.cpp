#include "ruk/core/files/checks/problem_hints.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

#include <fmt/format.h>

#include "ruk/base/unicode_text.hpp"

namespace ruk::files {

namespace {

constexpr std::array<std::string_view, 7> kTriggerKinds = {"manual", "schedule", "webhook", "file",
                                                           "channel", "email",    "record"};
constexpr std::array<std::string_view, 7> kStepKinds = {"code", "action", "ask", "post", "agent", "record", "decide"};

struct Place {
  std::optional<std::string> section;
  std::string label;
};

std::string_view kind_label_noun(FileKind kind) {
  switch (kind) {
    case FileKind::kConnections:
      return "connections file";
    case FileKind::kAppManifest:
      return "app manifest";
    case FileKind::kDashboard:
      return "dashboard file";
    case FileKind::kCollection:
      return "collection file";
    case FileKind::kBoard:
      return "board file";
    case FileKind::kWorkflow:
      break;
  }
  return "flow file";
}

std::string_view first_line(FileKind kind) {
  switch (kind) {
    case FileKind::kWorkflow:
      return "ruk: flow/v1";
    case FileKind::kConnections:
      return "ruk: connections/v1";
    case FileKind::kDashboard:
      return "ruk: dashboard/v1";
    case FileKind::kCollection:
      return "ruk: collection/v1";
    case FileKind::kBoard:
      return "ruk: board/v1";
    case FileKind::kAppManifest:
      break;
  }
  return "";
}

// steps[N] with N a decimal number without sign.
std::optional<std::size_t> step_index(std::string_view segment) {
  if (!segment.starts_with("steps[") || !segment.ends_with(']')) return std::nullopt;
  const auto digits = segment.substr(6, segment.size() - 7);
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

Place place_of(FileKind kind, std::string_view path, const std::vector<std::string>& step_kinds) {
  if (kind != FileKind::kWorkflow) return {std::nullopt, fmt::format("the {} reference", kind_label_noun(kind))};
  const auto dot = path.find('.');
  const auto first = path.substr(0, dot);
  std::string_view second;
  if (dot != std::string_view::npos) {
    const auto rest = path.substr(dot + 1);
    second = rest.substr(0, rest.find('.'));
  }
  if (first == "on") {
    if (std::find(kTriggerKinds.begin(), kTriggerKinds.end(), second) != kTriggerKinds.end())
      return {"trigger-" + std::string(second), fmt::format("the `{}` trigger in the flow file reference", second)};
    return {"top-level-fields", "`on` in the flow file reference"};
  }
  if (first == "limits") return {"limits", "`limits` in the flow file reference"};
  if (auto n = step_index(first)) {
    const std::string step = *n < step_kinds.size() ? step_kinds[*n] : std::string();
    const bool known = std::find(kStepKinds.begin(), kStepKinds.end(), step) != kStepKinds.end();
    return {known ? "step-" + step : std::string("common-step-fields"),
            fmt::format("a `{}` step in the flow file reference", step)};
  }
  return {"top-level-fields", "the top-level fields in the flow file reference"};
}

std::string hint_for(FileKind kind, const std::string& code, const std::string& label) {
  static const std::map<std::string, std::string, std::less<>> kFixed = {
      {"yaml_syntax", "Fix the YAML syntax first: nothing else is checked until the file parses."},
      {"toml_syntax", "Fix the TOML syntax first: nothing else is checked until the file parses."},
      {"file_scanning", "Check the file again once its scan has finished."},
      {"file_missing", "A `file` field's `default` is the id of a file of this space."},
      {"field_missing", "Name a field of the collection by its key."},
      {"collection_missing",
       "Name a collection of this space by its `name`, such as `tasks`; a collection file counts once it's applied."},
      {"collection_detached", "The collection's file is in the trash: restore it, or name another collection."},
      {"collection_name_taken",
       "A collection's `name` is unique in its space: choose another, or rename the other collection first."},
      {"extension_exists",
       "A space extends a built-in collection in one file only: add these fields and options to that file instead."},
      {"builtin_field_changed", "An extension adds `options` and `index: true` to built-in fields, and fields of its own."},
      {"option_exists", "An extension adds `options` and `index: true` to built-in fields, and fields of its own."},
      {"access_widened", "An extension may make `access` stricter than the built-in collection's, never looser."},
      {"needs_confirmation",
       "Saving it is fine: the collection keeps its applied version until a space admin applies this one."},
      {"field_not_indexed", "A filter names indexed fields only: add `index: true` to the field in the collection file."},
      {"group_by_invalid", "`group_by` names an indexed `enum` field, or an indexed `person` field."},
      {"value_in_two_columns", "Each value of `group_by` belongs to one column only."},
      {"field_not_enum",
       "`entered` watches an `enum` field with `index: true` in the collection file; with a board's `column`, the "
       "board's `group_by` field."},
      {"column_type", "Charts, pies and KPIs draw numbers: name a column of numbers, or count rows with `aggregate`."},
      {"board_missing",
       "`adds_to` and `view` name a board file (`*.ruk-board.yaml`) of this space, by its path, title or file id; "
       "create the board file first."},
      {"view_of_another_collection", "`view` names a board of the trigger's `collection`."},
      {"source_missing",
       "`file` is a path from the top of the space, such as Reports/sales.csv, to a file the people who open the "
       "dashboard may read."},
      {"source_invalid", "A CSV or TSV file's first row names its columns; a JSON file is a list of objects."},
      {"source_unknown", "A widget's `source` names one of the dashboard's `sources`."},
      {"source_too_large",
       "Have the flow write a smaller file, such as one row per day or per group, and show that."},
      {"default_file_missing",
       "The default file is the app's data: the app still opens the files it opens. Put a file back at that path, or "
       "name another with `open`."},
      {"connection_missing",
       "Declare the connection in connections.ruk.yaml at the top of the space; a space admin then sets its value."},
      {"watches_own_writes",
       "List in the trigger's `fields` the fields it is for, such as the ones people or another system change."},
      {"record_needs_trigger",
       "A `record` step without `id` changes the record its run was started for: give the flow a `record` trigger, "
       "or the step the record's `id` and `collection`."},
  };
  const bool flow = kind == FileKind::kWorkflow;
  if (code == "unsupported_version") return fmt::format("The file starts with `{}`.", first_line(kind));
  if (code == "missing_key") return fmt::format("{} lists the required fields.", capitalise_first(label));
  if (code == "unknown_key") return fmt::format("Only the fields {} lists are allowed.", label);
  if (code == "invalid_type") return fmt::format("{}, gives each field's type and allowed values.", capitalise_first(label));
  if (code == "value_unknown")
    return flow ? "`values` are keys of the `options` of the field `entered` watches."
                : "A column's `values` are keys of the `options` of the `group_by` field.";
  if (code == "column_missing")
    return flow ? "`column` names a column of that board, by its name."
                : "Columns are named as in the file's first row (CSV, TSV, XLSX) or its objects' keys (JSON). After "
                  "`group_by` and `aggregate`, a source has only those columns, and after `columns` only the ones "
                  "listed.";
  if (auto found = kFixed.find(code); found != kFixed.end()) return found->second;
  return fmt::format("See {}.", label);
}

}  // namespace

void annotate_problems(FileKind kind, const std::vector<std::string>& step_kinds, std::vector<FileProblem>& problems) {
  for (auto& problem : problems) {
    if (problem.code == "identity_cannot_reach") continue;
    const Place place = place_of(kind, problem.path, step_kinds);
    if (!problem.hint) problem.hint = hint_for(kind, problem.code, place.label);
    problem.reference = HelpReference{std::string(help_page(kind)), place.section};
  }
}

}  // namespace ruk::files
