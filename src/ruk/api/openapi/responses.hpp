// Building the responses of an operation: one entry per answer, the three standard responses
// that recur with the same text, and the response lists that several operations share, each
// written once here. Plain functions.
#pragma once

#include <cstdint>
#include <string>

#include "ruk/api/openapi/document.hpp"

namespace ruk::api::openapi {

using ResponseEntry = std::pair<std::string, Response>;

// "503": "`unavailable`: the database is briefly unavailable; retry after `Retry-After` seconds".
[[nodiscard]] ResponseEntry standard_503();
// "500": "`internal`".
[[nodiscard]] ResponseEntry standard_500();
// "401": "`unauthenticated`".
[[nodiscard]] ResponseEntry standard_401();

// An answer with a JSON body of the named component schema.
[[nodiscard]] ResponseEntry json_answer(std::uint16_t status, std::string description, std::string schema);
// An error answer: JSON, `ErrorBody`.
[[nodiscard]] ResponseEntry error_answer(std::uint16_t status, std::string description);
// An answer without a body.
[[nodiscard]] ResponseEntry bare_answer(std::uint16_t status, std::string description);
// An answer with a body of another media type or an inline schema.
[[nodiscard]] ResponseEntry media_answer(std::uint16_t status, std::string description, std::string media_type,
                                         Schema schema);

// Sign-in steps that finish with a session or ask for the second factor.
[[nodiscard]] ResponseList login_step_responses();
// Browser navigations answered with a redirect.
[[nodiscard]] ResponseList browser_redirect_responses();
// Confirming the person before a step-up action.
[[nodiscard]] ResponseList step_up_confirm_responses();
// Finishing the enrolment of one's own second factor, and removing one.
[[nodiscard]] ResponseList second_factor_enrolment_responses();
[[nodiscard]] ResponseList second_factor_removal_responses();
// Reading and changing an organisation's sign-in policy.
[[nodiscard]] ResponseList login_config_responses();
// Reading and changing an organisation's AI settings.
[[nodiscard]] ResponseList ai_settings_responses();
// The providers' callbacks of an app's sign-in.
[[nodiscard]] ResponseList app_sign_in_callback_responses();

[[nodiscard]] ResponseList space_archive_responses();
[[nodiscard]] ResponseList share_link_settings_responses();
[[nodiscard]] ResponseList chat_callback_responses();
[[nodiscard]] ResponseList notification_settings_responses();
[[nodiscard]] ResponseList organisation_conversation_settings_responses();
[[nodiscard]] ResponseList ask_settle_responses();
[[nodiscard]] ResponseList trash_entry_responses();
[[nodiscard]] ResponseList trash_purge_responses();

[[nodiscard]] ResponseList search_responses();
[[nodiscard]] ResponseList data_export_request_responses();
[[nodiscard]] ResponseList flow_block_responses();
[[nodiscard]] ResponseList flow_follow_responses();
[[nodiscard]] ResponseList platform_event_responses();
[[nodiscard]] ResponseList message_reaction_responses();
[[nodiscard]] ResponseList profile_responses();
[[nodiscard]] ResponseList conversation_archive_responses();
[[nodiscard]] ResponseList space_conversation_settings_responses();

}  // namespace ruk::api::openapi
