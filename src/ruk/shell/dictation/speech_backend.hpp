// What dictation needs of the platform's speech recognition: the permissions, the locales a
// recogniser serves, the user's locale, and recognisers that run one session from the microphone.
// Every operation except `request_permissions` runs on the main thread, and a recogniser delivers
// its results there. This build has no recogniser (`NoSpeechBackend`); tests bring their own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"

namespace ruk::shell::dictation {

// The reason a command failed, sent to the page as a bare string.
enum class DictationError { kNotAllowed, kUnavailable, kFailed };
[[nodiscard]] std::string_view error_code(DictationError error);

// The recogniser's code for "no speech detected".
inline constexpr int kNoSpeechCode = 1110;

struct RecognitionResult {
  std::string text;  // the whole best transcription so far
  bool is_final = false;
};

struct RecognitionError {
  int code = 0;
};

// One call of a recognition's result handler: a result, an error, or both.
using ResultHandler = std::function<void(std::optional<RecognitionResult>, std::optional<RecognitionError>)>;

// A running session: audio flowing into a recognition.
class RecognitionSession {
 public:
  virtual ~RecognitionSession() = default;
  // Stops the microphone and ends the audio; the recognition then finishes what it has.
  virtual void stop_audio() = 0;
  // Abandons the recognition.
  virtual void cancel() = 0;
};

class Recogniser {
 public:
  virtual ~Recogniser() = default;
  // Whether it can recognise right now.
  [[nodiscard]] virtual bool is_available() = 0;
  // Starts the microphone and the recognition; "failed" when the input has no audio channel or the
  // audio does not start (nothing stays installed then).
  [[nodiscard]] virtual Result<std::unique_ptr<RecognitionSession>, DictationError> start(ResultHandler on_result) = 0;
};

class SpeechBackend {
 public:
  virtual ~SpeechBackend() = default;
  // Speech recognition first, then the microphone; may wait for the user. Any thread but the main one.
  [[nodiscard]] virtual bool request_permissions() = 0;
  [[nodiscard]] virtual std::vector<std::string> supported_locales() = 0;
  [[nodiscard]] virtual std::string current_locale() = 0;
  // None when the platform cannot make one for the identifier.
  [[nodiscard]] virtual std::unique_ptr<Recogniser> make_recogniser(const std::string& locale_identifier) = 0;
};

// No recogniser on this platform: every language is unavailable.
class NoSpeechBackend final : public SpeechBackend {
 public:
  bool request_permissions() override { return true; }
  std::vector<std::string> supported_locales() override { return {}; }
  std::string current_locale() override { return {}; }
  std::unique_ptr<Recogniser> make_recogniser(const std::string&) override { return nullptr; }
};

// Underscores as hyphens, ASCII letters lower-cased.
[[nodiscard]] std::string normalise_locale_tag(std::string_view tag);
// The part of a normalised tag before its first "-".
[[nodiscard]] std::string_view language_subtag(std::string_view normalised);
// The supported identifier (as the platform spells it) that serves the tag: an exact match; else,
// when the user's locale shares the tag's language, the user's locale; else the first of the same
// language.
[[nodiscard]] std::optional<std::string> match_locale(std::string_view tag, const std::vector<std::string>& supported,
                                                      std::string_view current_locale);

}  // namespace ruk::shell::dictation
