// The pieces record tools answer with and check before writing: a comment's body checked and
// trimmed, the payload of the job that writes a comment back to GitHub, a record's origin and
// comments as JSON, a field value shortened for a list of records, and the results of a changed
// record and of a refused record input. Objects are built with their keys in byte order. Pure;
// safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/tool_outcome.hpp"
#include "ruk/core/keys/validation_failure.hpp"
#include "ruk/core/store/records/stored_record.hpp"

namespace ruk::agent {

inline constexpr std::size_t kCommentBodyCharacters = 8000;
inline constexpr std::size_t kShortValueCharacters = 200;

// The body to store: the text trimmed, not empty, at most 8000 characters, with no control
// character but tab, line feed and carriage return. Refusals name the field `body`.
[[nodiscard]] Result<std::string, keys::ValidationFailure> validate_comment_body(std::string_view text);

// The payload of a "records.github_comment" job.
[[nodiscard]] boost::json::object github_comment_job_payload(std::string_view organisation_id,
                                                             std::string_view workspace_id,
                                                             std::string_view collection_id, std::string_view record_id,
                                                             std::string_view comment_id);

[[nodiscard]] boost::json::object record_origin_json(const store::RecordOrigin& origin);
[[nodiscard]] boost::json::array record_comments_json(const std::vector<store::StoredComment>& comments);
// A string longer than 200 characters as its first 200 and "…"; anything else unchanged.
[[nodiscard]] boost::json::value shorten_value(const boost::json::value& value);

// The changed record for the model; the client refreshes its records.
[[nodiscard]] ToolOutcome record_change_result(boost::json::value record, std::string summary);
// A refused record input: its reason as the code, "{field}: {message}" (the message alone without a field).
[[nodiscard]] ToolOutcome record_error_result(const keys::ValidationFailure& failure);

}  // namespace ruk::agent
