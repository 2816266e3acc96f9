// The agent's JSON text: compact, with the keys of every object in ascending byte order at every
// depth, whatever order they were added in, and numbers in the canonical form of the base writer.
// Requests to the provider, tool definitions and results and run events are written this way, so
// the same value always gives the same bytes. Stateless; safe from any thread.
#pragma once

#include <string>

#include <boost/json/value.hpp>

namespace ruk::agent {

[[nodiscard]] std::string write_sorted(const boost::json::value& value);
void write_sorted_to(std::string& out, const boost::json::value& value);

// The same value with the members of every object sorted by key (a later duplicate key wins).
[[nodiscard]] boost::json::value sorted_copy(const boost::json::value& value);

}  // namespace ruk::agent
