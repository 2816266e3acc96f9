#include "ruk/shell/cli/request_arguments.hpp"

namespace ruk::shell::cli {

namespace {

// "--name VALUE" or "--name=VALUE": the value, advancing past it.
std::optional<std::string_view> option_value(std::span<const std::string_view> args, std::size_t& i,
                                             std::string_view name) {
  const std::string_view arg = args[i];
  if (arg == name) {
    if (i + 1 >= args.size()) return std::nullopt;
    return args[++i];
  }
  if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=')
    return arg.substr(name.size() + 1);
  return std::nullopt;
}

bool names_option(std::string_view arg, std::string_view name) {
  return arg == name || (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

Result<std::pair<std::string, std::string>, std::string> parse_header(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return fail("a header is 'name: value', not '" + std::string(text) + "'");
  std::string_view value = text.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  return std::pair(std::string(text.substr(0, colon)), std::string(value));
}

}  // namespace

Result<RequestArguments, std::string> parse_request_arguments(std::span<const std::string_view> args) {
  RequestArguments out;
  std::vector<std::string_view> positional;
  bool body_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "-H" || arg == "--header") {
      if (i + 1 >= args.size()) return fail(std::string(arg) + " needs 'name: value'");
      out.headers.push_back(RUK_TRY(parse_header(args[++i])));
    } else if (names_option(arg, "--data-binary")) {
      auto value = option_value(args, i, "--data-binary");
      if (!value) return fail(std::string("--data-binary needs @FILE or -"));
      if (body_given) return fail(std::string("--data-binary is given twice"));
      body_given = true;
      if (*value == "-")
        out.body = StandardInput{};
      else if (value->starts_with('@') && value->size() > 1)
        out.body = std::filesystem::path(value->substr(1));
      else
        return fail(std::string("--data-binary takes @FILE or -"));
    } else if (names_option(arg, "--data-dir")) {
      auto value = option_value(args, i, "--data-dir");
      if (!value || value->empty()) return fail(std::string("--data-dir needs a directory"));
      out.data_dir = std::filesystem::path(*value);
    } else if (arg.starts_with('-') && arg != "-") {
      return fail("unknown option '" + std::string(arg) + "'");
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return fail(std::string("request takes a METHOD and a PATH"));
  out.method = std::string(positional[0]);
  out.path = std::string(positional[1]);
  return out;
}

Result<CommonArguments, std::string> parse_common_arguments(std::span<const std::string_view> args) {
  CommonArguments out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (names_option(args[i], "--data-dir")) {
      auto value = option_value(args, i, "--data-dir");
      if (!value || value->empty()) return fail(std::string("--data-dir needs a directory"));
      out.data_dir = std::filesystem::path(*value);
    } else {
      out.rest.push_back(args[i]);
    }
  }
  return out;
}

}  // namespace ruk::shell::cli
