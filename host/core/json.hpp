#pragma once
// The JSON rules of the host: what counts as a valid records file, decoding bridge messages, and
// writing a text as a JavaScript/JSON string literal.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tmr {

// One JSON value with optional whitespace around it. A byte-order mark, an empty text, trailing
// bytes or invalid UTF-8 make it invalid. Validates in place when the string has kReadPadding
// spare capacity behind its bytes, otherwise on a padded copy.
bool isJsonText(const std::string& text);

// A decoded JSON object whose text fields can be read without copying them.
class JsonObject {
 public:
  // Nothing when the text is not JSON or is JSON that is not an object.
  static std::optional<JsonObject> parse(std::string_view text);

  JsonObject(JsonObject&&) noexcept;
  JsonObject& operator=(JsonObject&&) noexcept;
  ~JsonObject();

  // The text value of the key; nothing when the key is missing or its value is not text. The view
  // lives as long as this object.
  std::optional<std::string_view> text(std::string_view key) const;

 private:
  struct Impl;
  explicit JsonObject(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The text as a double-quoted literal with quotes, backslashes and control characters escaped;
// bytes that are not UTF-8 become U+FFFD so the literal is always valid script text.
std::string jsonStringLiteral(std::string_view text);

}  // namespace tmr
