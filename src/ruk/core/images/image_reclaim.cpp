#include "ruk/core/images/image_reclaim.hpp"

#include <array>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/jobs/builtin_handlers.hpp"
#include "ruk/core/jobs/domain_job_payloads.hpp"
#include "ruk/core/jobs/payload_reader.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/records/image_name.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::images {

namespace {

constexpr std::array<std::string_view, 4> kReclaimFields = {"kind", "organisation_id", "image", "due_at"};
constexpr jobs::PayloadShape kReclaimShape{"ImageReclaimPayload", kReclaimFields, 4};
constexpr std::array<std::string_view, 2> kKinds = {"logo", "avatar"};
constexpr std::uint32_t kUserPage = 200;

jobs::RunOutcome reclaimed(bool done) { return std::optional<boost::json::value>(boost::json::object{{"reclaimed", done}}); }

}  // namespace

jobs::JobPolicy ImageReclaimHandler::policy() const {
  return jobs::policy_from_kind_limits(kind_ == ImageKind::kLogo ? "images.reclaim" : "images.reclaim_avatar", 2);
}

jobs::RunOutcome ImageReclaimHandler::run(jobs::JobContext&, boost::json::value payload) {
  auto fields = jobs::PayloadFields::open(payload, kReclaimShape);
  if (!fields) return fail(jobs::failed_with("invalid_payload", fields.error()));
  auto kind = fields->variant(0, kKinds);
  auto organisation_id = fields->text(1);
  auto image = fields->text(2);
  auto due_at = fields->date_time(3);
  if (!kind || !organisation_id || !image || !due_at)
    return fail(jobs::failed_with("invalid_payload", "the reclaim payload does not read"));
  if ((*kind == 0) != (kind_ == ImageKind::kLogo) || !store::is_image_name(*image))
    return fail(jobs::failed_with("invalid_payload", "the reclaim payload names another kind or no image"));

  const Instant now = services_.clock->now();
  if (*due_at > now) {
    // The queue ran the job before its time: it waits again.
    const jobs::ImageReclaimPayload again{kind_ == ImageKind::kLogo ? jobs::ReclaimedImage::kLogo
                                                                    : jobs::ReclaimedImage::kAvatar,
                                          *organisation_id, *image, *due_at};
    if (auto queued = jobs::enqueue_image_reclaim(services_.jobs.get(), again); !queued)
      return fail(jobs::JobError::retry(queued.error().message));
    return reclaimed(false);
  }

  // A later retirement moved the due time: its own job reclaims the image then.
  const std::string marker = reclaim_due_key(*organisation_id, kind_, *image);
  if (auto read = services_.blobs->get_blob_range(marker, std::nullopt)) {
    auto text = blob::read_blob_prefix(*read->body, 64);
    if (!text) return fail(jobs::JobError::retry(text.error()));
    if (auto at = parse_rfc3339(*text); at && *at > now) return reclaimed(false);
  } else if (read.error().kind != blob::BlobError::Kind::kNotFound) {
    return fail(jobs::JobError::retry(read.error().text()));
  }

  // Still named by a logo or an avatar: it stays.
  const store::ImageName name{*image};
  if (kind_ == ImageKind::kLogo) {
    auto organisation = stores_.organisation_store->get_organisation(*organisation_id);
    if (!organisation) return fail(jobs::JobError::retry(organisation.error().message()));
    if (*organisation && (*organisation)->logo == name) return reclaimed(false);
  } else {
    store::PageRequest page;
    page.limit = kUserPage;
    do {
      auto users = stores_.user_store->list_users_after_email(*organisation_id, page, std::nullopt);
      if (!users) return fail(jobs::JobError::retry(users.error().message()));
      for (const auto& user : users->items)
        if (user.avatar == name) return reclaimed(false);
      page.cursor = users->next_cursor;
    } while (page.cursor);
  }

  if (auto deleted = services_.blobs->delete_blob(image_key(*organisation_id, kind_, *image)); !deleted)
    return fail(jobs::JobError::retry(deleted.error().text()));
  if (auto deleted = services_.blobs->delete_blob(marker); !deleted)
    return fail(jobs::JobError::retry(deleted.error().text()));
  return reclaimed(true);
}

}  // namespace ruk::images
