// Image checks and normalisation, image dimensions, retirement and the reclaim jobs.
#include <gtest/gtest.h>

#include <zlib.h>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/blob/memory_blob_store.hpp"
#include "ruk/core/images/image_dimensions.hpp"
#include "ruk/core/images/image_reclaim.hpp"
#include "ruk/core/images/image_store.hpp"
#include "ruk/core/images/raster.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/organisation_store.hpp"

namespace ruk::images {
namespace {

Raster solid(std::uint32_t width, std::uint32_t height, std::uint8_t channels = 3) {
  Raster r{width, height, channels, {}};
  r.pixels.resize(r.row_bytes() * height);
  for (std::size_t i = 0; i < r.pixels.size(); ++i) r.pixels[i] = static_cast<std::uint8_t>(i * 7);
  return r;
}

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG chunk with its length and CRC.
std::string chunk(std::string_view type, std::string_view data) {
  std::string body = std::string(type) + std::string(data);
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

// Inserts a chunk right after IHDR.
std::string with_chunk_after_header(std::string png, std::string_view type, std::string_view data) {
  return png.insert(33, chunk(type, data));
}

// A TIFF block recording one orientation.
std::string exif_orientation_block(std::uint16_t orientation) {
  std::string tiff("II*\0\x08\0\0\0", 8);
  tiff += std::string("\x01\0", 2);                                   // one entry
  tiff += std::string("\x12\x01\x03\0\x01\0\0\0", 8);                 // orientation, SHORT, count 1
  tiff += std::string{static_cast<char>(orientation), 0, 0, 0};       // its value
  tiff += std::string(4, '\0');                                      // no next IFD
  return tiff;
}

std::string jpeg_with_orientation(std::uint32_t width, std::uint32_t height, std::uint16_t orientation) {
  std::string jpeg = encode_jpeg(solid(width, height), 90).value();
  const std::string payload = std::string("Exif\0\0", 6) + exif_orientation_block(orientation);
  const auto length = static_cast<std::uint16_t>(payload.size() + 2);
  std::string app1 = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + payload;
  return jpeg.insert(2, app1);
}

TEST(Images, AvatarsAreShrunkUprightAndRefusedOutsideTheirFormats) {
  struct Case {
    std::uint32_t width, height, stored_width, stored_height;
  };
  for (const auto& c : std::vector<Case>{{1024, 512, 512, 256}, {300, 2000, 77, 512}, {512, 512, 512, 512}}) {
    auto processed = process_image(encode_png(solid(c.width, c.height)).value(), ImageKind::kAvatar);
    ASSERT_TRUE(processed);
    auto back = decode_raster(RasterFormat::kPng, processed->bytes, DecodeLimits{});
    EXPECT_EQ(back->width, c.stored_width);
    EXPECT_EQ(back->height, c.stored_height);
  }
  auto turned = process_image(jpeg_with_orientation(40, 20, 6), ImageKind::kLogo);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->image.format, ImageFormat::kJpg);
  auto upright = decode_raster(RasterFormat::kJpeg, turned->bytes, DecodeLimits{});
  EXPECT_EQ(upright->width, 20u);
  EXPECT_EQ(upright->height, 40u);

  const std::string gif = "GIF89a\x01\0\x01\0\x80\0\0";
  EXPECT_EQ(process_image(gif, ImageKind::kAvatar).error().text, "the file is not a PNG, JPEG or WebP image");
  EXPECT_EQ(process_image(gif, ImageKind::kLogo).error().text, "the file is not a PNG, JPEG, WebP or SVG image");
  const std::string svg = "\xEF\xBB\xBF\n\n  <svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\"/>";
  EXPECT_EQ(process_image(svg, ImageKind::kLogo)->image.format, ImageFormat::kSvg);
  EXPECT_FALSE(process_image(svg, ImageKind::kAvatar));
  EXPECT_EQ(process_image(std::string(encode_png(solid(4, 4)).value()).substr(0, 40), ImageKind::kLogo).error().text,
            "the image is damaged or incomplete");

  auto wide = process_image(encode_png(solid(5000, 10)).value(), ImageKind::kLogo);
  EXPECT_EQ(wide.error().kind, ImageError::Kind::kDimensionsTooLarge);
  EXPECT_EQ(wide.error().limit, 4096u);
  auto webp = process_image(encode_webp_lossless(solid(8, 8, 4)).value(), ImageKind::kAvatar);
  ASSERT_TRUE(webp);
  EXPECT_EQ(webp->image.format, ImageFormat::kWebp);
}

TEST(Images, TheByteLimitIsExact) {
  const std::string png = encode_png(solid(8, 8)).value();
  auto padded = [&](std::size_t total) {
    const std::size_t overhead = png.size() + 12;
    return with_chunk_after_header(png, "ruKp", std::string(total - overhead, 'x'));
  };
  auto at_limit = padded(kMaxImageBytes);
  ASSERT_EQ(at_limit.size(), kMaxImageBytes);
  EXPECT_TRUE(process_image(at_limit, ImageKind::kLogo));
  auto over = process_image(padded(kMaxImageBytes + 1), ImageKind::kLogo);
  EXPECT_EQ(over.error().kind, ImageError::Kind::kTooLarge);
  EXPECT_EQ(over.error().limit, 524'288u);
}

TEST(Images, StoringKeepsOneObjectPerPictureAndRefusesTheLocalOrganisation) {
  ImageServices services;
  services.blobs = std::make_shared<blob::MemoryBlobStore>();
  const std::string png = encode_png(solid(16, 16)).value();
  auto first = store_image(services, "o1", png, ImageKind::kLogo);
  auto second = store_image(services, "o1", png, ImageKind::kLogo);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_TRUE(services.blobs->get_blob_range(image_key("o1", ImageKind::kLogo, image_file_name(*first)), std::nullopt));
  EXPECT_EQ(image_key("o1", ImageKind::kAvatar, "a.png"), "orgs/o1/images/avatars/a.png");
  services.local_organisation = true;
  EXPECT_EQ(store_image(services, "o1", png, ImageKind::kLogo).error().kind, StoreImageError::Kind::kLocalOrganisation);
}

TEST(ImageDimensions, HeadersOrientationAndFallbacks) {
  EXPECT_EQ(read_image_dimensions(encode_png(solid(40, 20)).value()), (store::ImageDimensions{40, 20}));
  EXPECT_EQ(read_image_dimensions(jpeg_with_orientation(40, 20, 6)), (store::ImageDimensions{20, 40}));
  EXPECT_EQ(read_image_dimensions(jpeg_with_orientation(40, 20, 3)), (store::ImageDimensions{40, 20}));
  EXPECT_EQ(read_image_dimensions(std::string("GIF89a\x05\0\x03\0", 10)), (store::ImageDimensions{5, 3}));
  EXPECT_EQ(read_image_dimensions(encode_webp_lossless(solid(7, 9, 4)).value()), (store::ImageDimensions{7, 9}));
  EXPECT_FALSE(read_image_dimensions("plain text"));

  // A damaged header: the chunk walk finds the size, unless an EXIF chunk comes first.
  std::string damaged = encode_png(solid(40, 20)).value();
  damaged[29] ^= 0x55;  // IHDR's CRC
  EXPECT_EQ(read_image_dimensions(damaged), (store::ImageDimensions{40, 20}));
  EXPECT_FALSE(read_image_dimensions(with_chunk_after_header(damaged, "eXIf", exif_orientation_block(6))));
  EXPECT_TRUE(is_dimension_image_type("image/gif"));
  EXPECT_FALSE(is_dimension_image_type("image/svg+xml"));
}

class Reclaim : public ::testing::Test {
 protected:
  Reclaim() {
    memory_ = store::memory::MemoryStore::create(store::memory::MemoryClocks{clock_, clock_});
    stores_ = memory_->stores();
    services_.blobs = std::make_shared<blob::MemoryBlobStore>();
    services_.jobs = std::make_shared<jobs::JobQueue>(
        jobs::JobQueue{stores_.job_store, std::make_shared<jobs::MemoryJobTransport>()});
    services_.clock = clock_;
    store::OrganisationRecord org;
    org.id = "o1";
    org.slug = "o1";
    org.name = "Org";
    EXPECT_TRUE(stores_.organisation_store->create_organisation(org, {}));
  }
  std::string stored(const std::string& bytes) {
    auto image = store_image(services_, "o1", bytes, ImageKind::kLogo);
    EXPECT_TRUE(image);
    return image_file_name(*image);
  }
  jobs::RunOutcome run(const std::string& image, Instant due) {
    ImageReclaimHandler handler(ImageKind::kLogo, stores_, services_);
    jobs::JobContext context;
    return handler.run(context, boost::json::object{{"kind", "logo"}, {"organisation_id", "o1"}, {"image", image},
                                                   {"due_at", format_rfc3339(due)}});
  }
  bool exists(const std::string& key) { return services_.blobs->get_blob_range(key, std::nullopt).has_value(); }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::shared_ptr<store::memory::MemoryStore> memory_;
  store::Stores stores_;
  ImageServices services_;
};

TEST_F(Reclaim, RetiringMovesTheMarkerOnlyLater) {
  const std::string name = stored(encode_png(solid(4, 4)).value());
  const StoredImage image{name.substr(0, 64), ImageFormat::kPng};
  retire_image(services_, "o1", image, ImageKind::kLogo);
  const auto marker = reclaim_due_key("o1", ImageKind::kLogo, name);
  auto due = [&] {
    auto read = services_.blobs->get_blob_range(marker, std::nullopt);
    return parse_rfc3339(blob::read_blob_prefix(*read->body, 64).value()).value();
  };
  const Instant first = due();
  EXPECT_EQ(first, clock_->now().plus(kReclaimAfter));
  clock_->advance(std::chrono::hours(24));
  retire_image(services_, "o1", image, ImageKind::kLogo);
  EXPECT_GT(due(), first);
  const Instant later = due();
  clock_->set(clock_->now().minus(std::chrono::hours(48)));
  retire_image(services_, "o1", image, ImageKind::kLogo);
  EXPECT_EQ(due(), later);
}

// The reclaim deletes an image only when it is due and nothing names it any more.
TEST_F(Reclaim, OnlyUnusedDueImagesGo) {
  const std::string in_use = stored(encode_png(solid(4, 4)).value());
  const std::string unused = stored(encode_png(solid(5, 5)).value());
  ASSERT_TRUE(stores_.organisation_store->set_organisation_logo("o1", store::ImageName{in_use}, clock_->now(), {}));

  EXPECT_EQ(run(in_use, clock_->now())->value().at("reclaimed").as_bool(), false);
  EXPECT_TRUE(exists(image_key("o1", ImageKind::kLogo, in_use)));
  EXPECT_EQ(run(unused, clock_->now().plus(std::chrono::hours(1)))->value().at("reclaimed").as_bool(), false);
  EXPECT_TRUE(exists(image_key("o1", ImageKind::kLogo, unused)));
  EXPECT_EQ(run(unused, clock_->now())->value().at("reclaimed").as_bool(), true);
  EXPECT_FALSE(exists(image_key("o1", ImageKind::kLogo, unused)));
  EXPECT_EQ(run("not-an-image", clock_->now()).error().code, "invalid_payload");
}

}  // namespace
}  // namespace ruk::images
