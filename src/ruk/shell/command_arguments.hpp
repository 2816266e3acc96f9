// Argument decoding shared by the bridge's commands: the framework's argument error, named after
// the key and the command, and the readers of the common argument shapes. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "ruk/base/result.hpp"

namespace ruk::shell {

// "invalid args `KEY` for command `COMMAND`: PROBLEM"
[[nodiscard]] std::string argument_error(std::string_view key, std::string_view command, std::string_view problem);

// A required string argument, or the argument error.
[[nodiscard]] Result<std::string, std::string> string_arg(const boost::json::object& args, std::string_view key,
                                                          std::string_view command);

}  // namespace ruk::shell
