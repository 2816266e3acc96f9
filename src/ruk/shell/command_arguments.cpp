#include "ruk/shell/command_arguments.hpp"

namespace ruk::shell {

std::string argument_error(std::string_view key, std::string_view command, std::string_view problem) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(problem);
}

Result<std::string, std::string> string_arg(const boost::json::object& args, std::string_view key,
                                            std::string_view command) {
  const auto* value = args.if_contains(key);
  if (!value) return fail(argument_error(key, command, "missing required key " + std::string(key)));
  if (!value->is_string()) return fail(argument_error(key, command, "expected a string"));
  return std::string(value->as_string());
}

}  // namespace ruk::shell
