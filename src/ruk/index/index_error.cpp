#include "ruk/index/index_error.hpp"

namespace ruk::index {

std::string IndexError::message() const {
  switch (kind) {
    case Kind::kEngine: return "index: " + detail;
    case Kind::kDirectory: return "index directory: " + detail;
    case Kind::kFileSystem: return "index files: " + detail;
    case Kind::kInvalidId: return "not a valid id: " + detail;
    case Kind::kCorrupt: return "the index is corrupt: " + detail;
  }
  return detail;
}

}  // namespace ruk::index
