#include "ruk/core/domain/organisation_people.hpp"

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/domain/organisations.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::domain {

SpaceResult<UserPage> list_users(const SpaceServices& services, const Caller& caller,
                                 const std::string& organisation_id, const std::optional<std::string>& search,
                                 const PageReader& read_page) {
  RUK_CHECK(require_path_organisation(caller, organisation_id));
  RUK_CHECK(require_organisation(services, organisation_id));
  const store::PageRequest page = RUK_TRY(read_page());
  std::optional<std::string> text;
  if (search) {
    std::string trimmed(trim_unicode_whitespace(*search));
    if (!trimmed.empty()) text = std::move(trimmed);
  }
  auto people = RUK_TRY(from_store(services.stores.user_store->list_users_after_email(organisation_id, page, text)));
  UserPage out;
  for (const auto& user : people.items) out.items.push_back(RUK_TRY(user_view_with_scim_flags(services, user)));
  out.next_key = std::move(people.next_cursor);
  return out;
}

}  // namespace ruk::domain
