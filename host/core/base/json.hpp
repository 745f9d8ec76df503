#pragma once
// The JSON rules of the host: what counts as a valid records file, decoding bridge messages, and
// writing a text as a JavaScript/JSON string literal.
//
// Reading follows the RFC 8259 grammar exactly. It accepts every \uXXXX escape, lone surrogates
// included, because the page's JSON.stringify writes them for texts cut between the two halves
// of a surrogate pair; numbers are checked for their form, not their range.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tmr {

// One JSON value with optional whitespace around it. A byte-order mark, an empty text, trailing
// bytes or invalid UTF-8 make it invalid. Nesting has no fixed limit.
bool isJsonText(std::string_view text);

// Whether the text is a document the page's store writes: a JSON object (as isJsonText) whose
// "entries" is a list and whose "settings", when there is one, is an object. Anything else saved
// over records.json would lose the records at the next start.
bool isStoreDocument(std::string_view text);

// An item of a flat list of texts and whole numbers: the text, or the number when `isNumber`.
struct JsonListItem {
  std::string_view text;
  std::size_t number = 0;
  bool isNumber = false;
};

// Every text value of a member named `key`, at any depth, decoded, in the order of the text;
// nothing when the text is not JSON.
std::vector<std::string> jsonTextsOfKey(std::string_view text, std::string_view key);

// A decoded JSON object with its text fields unescaped to UTF-8.
class JsonObject {
 public:
  // Nothing when the text is not JSON or is JSON that is not an object.
  static std::optional<JsonObject> parse(std::string_view text);

  // The text value of the key; nothing when the key is missing or its value is not text. As in the
  // page's JSON.parse, the last of repeated keys counts. A lone surrogate decodes to U+FFFD, as
  // the page's own UTF-8 encoder writes it.
  std::optional<std::string_view> text(std::string_view key) const;

  // The items of the key's list; nothing when the value is not a list whose items are all texts
  // or whole numbers without sign, fraction or exponent (below a billion). The last key counts.
  std::optional<std::span<const JsonListItem>> list(std::string_view key) const;

 private:
  struct Field {
    std::string_view key;
    std::optional<std::string_view> text;
    std::optional<std::size_t> list;  // into lists_
  };
  std::unique_ptr<char[]> texts_;  // the decoded keys and texts, one after another
  std::vector<Field> fields_;
  std::vector<std::vector<JsonListItem>> lists_;
};

// The text as a double-quoted literal with quotes, backslashes and control characters escaped;
// bytes that are not UTF-8 become U+FFFD so the literal is always valid script text.
std::string jsonStringLiteral(std::string_view text);

// A JSON array of the texts.
std::string jsonStringArray(const std::vector<std::string>& texts);

}  // namespace tmr
