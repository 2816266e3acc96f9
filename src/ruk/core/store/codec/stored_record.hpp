// A described record (its fields listed once beside it) read and written as a stored body by the
// one record codec, in the stored-body dialect. For the codec .cpp files only: it brings the
// record codec's templates, instantiated once per record there.
#pragma once

#include <string>
#include <string_view>

#include "ruk/base/json.hpp"
#include "ruk/base/json_record_codec.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/json_fields.hpp"

namespace ruk::store::codec {

template <class T>
StoreResult<T> read_stored(std::string_view text) {
  auto value = ruk::json::parse(text);
  if (!value) return fail(StoreError::backend(value.error().message));
  StoreResult<T> record(std::in_place);
  if (auto done = json::read_record_into(*value, stored_dialect(), *record); !done) {
    return fail(StoreError::backend(std::move(done).error()));
  }
  return record;
}

}  // namespace ruk::store::codec

// Defines write_body and read_body of a described record. Inside namespace ruk::store.
#define RUK_STORE_DESCRIBED_BODY(Record)                                                                 \
  std::string write_body(const Record& record) { return json::record_text(record); }                    \
  template <>                                                                                            \
  StoreResult<Record> read_body<Record>(std::string_view text) { return codec::read_stored<Record>(text); } \
  static_assert(true)
