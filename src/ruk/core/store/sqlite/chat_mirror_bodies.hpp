// The JSON bodies of the chat mirror's records as the SQLite store keeps them: compact, every key
// written in field order, absent values as null. Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/records/chat_mirror_records.hpp"

namespace ruk::store {

#define RUK_CHAT_MIRROR_BODY(Record)                            \
  [[nodiscard]] std::string write_body(const Record& record);   \
  template <>                                                   \
  [[nodiscard]] StoreResult<Record> read_body<Record>(std::string_view text)

RUK_CHAT_MIRROR_BODY(MirrorMessageRecord);
RUK_CHAT_MIRROR_BODY(MirrorThreadRecord);
RUK_CHAT_MIRROR_BODY(PlatformMemberRecord);
RUK_CHAT_MIRROR_BODY(PlaceholderRecord);

#undef RUK_CHAT_MIRROR_BODY

}  // namespace ruk::store
