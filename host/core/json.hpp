#pragma once
// The JSON rules of the host: what counts as a valid records file, decoding bridge messages, and
// writing a text as a JavaScript/JSON string literal.
//
// Validation follows the RFC 8259 grammar exactly. It accepts every \uXXXX escape, lone surrogates
// included, because the page's JSON.stringify writes them for texts cut between the two halves
// of a surrogate pair; numbers are checked for their form, not their range.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tmr {

// One JSON value with optional whitespace around it. A byte-order mark, an empty text, trailing
// bytes or invalid UTF-8 make it invalid.
bool isJsonText(std::string_view text);

// The grammar's state part way through a text, so that checking can go on as more bytes arrive.
class JsonScanner {
 public:
  enum class Step { complete, more, bad };
  // Goes on from where the last run stopped; `text` holds every byte so far, not only the new
  // ones. With `oneValue` it stops after the first complete value.
  Step run(std::string_view text, bool final, bool oneValue);
  std::size_t position() const { return at_; }

 private:
  enum class Expect : unsigned char {
    value,
    firstMember,
    member,
    colon,
    firstElement,
    separator,
    end
  };
  std::size_t at_ = 0;
  Expect expect_ = Expect::value;
  Expect afterString_ = Expect::separator;
  bool inString_ = false;
  bool failed_ = false;
  std::string open_;  // '{' or '[' for each open container
};

// Checks a records file while it is being read, so that checking overlaps the disk and each piece
// is checked while it is still in the cache. It works on blocks of 64 bytes: one pass finds the
// quotes, backslashes, control bytes, whitespace and punctuation of a block as bit masks, which
// give the strings and the tokens between them; the grammar then only looks at the tokens.
class JsonTextValidator {
 public:
  // The vector instructions that find tokens; a processor without the ones asked for gets plain
  // ones. Only tests ask for narrower than the widest.
  enum class Vectors { widest, avx2, plain };
  explicit JsonTextValidator(Vectors vectors = Vectors::widest);

  void feed(std::string_view soFar);
  // The same answer as isJsonText for the whole text.
  bool finish(std::string_view text);

  // Where finding tokens has got to; kept between pieces.
  struct Blocks {
    std::size_t scanned = 0;     // blocks looked at up to here
    std::uint64_t inString = 0;  // all ones when the last block ended inside a string
    bool escapedNext = false;    // the next block starts with an escaped byte
    bool scalarBefore = false;   // the last block ended inside a number or literal
    bool failed = false;         // a raw control byte in a string or a bad escape
    // Where the tokens of the blocks looked at last are, from `tokensFrom` on.
    std::vector<std::uint32_t> tokens;
    std::size_t tokenCount = 0;
    std::size_t tokensFrom = 0;
  };
  using FindTokens = void (*)(Blocks&, std::string_view text, bool final);

 private:
  enum class Expect : unsigned char { value, firstMember, member, colon, firstElement, separator };
  bool scanBlocks(std::string_view text, bool final);
  bool takeTokens(std::string_view text, bool final);
  void checkUtf8(std::string_view soFar, bool final);

  FindTokens findTokens_;
  Blocks blocks_;
  // How many of the tokens the grammar has taken: it stops early to wait for a number or literal
  // that runs into bytes not read yet.
  std::size_t nextToken_ = 0;
  Expect expect_ = Expect::value;
  std::string open_;  // '{' or '[' for each open container
  bool failed_ = false;
  std::size_t checked_ = 0;  // UTF-8 checked up to here
  bool utf8Valid_ = true;
};

// A decoded JSON object with its text fields unescaped to UTF-8.
class JsonObject {
 public:
  // Nothing when the text is not JSON or is JSON that is not an object.
  static std::optional<JsonObject> parse(std::string_view text);

  // The text value of the key; nothing when the key is missing or its value is not text. As in the
  // page's JSON.parse, the last of repeated keys counts. A lone surrogate decodes to U+FFFD, as
  // the page's own UTF-8 encoder writes it.
  std::optional<std::string_view> text(std::string_view key) const;

 private:
  std::unique_ptr<char[]> texts_;  // the unescaped keys and texts, one after another
  std::vector<std::pair<std::string_view, std::optional<std::string_view>>> fields_;
};

// The text as a double-quoted literal with quotes, backslashes and control characters escaped;
// bytes that are not UTF-8 become U+FFFD so the literal is always valid script text.
std::string jsonStringLiteral(std::string_view text);

}  // namespace tmr
