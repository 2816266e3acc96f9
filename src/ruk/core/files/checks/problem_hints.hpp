// The last step of a configuration-file check: each problem gets a hint (what to do about it) and
// a reference into the product help (the page of the file's kind and, for flow files, the section
// the problem is about). Pure function.
#pragma once

#include <string>
#include <vector>

#include "ruk/core/files/checks/file_check.hpp"

namespace ruk::files {

// `step_kinds`: for a flow file, the kind of each step in order (code, action, ask, post, agent,
// record, decide; empty when unreadable). A problem that already has a hint keeps it; an
// "identity_cannot_reach" problem is left as it is.
void annotate_problems(FileKind kind, const std::vector<std::string>& step_kinds, std::vector<FileProblem>& problems);

}  // namespace ruk::files
