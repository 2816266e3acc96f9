// The JSON bodies of asks and agent mutes as the SQLite store keeps them. An ask's body holds its
// key fields and, merged in at the top level, the members of its `details` object (and likewise
// for the flow step's `details`), so the stored text is one flat JSON object. Stateless; safe from
// any thread.
#pragma once

#include <string>
#include <string_view>

#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/records/ask_records.hpp"

namespace ruk::store {

// Fails when `details` (of the ask or of its flow step) is neither empty nor a JSON object.
[[nodiscard]] StoreResult<std::string> write_body(const AskRecord& record);
template <>
[[nodiscard]] StoreResult<AskRecord> read_body<AskRecord>(std::string_view text);

[[nodiscard]] std::string write_body(const AgentMuteRecord& record);
template <>
[[nodiscard]] StoreResult<AgentMuteRecord> read_body<AgentMuteRecord>(std::string_view text);

}  // namespace ruk::store
