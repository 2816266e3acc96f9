// The help that ships with the app, written here so that it is part of the binary. Pages are
// Markdown; links to other pages are written "help:page#anchor", links into the app "app:name".
#include "ruk/core/help/help_bundle.hpp"

namespace ruk::help {

namespace {

HelpSection section(std::string id, std::string title, std::string body, std::vector<std::string> requires_keys = {}) {
  return HelpSection{std::move(id), std::move(title), std::move(requires_keys), std::move(body)};
}

HelpPage page(std::string id, HelpAudience audience, std::vector<std::string> requires_keys,
              std::vector<std::string> app_links, std::string title, std::string summary,
              std::vector<HelpSection> sections) {
  HelpPageVersion english;
  english.title = title;
  english.summary = std::move(summary);
  english.heading = std::move(title);
  for (const auto& s : sections) english.headings.push_back({s.id, 2});
  english.sections = std::move(sections);
  english.language = HelpLanguage::kEn;
  return HelpPage{std::move(id), std::move(requires_keys), std::move(app_links), {std::move(english)}, audience};
}

std::vector<HelpPage> pages() {
  std::vector<HelpPage> out;
  out.push_back(page(
      "getting-started", HelpAudience::kUser, {}, {"home"}, "Getting started",
      "What Ruk is and where things are.",
      {section("intro", "",
               "Ruk keeps your files, conversations and agents together in spaces. Everything stays on this "
               "computer, in your own Local organisation.\n\nOpen [your home](app:home) to see your spaces."),
       section("spaces", "Spaces",
               "A space holds files, folders and conversations. Your default space is ready when Ruk starts.")}));
  out.push_back(page(
      "search", HelpAudience::kUser, {}, {}, "Searching",
      "Find files, folders, file contents and conversations.",
      {section("intro", "",
               "Search looks through every space you may read: file and folder names, the text inside "
               "documents, and conversations."),
       section("syntax", "Writing a search",
               "Words match the start of words, accents are ignored and small typos are forgiven when exact "
               "words find little.\n\nPut a phrase in double quotes to find it as written, and write a minus "
               "sign before a word to leave out everything that contains it."),
       section("documents", "Documents that are searched",
               "The text of uploaded HTML, PDF, word-processing, presentation and spreadsheet documents is "
               "searched once it has been extracted, shortly after the upload. Very large or damaged documents "
               "are searched by their name only.")}));
  out.push_back(page(
      "channels", HelpAudience::kUser, {"conversations_channels"}, {"space-channels"}, "Channels",
      "Long-lived places in a space where people and agents talk in threads.",
      {section("intro", "",
               "A channel is a named place in a space. Every space has a default channel, General, that "
               "everyone in the space belongs to.\n\nSee the [channels of a space](app:space-channels)."),
       section("archiving", "Archiving a channel",
               "Space admins and the channel's creator can archive a channel. An archived channel is read-only "
               "until it is unarchived; the default channel is never archived.")}));
  out.push_back(page(
      "spaces-and-roles", HelpAudience::kAdmin, {}, {}, "Spaces and roles",
      "Who may read, edit and manage a space.",
      {section("intro", "",
               "Each member of a space has a role: viewers read, editors also change files and start "
               "channels, and admins manage the space and its members."),
       section("members", "Adding members",
               "A space admin adds members and chooses their role. See [searching](help:search) to find what "
               "a space holds.")}));
  return out;
}

}  // namespace

const HelpBundle& builtin_help_bundle() {
  static const HelpBundle bundle = build_help_bundle(
      "builtin-1",
      {HelpAppPage{"home", "/organisations/:orgId", HelpAppScope::kOrganisation},
       HelpAppPage{"space-channels", "/organisations/:orgId/spaces/:wsId/channels", HelpAppScope::kSpace}},
      pages());
  return bundle;
}

}  // namespace ruk::help
