#include "ruk/core/sandbox/environment_checks.hpp"

#include <algorithm>
#include <charconv>
#include <set>

#include <fmt/format.h>

namespace ruk::sandbox {
namespace {

constexpr std::size_t kMaxHost = 253;
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxTag = 128;
constexpr std::size_t kMaxUsername = 256;
constexpr std::size_t kMaxPassword = 8192;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_alnum(char c) { return is_lower_alnum(c) || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_visible(char c) { return c >= 33 && c <= 126; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::size_t scalar_count(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool is_host_label(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(), [](char c) { return is_lower_alnum(c) || c == '-'; });
}

bool is_public_host_body(std::string_view host) {
  const auto labels = split(host, '.');
  if (labels.size() < 2) return false;
  if (!std::all_of(labels.begin(), labels.end(), is_host_label)) return false;
  const std::string_view last = labels.back();
  if (std::all_of(last.begin(), last.end(), is_digit)) return false;
  for (std::string_view internal : {"svc", "local", "cluster", "internal", "localhost"})
    if (last == internal) return false;
  return true;
}

bool is_repository_component(std::string_view part) {
  if (part.empty() || !is_lower_alnum(part.front()) || !is_lower_alnum(part.back())) return false;
  return std::all_of(part.begin(), part.end(),
                     [](char c) { return is_lower_alnum(c) || c == '.' || c == '_' || c == '-'; });
}

bool is_tag(std::string_view tag) {
  if (tag.empty() || tag.size() > kMaxTag || tag.front() == '.' || tag.front() == '-') return false;
  return std::all_of(tag.begin(), tag.end(), [](char c) { return is_alnum(c) || c == '.' || c == '_' || c == '-'; });
}

bool is_digest(std::string_view digest) {
  if (digest.size() != 71 || !digest.starts_with("sha256:")) return false;
  return std::all_of(digest.begin() + 7, digest.end(), [](char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); });
}

bool is_port(std::string_view port) {
  if (port.starts_with('+')) port.remove_prefix(1);
  if (port.empty() || !std::all_of(port.begin(), port.end(), is_digit)) return false;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return ec == std::errc{} && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

SandboxError invalid_image() {
  return SandboxError::invalid(
      "source.image", "invalid_image_reference",
      "image must be [registry/]repository[:tag][@sha256:<64 hex digits>] such as python:3.12 or "
      "ghcr.io/acme/tools:1.2");
}

SandboxError too_long(std::string field, std::string message, std::uint64_t max) {
  boost::json::object details;
  details["max"] = max;
  return SandboxError::invalid(std::move(field), "too_long", std::move(message), std::move(details));
}

}  // namespace

SandboxResult<std::string> validate_environment_name(const std::vector<RunEnvironment>& builtins,
                                                     std::string_view name) {
  const std::string_view trimmed = trim(name);
  if (trimmed.size() > kMaxEnvironmentName || !is_environment_name(trimmed))
    return fail(SandboxError::invalid(
        "name", "invalid_environment_name",
        "name must be 1-40 lowercase letters, digits or '-', starting with a letter and not ending with '-'"));
  for (const auto& builtin : builtins)
    if (builtin.name == trimmed)
      return fail(SandboxError::refused(422, "environment_name_reserved",
                                        quoted(trimmed) + " is the name of a built-in environment"));
  return std::string(trimmed);
}

SandboxResult<std::string> validate_environment_description(std::string_view description) {
  const std::string_view trimmed = trim(description);
  if (scalar_count(trimmed) > kMaxDescription)
    return fail(too_long("description", "description is at most 500 characters", kMaxDescription));
  return std::string(trimmed);
}

SandboxResult<std::optional<std::vector<RunRule>>> validate_run_rules(const std::optional<std::vector<RunRule>>& rules) {
  if (!rules) return std::optional<std::vector<RunRule>>{};
  if (rules->size() > kMaxListEntries) return fail(too_many_error("runs", kMaxListEntries));
  for (const auto& rule : *rules) {
    const std::string_view match = trim(rule.match);
    if (match.empty() || match.find('/') != std::string_view::npos)
      return fail(SandboxError::invalid("runs", "invalid_run_rule",
                                        quoted(rule.match) + " isn't a file-name pattern such as *.py"));
    const std::string_view program = rule.command.empty() ? std::string_view{} : trim(rule.command.front());
    if (program.empty() || program == "{args}")
      return fail(SandboxError::invalid("runs", "invalid_run_rule",
                                        "the rule for " + rule.match + " needs a command that starts with a program"));
  }
  return rules;
}

SandboxResult<std::string> normalise_public_host(std::string_view host) {
  std::string text(trim(host));
  while (!text.empty() && text.back() == '.') text.pop_back();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  const std::string_view body = std::string_view(text).starts_with("*.") ? std::string_view(text).substr(2) : text;
  if (text.size() > kMaxHost || !is_public_host_body(body)) {
    boost::json::object details;
    details["value"] = text;
    return fail(SandboxError::invalid(
        "hosts", "not_a_public_host",
        quoted(text) + " is not a public host name (IP addresses, ports and internal names aren't allowed)",
        std::move(details)));
  }
  return text;
}

SandboxResult<std::vector<std::string>> validate_build_hosts(const std::vector<std::string>& hosts) {
  if (hosts.size() > kMaxListEntries) return fail(too_many_error("build_hosts", kMaxListEntries));
  std::set<std::string> normal;
  for (const auto& host : hosts) {
    auto checked = normalise_public_host(host);
    if (!checked) {
      SandboxError error = std::move(checked).error();
      if (auto* refusal = error.as<Refusal>()) refusal->field = "build_hosts";
      return fail(std::move(error));
    }
    normal.insert(std::move(*checked));
  }
  return std::vector<std::string>(normal.begin(), normal.end());
}

SandboxResult<std::string> validate_dockerfile_path(const std::optional<std::string>& path) {
  const std::string_view trimmed = path ? trim(*path) : std::string_view{};
  if (trimmed.empty()) return std::string("Dockerfile");
  bool ok = trimmed.size() <= kMaxDockerfilePath;
  for (std::string_view part : split(trimmed, '/'))
    if (part.empty() || part.front() == '.') ok = false;
  if (!ok)
    return fail(SandboxError::invalid("source.dockerfile", "invalid_path",
                                      "dockerfile must be a path in the folder, without '..' or hidden names"));
  return std::string(trimmed);
}

SandboxResult<std::map<std::string, std::string>> validate_build_args(const std::map<std::string, std::string>& args) {
  if (args.size() > kMaxListEntries) return fail(too_many_error("source.build_args", kMaxListEntries));
  for (const auto& [name, value] : args) {
    const bool well_formed = !name.empty() && !is_digit(name.front()) &&
                             std::all_of(name.begin(), name.end(), [](char c) { return is_alnum(c) || c == '_'; });
    if (!well_formed)
      return fail(SandboxError::invalid("source.build_args", "invalid_build_arg",
                                        quoted(name) + " isn't a valid build argument name"));
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    if (upper.starts_with("BUILDKIT_"))
      return fail(SandboxError::invalid("source.build_args", "invalid_build_arg",
                                        "the build argument " + name + " is reserved"));
    if (value.find('\0') != std::string::npos)
      return fail(SandboxError::invalid("source.build_args", "invalid_build_arg",
                                        "the build argument " + name + " contains a NUL byte"));
    if (value.size() > kMaxBuildArgValue)
      return fail(too_long("source.build_args", quoted(name) + " is at most 4096 characters", kMaxBuildArgValue));
  }
  return args;
}

SandboxResult<std::string> normalise_image_reference(std::string_view reference) {
  const std::string_view text = trim(reference);
  if (text.size() > kMaxImageReference)
    return fail(too_long("source.image", "image is at most 512 characters", kMaxImageReference));
  const auto at = text.find('@');
  const std::string_view name = text.substr(0, at);
  const std::optional<std::string_view> digest =
      at == std::string_view::npos ? std::nullopt : std::optional(text.substr(at + 1));

  std::string_view registry = kDefaultRegistry;
  std::string repository;
  const auto slash = name.find('/');
  const std::string_view first = name.substr(0, slash);
  if (slash != std::string_view::npos &&
      (first.find('.') != std::string_view::npos || first.find(':') != std::string_view::npos || first == "localhost")) {
    registry = first;
    repository = name.substr(slash + 1);
  } else {
    repository = slash == std::string_view::npos ? "library/" + std::string(name) : std::string(name);
  }
  std::optional<std::string> tag;
  if (const auto colon = repository.find(':'); colon != std::string::npos) {
    tag = repository.substr(colon + 1);
    repository.resize(colon);
  }
  const auto port_at = registry.find(':');
  const std::string_view host = registry.substr(0, port_at);
  if (host.empty() || host.front() == '*') return fail(invalid_image());
  if (auto normal = normalise_public_host(host); !normal || *normal != host) return fail(invalid_image());
  if (port_at != std::string_view::npos && !is_port(registry.substr(port_at + 1))) return fail(invalid_image());
  for (std::string_view part : split(repository, '/'))
    if (!is_repository_component(part)) return fail(invalid_image());
  if (tag && !is_tag(*tag)) return fail(invalid_image());
  if (digest && !is_digest(*digest)) return fail(invalid_image());

  std::string out = fmt::format("{}/{}", registry, repository);
  if (tag) out += ":" + *tag;
  if (digest) out += "@" + std::string(*digest);
  return out;
}

SandboxResult<PullCredentialText> check_pull_credential(std::string_view username, std::string_view password) {
  const std::string_view user = trim(username);
  const std::string_view secret = trim(password);
  auto visible = [](std::string_view s, std::size_t max) {
    return !s.empty() && s.size() <= max && std::all_of(s.begin(), s.end(), is_visible);
  };
  if (!visible(user, kMaxUsername))
    return fail(SandboxError::invalid("credential.username", "invalid_credential",
                                      "username must be 1-256 visible characters"));
  if (!visible(secret, kMaxPassword))
    return fail(SandboxError::invalid("credential.password", "invalid_credential",
                                      "password must be 1-8192 visible characters"));
  return PullCredentialText{std::string(user), std::string(secret)};
}

SandboxError prefix_source_field(SandboxError error) {
  if (auto* refusal = error.as<Refusal>(); refusal != nullptr && refusal->field)
    refusal->field = "source." + *refusal->field;
  return error;
}

}  // namespace ruk::sandbox
