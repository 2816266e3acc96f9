#include "ruk/api/http/files/file_errors.hpp"

#include <boost/json/value.hpp>

#include "ruk/api/http/files/file_views.hpp"
#include "ruk/api/http/store_errors.hpp"

namespace ruk::api::files {

namespace {

class BodyByteStream final : public blob::ByteStream {
 public:
  explicit BodyByteStream(Body body) : body_(std::move(body)) {}

  Result<std::optional<std::string>, std::string> next() override {
    if (body_.is_stream()) return body_.stream()->next();
    if (taken_) return std::optional<std::string>();
    taken_ = true;
    return std::optional<std::string>(std::move(body_.bytes()));
  }

  std::optional<Result<std::optional<std::string>, std::string>> next_for(std::chrono::nanoseconds wait) override {
    if (body_.is_stream()) return body_.stream()->next_for(wait);
    return next();
  }

 private:
  Body body_;
  bool taken_ = false;
};

}  // namespace

ApiError api_error_of(const ruk::files::FileError& error) {
  if (error.store) return api_error_from_store_error(*error.store);
  ApiError e = new_api_error(error.status, error.code, error.message);
  e.field = error.field;
  e.reason = error.reason;
  if (error.details) e.details = boost::json::value(*error.details);
  if (error.current) {
    boost::json::object current = std::visit(
        [](const auto& view) {
          if constexpr (std::is_same_v<std::decay_t<decltype(view)>, ruk::files::File>) return file_to_value(view);
          else return folder_to_value(view);
        },
        error.current->view);
    e.details = boost::json::object{{"current", std::move(current)}};
  }
  return e;
}

std::unique_ptr<blob::ByteStream> byte_stream_of(Body body) { return std::make_unique<BodyByteStream>(std::move(body)); }

}  // namespace ruk::api::files
