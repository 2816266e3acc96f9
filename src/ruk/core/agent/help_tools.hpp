// The tools that read texts the system itself provides: search_ruk_help and read_ruk_help over the
// built-in help, answered with the help facts of the installation gathered for each call, and
// read_skill over the skills offered in the turn, page by page. Definitions are built once per
// process; the executors run on the turn's task and keep nothing between calls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/tool_outcome.hpp"

namespace ruk::agent {

[[nodiscard]] bool is_help_tool(std::string_view name);
// search_ruk_help, then read_ruk_help.
[[nodiscard]] const boost::json::array& help_tool_definitions();
[[nodiscard]] const boost::json::object& read_skill_definition();

// A skill of the turn's space, its texts already in the turn's interface locale.
struct WorkspaceSkill {
  std::string id;
  std::string name;
  std::string description;
  std::vector<std::string> needs;       // the tool names it needs
  std::vector<std::string> apps;        // the apps it is about
  std::vector<std::string> file_types;  // the file extensions it is about, without the dot
  std::vector<std::string> files;       // its supporting files, relative paths
};

// An error of a neighbouring area as the agent's tools see it: its machine code and message.
struct ToolFailure {
  std::string code;
  std::string message;
  std::uint16_t status = 500;
};

// Reads a skill's texts (the space's files area owns them).
class SkillTexts {
 public:
  virtual ~SkillTexts() = default;
  // The whole text of the skill's own Markdown (`file` empty) or of one of its supporting files.
  [[nodiscard]] virtual Result<std::string, ToolFailure> read_skill_text(const WorkspaceSkill& skill,
                                                                        std::string_view file) = 0;
};

// The skill's id and, for a supporting file, the file text as asked; the page comes on top.
inline constexpr std::size_t kSkillReplyBudget = 20'000;
[[nodiscard]] ToolOutcome run_read_skill(const std::vector<WorkspaceSkill>& skills, SkillTexts& texts,
                                         const boost::json::value& input);

// What is switched on for the person asking, now.
struct HelpFacts {
  std::string locale;
  std::optional<std::string> role;  // "viewer", "editor", "admin"; none when not a member
  bool may_administer = false;
  enum class Sandbox : std::uint8_t { kAvailable, kUnavailable, kUnknown } sandbox = Sandbox::kUnknown;
  std::vector<std::pair<std::string, bool>> features;
  std::vector<std::pair<std::string, std::string>> texts;

  void set(std::string_view key, bool value);
  void set_text(std::string_view key, std::string text);
  [[nodiscard]] std::optional<bool> feature(std::string_view key) const;
};

// The help facts' sources, each answered from its own area; a failed read answers "no".
struct HelpSettings {
  bool flows = false;
  bool flows_excluded = false;  // the installation setting that leaves flows (and SCIM) out
  bool workflows_connections = false;
  bool workflows_authoring = false;
  bool workflows_extended = false;
  bool workflows_paths = false;
  bool inbound_email = false;
  bool inbound_email_configured = false;
  bool collections = false;
  bool signup_allowed = false;
  bool email_jobs = false;
  bool passkeys = false;
  bool totp = false;
  bool magic_link = false;
  bool org_idps = false;
  bool org_login_policy = false;
  bool members = false;
  bool signup = false;
  bool connectors = false;
  bool connector_google = false;
  bool connector_microsoft = false;
  bool slack = false;
  bool teams = false;
  bool mistral = false;
};

struct SandboxAvailability {
  HelpFacts::Sandbox state = HelpFacts::Sandbox::kUnknown;
  std::optional<std::string> reason;  // with kUnavailable
};

class HelpFactSources {
 public:
  virtual ~HelpFactSources() = default;
  // The caller's role in the space, none when no member (or the read failed).
  [[nodiscard]] virtual std::optional<std::string> member_role(const std::string& organisation_id,
                                                               const std::string& space_id,
                                                               const std::string& user_id) = 0;
  [[nodiscard]] virtual bool is_organisation_admin(const std::string& organisation_id, const std::string& user_id) = 0;
  [[nodiscard]] virtual SandboxAvailability sandbox_availability() = 0;
  // "conversations_people", "conversations_channels", "conversations_asks", "conversations_mirror".
  [[nodiscard]] virtual bool release_gate_open(std::string_view feature) = 0;
  [[nodiscard]] virtual HelpSettings settings() = 0;
};

// The built-in help (the search area owns it).
class HelpIndex {
 public:
  virtual ~HelpIndex() = default;
  struct Answer {
    std::string text;
    std::string summary;
  };
  [[nodiscard]] virtual Answer search_help(std::string_view question, const HelpFacts& facts) = 0;
  // The page text, or the help's message such as "No help page {id}".
  [[nodiscard]] virtual Result<std::string, std::string> read_help_page(std::string_view page,
                                                                       std::string_view section,
                                                                       const HelpFacts& facts) = 0;
};

struct HelpContext {
  std::shared_ptr<HelpIndex> index;
  std::shared_ptr<HelpFactSources> sources;
  std::string organisation_id;
  std::optional<std::string> space_id;
  std::optional<std::string> user_id;  // none for a service identity
  std::string locale;
  bool flow_step = false;
};

[[nodiscard]] HelpFacts gather_help_facts(const HelpContext& context);
[[nodiscard]] ToolOutcome run_help_tool(const HelpContext& context, std::string_view name,
                                        const boost::json::value& input);

}  // namespace ruk::agent
