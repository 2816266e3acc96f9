#include "ruk/api/http/sandbox/environment_bodies.hpp"

#include <array>
#include <limits>

#include <boost/json.hpp>
#include <fmt/format.h>

#include "ruk/api/http/json_body.hpp"
#include "ruk/base/json.hpp"

namespace ruk::api::sandbox {
namespace {

namespace bj = boost::json;
using ruk::sandbox::RunRule;

constexpr std::array<std::string_view, 6> kCreateKeys = {"name",          "description", "source",
                                                         "runs",          "workspace_ids", "build_hosts"};
constexpr std::array<std::string_view, 7> kUpdateKeys = {"name",          "description",   "runs",       "workspace_ids",
                                                         "build_hosts",   "pinned_version", "credential"};
constexpr std::array<std::string_view, 2> kRunRuleKeys = {"match", "command"};
constexpr std::array<std::string_view, 2> kCredentialKeys = {"username", "password"};
constexpr std::array<std::string_view, 2> kImageKeys = {"image", "credential"};
constexpr std::array<std::string_view, 4> kDockerfileKeys = {"workspace_id", "folder_id", "dockerfile", "build_args"};
constexpr std::array<std::string_view, 2> kTags = {"image", "dockerfile"};

template <class T>
using Read = Result<T, std::string>;

std::string at(std::string_view path, std::string_view text) {
  return path.empty() ? std::string(text) : fmt::format("{}: {}", path, text);
}

// How the decoder names a value it did not expect; null is the unit value.
std::string described(const bj::value& v) {
  return v.is_null() ? std::string("unit value") : describe_json_value(v);
}

std::string wrong_type(std::string_view path, const bj::value& v, std::string_view expected) {
  return at(path, fmt::format("invalid type: {}, expected {}", described(v), expected));
}

// An object's members, or an array's elements under the keys in their order.
struct Members {
  bj::object values;
  std::optional<std::size_t> array_length;  // set when the value came as an array

  [[nodiscard]] const bj::value* find(std::string_view key) const { return values.if_contains(key); }
};

struct StructShape {
  std::string_view struct_name;  // "struct RunRule"
  std::span<const std::string_view> keys;
  bool refuse_unknown = true;
};

Read<Members> open_struct(const bj::value& v, std::string_view path, const StructShape& shape,
                          std::span<const std::string_view> array_keys) {
  Members m;
  if (v.is_object()) {
    for (const auto& [key, value] : v.get_object()) {
      const std::string_view k(key.data(), key.size());
      const bool known = std::find(shape.keys.begin(), shape.keys.end(), k) != shape.keys.end();
      if (!known && shape.refuse_unknown)
        return fail(at(path, fmt::format("unknown field `{}`, {}", k, expected_one_of(shape.keys))));
      if (known) m.values[key] = value;
    }
    return m;
  }
  if (v.is_array()) {
    const auto& items = v.get_array();
    if (items.size() > array_keys.size())
      return fail(at(path, fmt::format("invalid length {}, expected fewer elements in array", items.size())));
    for (std::size_t i = 0; i < items.size(); ++i) m.values[array_keys[i]] = items[i];
    m.array_length = items.size();
    return m;
  }
  return fail(wrong_type(path, v, shape.struct_name));
}

std::string missing(std::string_view path, const Members& m, std::string_view key, std::string_view length_text) {
  if (m.array_length) return at(path, fmt::format("invalid length {}, expected {}", *m.array_length, length_text));
  return at(path, fmt::format("missing field `{}`", key));
}

std::string join(std::string_view path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

Read<std::string> read_string(const bj::value& v, std::string_view path) {
  if (!v.is_string()) return fail(wrong_type(path, v, "a string"));
  return std::string(v.get_string());
}

Read<std::vector<std::string>> read_strings(const bj::value& v, std::string_view path) {
  if (!v.is_array()) return fail(wrong_type(path, v, "a sequence"));
  std::vector<std::string> out;
  const auto& items = v.get_array();
  for (std::size_t i = 0; i < items.size(); ++i)
    out.push_back(RUK_TRY(read_string(items[i], fmt::format("{}[{}]", path, i))));
  return out;
}

Read<std::uint32_t> read_u32(const bj::value& v, std::string_view path) {
  if (v.is_int64()) {
    const auto n = v.get_int64();
    if (n < 0 || n > std::numeric_limits<std::uint32_t>::max())
      return fail(at(path, fmt::format("invalid value: integer `{}`, expected u32", n)));
    return static_cast<std::uint32_t>(n);
  }
  if (v.is_uint64()) {
    const auto n = v.get_uint64();
    if (n > std::numeric_limits<std::uint32_t>::max())
      return fail(at(path, fmt::format("invalid value: integer `{}`, expected u32", n)));
    return static_cast<std::uint32_t>(n);
  }
  return fail(wrong_type(path, v, "u32"));
}

Read<RunRule> read_run_rule(const bj::value& v, std::string_view path) {
  const Members m = RUK_TRY(open_struct(v, path, {"struct RunRule", kRunRuleKeys}, kRunRuleKeys));
  RunRule rule;
  const bj::value* match = m.find("match");
  if (match == nullptr) return fail(missing(path, m, "match", "struct RunRule with 2 elements"));
  rule.match = RUK_TRY(read_string(*match, join(path, "match")));
  const bj::value* command = m.find("command");
  if (command == nullptr) return fail(missing(path, m, "command", "struct RunRule with 2 elements"));
  rule.command = RUK_TRY(read_strings(*command, join(path, "command")));
  return rule;
}

Read<std::vector<RunRule>> read_run_rules(const bj::value& v, std::string_view path) {
  if (!v.is_array()) return fail(wrong_type(path, v, "a sequence"));
  std::vector<RunRule> rules;
  const auto& items = v.get_array();
  for (std::size_t i = 0; i < items.size(); ++i)
    rules.push_back(RUK_TRY(read_run_rule(items[i], fmt::format("{}[{}]", path, i))));
  return rules;
}

// `flat`: failures below it carry `path` alone, as every failure inside the source does.
Read<PullCredentialInput> read_credential(const bj::value& v, std::string_view path, bool flat) {
  const Members m =
      RUK_TRY(open_struct(v, path, {"struct PullCredentialInput", kCredentialKeys}, kCredentialKeys));
  PullCredentialInput c;
  constexpr std::string_view kLength = "struct PullCredentialInput with 2 elements";
  const bj::value* username = m.find("username");
  if (username == nullptr) return fail(missing(path, m, "username", kLength));
  c.username = RUK_TRY(read_string(*username, flat ? std::string(path) : join(path, "username")));
  const bj::value* password = m.find("password");
  if (password == nullptr) return fail(missing(path, m, "password", kLength));
  c.password = RUK_TRY(read_string(*password, flat ? std::string(path) : join(path, "password")));
  return c;
}

// Inside the source every failure is reported under "source" alone, and unknown keys are skipped.
Read<EnvironmentSourceInput> read_source(const bj::value& v) {
  constexpr std::string_view path = "source";
  constexpr std::string_view kEnum = "internally tagged enum EnvironmentSourceInput";
  const bj::value* tag = nullptr;
  const bj::value* variant_values = nullptr;
  bj::array rest;
  if (v.is_object()) {
    tag = v.get_object().if_contains("type");
    if (tag == nullptr) return fail(at(path, "missing field `type`"));
    variant_values = &v;
  } else if (v.is_array() && !v.get_array().empty()) {
    tag = &v.get_array()[0];
    rest = bj::array(v.get_array().begin() + 1, v.get_array().end());
  } else if (v.is_array()) {
    return fail(at(path, "missing field `type`"));
  } else {
    return fail(wrong_type(path, v, kEnum));
  }
  if (!tag->is_string()) return fail(wrong_type(path, *tag, "variant identifier"));
  const std::string_view name = tag->get_string();
  bj::value rest_value = rest;
  const bj::value& body = variant_values != nullptr ? *variant_values : rest_value;

  if (name == "image") {
    constexpr std::string_view kLength = "struct variant EnvironmentSourceInput::Image with 2 elements";
    const Members m = RUK_TRY(open_struct(body, path, {kEnum, kImageKeys, false}, kImageKeys));
    ImageSourceInput image;
    const bj::value* reference = m.find("image");
    if (reference == nullptr) return fail(missing(path, m, "image", kLength));
    image.image = RUK_TRY(read_string(*reference, path));
    if (const bj::value* c = m.find("credential"); c != nullptr && !c->is_null())
      image.credential = RUK_TRY(read_credential(*c, path, true));
    return EnvironmentSourceInput{std::move(image)};
  }
  if (name == "dockerfile") {
    constexpr std::string_view kLength = "struct variant EnvironmentSourceInput::Dockerfile with 4 elements";
    Members m;
    if (body.is_object()) {
      // `space_id` is the user-facing name of `workspace_id`; both at once is a repeated field.
      const auto& o = body.get_object();
      if (o.contains("workspace_id") && o.contains("space_id")) return fail(at(path, "duplicate field `workspace_id`"));
      for (const auto& [key, value] : o) {
        const std::string_view k(key.data(), key.size());
        if (k == "space_id") {
          m.values["workspace_id"] = value;
        } else if (std::find(kDockerfileKeys.begin(), kDockerfileKeys.end(), k) != kDockerfileKeys.end()) {
          m.values[key] = value;
        }
      }
    } else {
      m = RUK_TRY(open_struct(body, path, {kEnum, kDockerfileKeys, false}, kDockerfileKeys));
    }
    DockerfileSourceInput d;
    const bj::value* workspace = m.find("workspace_id");
    if (workspace == nullptr) return fail(missing(path, m, "workspace_id", kLength));
    d.workspace_id = RUK_TRY(read_string(*workspace, path));
    const bj::value* folder = m.find("folder_id");
    if (folder == nullptr) return fail(missing(path, m, "folder_id", kLength));
    d.folder_id = RUK_TRY(read_string(*folder, path));
    if (const bj::value* f = m.find("dockerfile"); f != nullptr && !f->is_null())
      d.dockerfile = RUK_TRY(read_string(*f, path));
    if (const bj::value* args = m.find("build_args"); args != nullptr) {
      if (!args->is_object()) return fail(wrong_type(path, *args, "a map"));
      for (const auto& [key, value] : args->get_object())
        d.build_args[std::string(key)] = RUK_TRY(read_string(value, path));
    }
    return EnvironmentSourceInput{std::move(d)};
  }
  return fail(at(path, fmt::format("unknown variant `{}`, {}", name, expected_one_of(kTags))));
}

}  // namespace

std::span<const std::string_view> create_environment_fields() { return kCreateKeys; }
std::span<const std::string_view> update_environment_fields() { return kUpdateKeys; }

Result<CreateSandboxEnvironment, std::string> read_create_environment(const bj::value& body) {
  const Members m =
      RUK_TRY(open_struct(body, "", {"struct CreateSandboxEnvironment", kCreateKeys}, kCreateKeys));
  constexpr std::string_view kLength = "struct CreateSandboxEnvironment with 6 elements";
  CreateSandboxEnvironment out;
  const bj::value* name = m.find("name");
  if (name == nullptr) return fail(missing("", m, "name", kLength));
  out.name = RUK_TRY(read_string(*name, "name"));
  if (const bj::value* d = m.find("description")) out.description = RUK_TRY(read_string(*d, "description"));
  const bj::value* source = m.find("source");
  if (source == nullptr) return fail(missing("", m, "source", kLength));
  out.source = RUK_TRY(read_source(*source));
  if (const bj::value* r = m.find("runs"); r != nullptr && !r->is_null()) out.runs = RUK_TRY(read_run_rules(*r, "runs"));
  if (const bj::value* w = m.find("workspace_ids"); w != nullptr && !w->is_null())
    out.workspace_ids = RUK_TRY(read_strings(*w, "workspace_ids"));
  if (const bj::value* h = m.find("build_hosts")) out.build_hosts = RUK_TRY(read_strings(*h, "build_hosts"));
  return out;
}

Result<UpdateSandboxEnvironment, std::string> read_update_environment(const bj::value& body) {
  const Members m =
      RUK_TRY(open_struct(body, "", {"struct UpdateSandboxEnvironment", kUpdateKeys}, kUpdateKeys));
  UpdateSandboxEnvironment out;
  if (const bj::value* v = m.find("name"); v != nullptr && !v->is_null()) out.name = RUK_TRY(read_string(*v, "name"));
  if (const bj::value* v = m.find("description"); v != nullptr && !v->is_null())
    out.description = RUK_TRY(read_string(*v, "description"));
  if (const bj::value* v = m.find("runs")) {
    out.runs.emplace();
    if (!v->is_null()) *out.runs = RUK_TRY(read_run_rules(*v, "runs"));
  }
  if (const bj::value* v = m.find("workspace_ids")) {
    out.workspace_ids.emplace();
    if (!v->is_null()) *out.workspace_ids = RUK_TRY(read_strings(*v, "workspace_ids"));
  }
  if (const bj::value* v = m.find("build_hosts"); v != nullptr && !v->is_null())
    out.build_hosts = RUK_TRY(read_strings(*v, "build_hosts"));
  if (const bj::value* v = m.find("pinned_version")) {
    out.pinned_version.emplace();
    if (!v->is_null()) *out.pinned_version = RUK_TRY(read_u32(*v, "pinned_version"));
  }
  if (const bj::value* v = m.find("credential")) {
    out.credential.emplace();
    if (!v->is_null()) *out.credential = RUK_TRY(read_credential(*v, "credential", false));
  }
  return out;
}

}  // namespace ruk::api::sandbox
