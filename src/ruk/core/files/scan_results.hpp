// Recording the malware scan's judgement of one file version: the version's scan fields, the
// file's scan status, served version and listing row, the events that announce it, and for
// malware the move of the content into quarantine and an e-mail to the uploader, all in one store
// change. A version already judged is left alone, so a repeated result does nothing.
// Safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "ruk/core/files/file_service.hpp"

namespace ruk::files {

struct ScanClean {};
struct ScanInfected {
  std::string signature;
};
struct ScanFailed {
  std::string detail;
};

struct ScanOutcome {
  std::variant<ScanClean, ScanInfected, ScanFailed> verdict;
  std::string engine;  // the scanner and its version
};

// The engine the Local organisation names: it has no scanner.
inline constexpr std::string_view kLocalScanEngine = "local (not scanned)";

// "quarantine/orgs/", organisation id, "/", file id, "/", version id.
[[nodiscard]] std::string quarantine_key(std::string_view organisation_id, std::string_view file_id,
                                         std::string_view version_id);

// A missing version or file, and a version already judged, are success with nothing done.
[[nodiscard]] FileResult<void> apply_scan_result(const FileService& service, const std::string& organisation_id,
                                                 const std::string& space_id, const std::string& file_id,
                                                 std::int32_t version, const ScanOutcome& outcome);

}  // namespace ruk::files
