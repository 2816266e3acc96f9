// Office Open XML packages: the ZIP container over a file's bytes with its safety limits (2,000
// entries, 32 MiB and a 100:1 ratio per part, 64 MiB read from one package in all), reading one
// part, and the relationships of a part with their targets resolved inside the package.
// A package serves one extraction on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/extract/extract_error.hpp"

struct zip;

namespace ruk::extract {

inline constexpr std::size_t kMaxPackageEntries = 2'000;
inline constexpr std::uint64_t kMaxPartBytes = 33'554'432;
inline constexpr std::uint64_t kMaxPartRatio = 100;
inline constexpr std::uint64_t kMaxPackageBytes = 67'108'864;

struct PartRelationship {
  std::string id;
  std::string type;
  std::string target;  // a part name inside the package
  friend bool operator==(const PartRelationship&, const PartRelationship&) = default;
};

class DocumentArchive {
 public:
  // Reads the central directory of the bytes, which must outlive the archive.
  [[nodiscard]] static Result<DocumentArchive, ExtractError> open(std::string_view bytes);

  // The part's bytes; none when there is no such part (names are compared exactly).
  [[nodiscard]] Result<std::optional<std::string>, ExtractError> read(std::string_view name);
  // The relationships of a part (none when it has no relationships part), external ones left out.
  [[nodiscard]] Result<std::vector<PartRelationship>, ExtractError> relationships(std::string_view part);
  // The names of every entry, in container order.
  [[nodiscard]] std::vector<std::string> names() const;

  [[nodiscard]] std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  struct Closer {
    void operator()(zip* archive) const;
  };
  explicit DocumentArchive(std::unique_ptr<zip, Closer> archive) : archive_(std::move(archive)) {}

  std::unique_ptr<zip, Closer> archive_;
  std::uint64_t bytes_read_ = 0;
};

// True when the last "/"-separated segment of the type is the word exactly.
[[nodiscard]] bool relationship_type_is(std::string_view type, std::string_view word);
// A relationship's target as a part name: from the root when it starts with "/", else relative
// to the part's directory ("." and empty segments dropped, ".." climbing one).
[[nodiscard]] std::string resolve_target(std::string_view part, std::string_view target);

}  // namespace ruk::extract
