// The HTTP side of the file operations' answers: their errors as ApiErrors (the one place they are
// mapped), and a request body read as the byte stream the file operations take, forwarding timed
// waits so an upload that stalls is noticed. Stateless; safe from any thread.
#pragma once

#include <memory>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/body.hpp"
#include "ruk/core/blob/byte_stream.hpp"
#include "ruk/core/files/file_error.hpp"

namespace ruk::api::files {

// A refusal keeps its status, code, message, field, reason and details; a store error goes
// through api_error_from_store_error.
[[nodiscard]] ApiError api_error_of(const ruk::files::FileError& error);

// The body's chunks as a byte stream (bytes held in memory come as one chunk).
[[nodiscard]] std::unique_ptr<blob::ByteStream> byte_stream_of(Body body);

}  // namespace ruk::api::files
