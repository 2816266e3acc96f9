// Bodies of mirrored messages, mirror threads, platform members and placeholders. Each record
// lists its fields once beside its declaration; the record codec is instantiated for it here.
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/stored_record.hpp"
#include "ruk/core/store/records/chat_mirror_records.hpp"

namespace ruk::store {

RUK_STORE_DESCRIBED_BODY(MirrorMessageRecord);
RUK_STORE_DESCRIBED_BODY(MirrorThreadRecord);
RUK_STORE_DESCRIBED_BODY(PlatformMemberRecord);
RUK_STORE_DESCRIBED_BODY(PlaceholderRecord);

}  // namespace ruk::store
