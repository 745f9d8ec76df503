#include "core/base/json.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace tmr {

namespace {

// The text after a whole-text UTF-8 check, so the grammar only looks at ASCII bytes: any byte from
// 0x80 up is part of a valid sequence, and outside strings the grammar refuses it.
struct Cursor {
  const char* p;
  const char* end;

  bool atEnd() const { return p == end; }
  char peek() const { return *p; }
  void skipWhitespace() {
    while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  }
  bool take(char c) {
    if (p == end || *p != c) return false;
    ++p;
    return true;
  }
};

// Length of the valid UTF-8 sequence at the start of s, or 0 when it is not valid.
std::size_t utf8SequenceLength(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  unsigned char b = byte(0);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (b == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
    if (b == 0xED && byte(1) > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (b == 0xF0 && byte(1) < 0x90) return 0;
    if (b == 0xF4 && byte(1) > 0x8F) return 0;
    return 4;
  }
  return 0;
}

// Whole runs of ASCII are passed sixteen bytes at a time, and the three-byte sequences of
// Japanese text without the general decoder: records.json is mostly these two.
bool validUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  while (p != end) {
    while (end - p >= 16) {
      std::uint64_t a, b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, 8);
      if (((a | b) & 0x8080808080808080u) != 0) break;
      p += 16;
    }
    if (p == end) break;
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
    } else if (((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) && end - p >= 3 &&
               continuation(p[1]) && continuation(p[2])) {
      p += 3;
    } else {
      std::size_t length = utf8SequenceLength(
          std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)));
      if (length == 0) return false;
      p += length;
    }
  }
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits, as after "\u".
bool readHex4(Cursor& c, unsigned& value) {
  if (c.end - c.p < 4) return false;
  value = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hexValue(c.p[i]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  c.p += 4;
  return true;
}

// Writes the code point as UTF-8 at `w` and returns the end of what it wrote.
char* writeUtf8(char* w, unsigned code) {
  if (code < 0x80) {
    *w++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *w++ = static_cast<char>(0xC0 | (code >> 6));
    *w++ = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (code >> 12));
    *w++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (code >> 18));
    *w++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  return w;
}

// The code point of a "\uXXXX" escape whose hex digits were read: a high surrogate takes the low
// one of its pair from the next escape, and a surrogate left alone becomes U+FFFD.
unsigned joinSurrogates(Cursor& c, unsigned code) {
  if (code >= 0xD800 && code <= 0xDBFF && c.end - c.p >= 6 && c.p[0] == '\\' && c.p[1] == 'u') {
    Cursor next{c.p + 2, c.end};
    unsigned low = 0;
    if (readHex4(next, low) && low >= 0xDC00 && low <= 0xDFFF) {
      c = next;
      return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return (code >= 0xD800 && code <= 0xDFFF) ? 0xFFFD : code;
}

// The byte of a one-letter escape, or 0 for a letter that no escape uses.
char escapedByte(char letter) {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// The bytes that end plain text inside a string: the quote, the backslash and the control
// characters. One table look-up a byte keeps the loop below short.
constexpr auto kStringStops = [] {
  std::array<bool, 256> stops{};
  for (int b = 0; b < 0x20; ++b) stops[b] = true;
  stops['"'] = stops['\\'] = true;
  return stops;
}();

// A string from its opening quote to past its closing one. With `out`, its text is written there
// unescaped and `out` is moved past it; the text is never longer than the string. Checking alone
// is a copy of its own, so that its loop does not ask at every byte whether to write.
template <bool Write>
bool readStringAs(Cursor& c, char** out) {
  if (!c.take('"')) return false;
  char* w = Write ? *out : nullptr;
  for (;;) {
    if (c.atEnd()) return false;
    const char ch = *c.p++;
    if (!kStringStops[static_cast<unsigned char>(ch)]) {
      if constexpr (Write) *w++ = ch;
      continue;
    }
    if (ch == '"') break;
    if (ch != '\\' || c.atEnd()) return false;  // a raw control character, or a cut escape
    const char letter = *c.p++;
    if (letter == 'u') {
      unsigned code = 0;
      if (!readHex4(c, code)) return false;
      if constexpr (Write) w = writeUtf8(w, joinSurrogates(c, code));
    } else if (const char plain = escapedByte(letter)) {
      if constexpr (Write) *w++ = plain;
    } else {
      return false;
    }
  }
  if constexpr (Write) *out = w;
  return true;
}

bool readString(Cursor& c, char** out) {
  return out ? readStringAs<true>(c, out) : readStringAs<false>(c, nullptr);
}

void readDigits(Cursor& c) {
  while (!c.atEnd() && isDigit(c.peek())) ++c.p;
}

bool readNumber(Cursor& c) {
  c.take('-');
  if (!c.take('0')) {
    if (c.atEnd() || !isDigit(c.peek())) return false;
    readDigits(c);
  }
  if (c.take('.')) {
    if (c.atEnd() || !isDigit(c.peek())) return false;
    readDigits(c);
  }
  if (c.take('e') || c.take('E')) {
    if (!c.take('+')) c.take('-');
    if (c.atEnd() || !isDigit(c.peek())) return false;
    readDigits(c);
  }
  return true;
}

bool readWord(Cursor& c, std::string_view word) {
  if (std::string_view(c.p, static_cast<std::size_t>(c.end - c.p)).substr(0, word.size()) != word) {
    return false;
  }
  c.p += word.size();
  return true;
}

// A string, number or literal.
bool readScalar(Cursor& c) {
  if (c.atEnd()) return false;
  switch (c.peek()) {
    case '"':
      return readString(c, nullptr);
    case 't':
      return readWord(c, "true");
    case 'f':
      return readWord(c, "false");
    case 'n':
      return readWord(c, "null");
    default:
      return readNumber(c);
  }
}

// A member's key and colon, with the whitespace around them; with `key`, the key is decoded there
// as by readString.
bool readKey(Cursor& c, char** key) {
  c.skipWhitespace();
  if (!readString(c, key)) return false;
  c.skipWhitespace();
  return c.take(':');
}

// The texts of the members named `key`, gathered while a value is read; decoded into `buffer`,
// which holds one decoded key or text at a time (never longer than its source).
struct TextsOfKey {
  std::string_view key;
  char* buffer = nullptr;
  std::vector<std::string> found;
};

// One value with the whitespace before it. The open containers are kept on a stack instead of
// recursing, so nesting has no limit. With `collect`, the texts of its members named so.
bool readValue(Cursor& c, TextsOfKey* collect = nullptr) {
  std::string open;     // '{' or '[' for each open container
  bool wanted = false;  // the value due belongs to a member named `collect->key`
  auto member = [&] {
    if (!collect) return readKey(c, nullptr);
    char* w = collect->buffer;
    if (!readKey(c, &w)) return false;
    wanted = std::string_view(collect->buffer, static_cast<std::size_t>(w - collect->buffer)) ==
             collect->key;
    return true;
  };
  for (;;) {
    // A value is due here.
    c.skipWhitespace();
    if (c.take('{')) {
      c.skipWhitespace();
      if (!c.take('}')) {
        open += '{';
        if (!member()) return false;
        continue;
      }
    } else if (c.take('[')) {
      c.skipWhitespace();
      if (!c.take(']')) {
        open += '[';
        wanted = false;
        continue;
      }
    } else if (wanted && !c.atEnd() && c.peek() == '"') {
      char* w = collect->buffer;
      if (!readString(c, &w)) return false;
      collect->found.emplace_back(collect->buffer, static_cast<std::size_t>(w - collect->buffer));
    } else if (!readScalar(c)) {
      return false;
    }
    wanted = false;
    // A value is complete: close what it completes, up to the next value that is due.
    for (;;) {
      if (open.empty()) return true;
      c.skipWhitespace();
      const bool inObject = open.back() == '{';
      if (c.take(',')) {
        if (inObject && !member()) return false;
        break;
      }
      if (!c.take(inObject ? '}' : ']')) return false;
      open.pop_back();
    }
  }
}

// A flat list of texts and small whole numbers from its opening bracket; texts are decoded as by
// readString. Anything else in it gives nothing and leaves the cursor where it was.
std::optional<std::vector<JsonListItem>> readList(Cursor& c, char** out) {
  const Cursor start = c;
  char* const written = *out;
  auto fail = [&]() -> std::optional<std::vector<JsonListItem>> {
    c = start;
    *out = written;
    return std::nullopt;
  };
  std::vector<JsonListItem> items;
  if (!c.take('[')) return fail();
  c.skipWhitespace();
  if (c.take(']')) return items;
  for (;;) {
    c.skipWhitespace();
    JsonListItem item;
    if (!c.atEnd() && c.peek() == '"') {
      const char* from = *out;
      if (!readString(c, out)) return fail();
      item.text = std::string_view(from, static_cast<std::size_t>(*out - from));
    } else {
      const char* digits = c.p;
      readDigits(c);
      const std::size_t count = static_cast<std::size_t>(c.p - digits);
      if (count == 0 || count > 9 || (count > 1 && digits[0] == '0')) return fail();
      if (!c.atEnd() && (c.peek() == '.' || c.peek() == 'e' || c.peek() == 'E')) return fail();
      for (const char* d = digits; d != c.p; ++d) item.number = item.number * 10 + (*d - '0');
      item.isNumber = true;
    }
    items.push_back(item);
    c.skipWhitespace();
    if (c.take(']')) return items;
    if (!c.take(',')) return fail();
  }
}

}  // namespace

std::vector<std::string> jsonTextsOfKey(std::string_view text, std::string_view key) {
  if (!validUtf8(text)) return {};
  std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
  TextsOfKey texts{key, buffer.get(), {}};
  Cursor c{text.data(), text.data() + text.size()};
  if (!readValue(c, &texts)) return {};
  c.skipWhitespace();
  if (!c.atEnd()) return {};
  return std::move(texts.found);
}

bool isJsonText(std::string_view text) {
  if (!validUtf8(text)) return false;
  Cursor c{text.data(), text.data() + text.size()};
  if (!readValue(c)) return false;
  c.skipWhitespace();
  return c.atEnd();
}

bool isStoreDocument(std::string_view text) {
  if (!validUtf8(text)) return false;
  Cursor c{text.data(), text.data() + text.size()};
  c.skipWhitespace();
  if (!c.take('{')) return false;
  // The first byte of the last value of each key that matters, as in the page's JSON.parse.
  char entries = 0, settings = 0;
  c.skipWhitespace();
  if (!c.take('}')) {
    // Keys are short; a long one is decoded into a buffer of its own size.
    std::string key;
    for (;;) {
      c.skipWhitespace();
      const char* keyStart = c.p;
      if (!readString(c, nullptr)) return false;
      key.resize(static_cast<std::size_t>(c.p - keyStart));
      Cursor again{keyStart, c.p};
      char* w = key.data();
      readString(again, &w);
      key.resize(static_cast<std::size_t>(w - key.data()));
      c.skipWhitespace();
      if (!c.take(':')) return false;
      c.skipWhitespace();
      const char first = c.atEnd() ? 0 : c.peek();
      if (!readValue(c)) return false;
      if (key == "entries") entries = first;
      if (key == "settings") settings = first;
      c.skipWhitespace();
      if (c.take('}')) break;
      if (!c.take(',')) return false;
    }
  }
  c.skipWhitespace();
  return c.atEnd() && entries == '[' && (settings == 0 || settings == '{');
}

std::optional<JsonObject> JsonObject::parse(std::string_view text) {
  if (!validUtf8(text)) return std::nullopt;
  Cursor c{text.data(), text.data() + text.size()};
  JsonObject object;
  // Every decoded text is at most as long as its escaped form, so one buffer the size of the
  // message holds them all.
  object.texts_ = std::make_unique_for_overwrite<char[]>(text.size());
  char* w = object.texts_.get();
  auto since = [&w](const char* start) {
    return std::string_view(start, static_cast<std::size_t>(w - start));
  };
  c.skipWhitespace();
  if (!c.take('{')) return std::nullopt;
  c.skipWhitespace();
  if (!c.take('}')) {
    for (;;) {
      const char* keyStart = w;
      if (!readKey(c, &w)) return std::nullopt;
      const std::string_view key = since(keyStart);
      c.skipWhitespace();
      Field field{key, std::nullopt, std::nullopt};
      if (!c.atEnd() && c.peek() == '"') {
        const char* start = w;
        if (!readString(c, &w)) return std::nullopt;
        field.text = since(start);
      } else if (!c.atEnd() && c.peek() == '[') {
        if (std::optional<std::vector<JsonListItem>> items = readList(c, &w)) {
          field.list = object.lists_.size();
          object.lists_.push_back(std::move(*items));
        } else if (!readValue(c)) {
          return std::nullopt;
        }
      } else if (!readValue(c)) {
        return std::nullopt;
      }
      object.fields_.push_back(field);
      c.skipWhitespace();
      if (c.take('}')) break;
      if (!c.take(',')) return std::nullopt;
    }
  }
  c.skipWhitespace();
  if (!c.atEnd()) return std::nullopt;
  return object;
}

std::optional<std::string_view> JsonObject::text(std::string_view key) const {
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it) {
    if (it->key == key) return it->text;
  }
  return std::nullopt;
}

std::optional<std::span<const JsonListItem>> JsonObject::list(std::string_view key) const {
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it) {
    if (it->key != key) continue;
    if (!it->list) return std::nullopt;
    return lists_[*it->list];
  }
  return std::nullopt;
}

std::string jsonStringLiteral(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    auto c = static_cast<unsigned char>(text[0]);
    std::size_t length = utf8SequenceLength(text);
    if (length == 0) {
      out += "\\ufffd";
      length = 1;
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (length == 3 && c == 0xE2 && static_cast<unsigned char>(text[1]) == 0x80 &&
               (static_cast<unsigned char>(text[2]) & 0xFE) == 0xA8) {
      // U+2028 and U+2029 end a line in older script engines.
      out += (static_cast<unsigned char>(text[2]) == 0xA8) ? "\\u2028" : "\\u2029";
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  out += '"';
  return out;
}

std::string jsonStringArray(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (const std::string& text : texts) {
    if (list.size() > 1) list += ",";
    list += jsonStringLiteral(text);
  }
  return list + "]";
}

}  // namespace tmr
