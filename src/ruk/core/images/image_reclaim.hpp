// The jobs that remove a retired logo or avatar once its time has come: "images.reclaim" and
// "images.reclaim_avatar". When a job runs it checks again that no logo (or no person's avatar)
// of the organisation names the image, and that no later retirement moved the image's due time;
// only then are the image and its marker deleted. Handlers hold no mutable state.
#pragma once

#include <memory>

#include "ruk/core/images/image_store.hpp"
#include "ruk/core/jobs/job_handler.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::images {

class ImageReclaimHandler final : public jobs::JobHandler {
 public:
  ImageReclaimHandler(ImageKind kind, store::Stores stores, ImageServices services)
      : kind_(kind), stores_(std::move(stores)), services_(std::move(services)) {}
  jobs::JobPolicy policy() const override;
  // Answers {"reclaimed": true} when the image was deleted, false when it stays.
  jobs::RunOutcome run(jobs::JobContext& context, boost::json::value payload) override;

 private:
  ImageKind kind_;
  store::Stores stores_;
  ImageServices services_;
};

}  // namespace ruk::images
