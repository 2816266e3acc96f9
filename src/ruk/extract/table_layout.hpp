// Table rows of word-processing and presentation text: each row on one line, its cells joined by
// " | ", breaks inside a row as spaces. Internal to the extraction library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ruk::extract {

class TableLayout {
 public:
  explicit TableLayout(std::string& out) : out_(out) {}

  void row_start() { cells_.push_back(0); }
  void cell_start() {
    if (cells_.empty()) return;
    if (cells_.back() > 0) out_ += " | ";
    ++cells_.back();
  }
  void row_end() {
    if (!cells_.empty()) cells_.pop_back();
    out_ += cells_.empty() ? "\n" : " ";
  }
  // The end of a paragraph or a line break.
  void line_break() { out_ += cells_.empty() ? "\n" : " "; }

 private:
  std::string& out_;
  std::vector<std::uint32_t> cells_;
};

}  // namespace ruk::extract
