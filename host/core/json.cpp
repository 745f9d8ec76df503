#include "json.hpp"

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

namespace tmr {

namespace {

// The input after a whole-text UTF-8 check, so the grammar only has to look at ASCII bytes: any
// byte from 0x80 up is part of a valid sequence and may only appear inside strings.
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads four hex digits after "\u".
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

void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The code point of a validated "\\uXXXX" escape whose "\\u" was read, joining a surrogate pair
// and turning a lone surrogate into U+FFFD.
unsigned readEscapedCodePoint(Cursor& c) {
  unsigned code = 0;
  readHex4(c, code);
  if (code >= 0xD800 && code <= 0xDBFF && c.end - c.p >= 6 && c.p[0] == '\\' && c.p[1] == 'u') {
    Cursor low = c;
    low.p += 2;
    unsigned second = 0;
    if (readHex4(low, second) && second >= 0xDC00 && second <= 0xDFFF) {
      c = low;
      return 0x10000 + ((code - 0xD800) << 10) + (second - 0xDC00);
    }
  }
  return (code >= 0xD800 && code <= 0xDFFF) ? 0xFFFD : code;
}

// One bit for each of the 16 bytes that ends a plain run inside a string: a quote, a backslash
// or a control character.
inline unsigned specialBytes16(const char* p) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i control = _mm_set1_epi8(0x1F);
  const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
                                       _mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
#else
  unsigned mask = 0;
  for (int i = 0; i < 16; ++i) {
    auto b = static_cast<unsigned char>(p[i]);
    if (b == '"' || b == '\\' || b < 0x20) mask |= 1u << i;
  }
  return mask;
#endif
}

// A string from its opening quote to after its closing quote. With `out`, the unescaped UTF-8 is
// written through it: plain bytes go sixteen at a time and are stored before they are looked at,
// so the buffer needs 16 bytes of room behind the longest possible result.
template <bool Write>
bool readStringAs(Cursor& c, char** out) {
  if (!c.take('"')) return false;
  char* w = Write ? *out : nullptr;
  for (;;) {
    if (c.end - c.p >= 16) {
      if constexpr (Write) std::memcpy(w, c.p, 16);
      unsigned mask = specialBytes16(c.p);
      if (mask == 0) {
        c.p += 16;
        if constexpr (Write) w += 16;
        continue;
      }
      int plain = __builtin_ctz(mask);
      c.p += plain;
      if constexpr (Write) w += plain;
    } else {
      if (c.atEnd()) return false;
      if (*c.p != '"' && *c.p != '\\' && static_cast<unsigned char>(*c.p) >= 0x20) {
        if constexpr (Write) *w++ = *c.p;
        ++c.p;
        continue;
      }
    }
    char ch = *c.p++;
    if (ch == '"') break;
    if (ch != '\\') return false;  // a raw control character
    if (c.atEnd()) return false;
    char escape = *c.p++;
    char plain = 0;
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        plain = escape;
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u': {
        if (c.end - c.p < 4) return false;
        for (int i = 0; i < 4; ++i) {
          if (hexValue(c.p[i]) < 0) return false;
        }
        if constexpr (!Write) {
          c.p += 4;
          break;
        }
        std::string piece;
        appendUtf8(piece, readEscapedCodePoint(c));
        std::memcpy(w, piece.data(), piece.size());
        w += piece.size();
        break;
      }
      default:
        return false;
    }
    if (Write && plain) *w++ = plain;
  }
  if constexpr (Write) *out = w;
  return true;
}

bool readString(Cursor& c, char** out) {
  return out ? readStringAs<true>(c, out) : readStringAs<false>(c, nullptr);
}

bool readNumber(Cursor& c) {
  c.take('-');
  if (c.atEnd()) return false;
  if (c.peek() == '0') {
    ++c.p;
  } else if (isDigit(c.peek())) {
    while (!c.atEnd() && isDigit(c.peek())) ++c.p;
  } else {
    return false;
  }
  if (c.take('.')) {
    if (c.atEnd() || !isDigit(c.peek())) return false;
    while (!c.atEnd() && isDigit(c.peek())) ++c.p;
  }
  if (!c.atEnd() && (c.peek() == 'e' || c.peek() == 'E')) {
    ++c.p;
    if (!c.take('+')) c.take('-');
    if (c.atEnd() || !isDigit(c.peek())) return false;
    while (!c.atEnd() && isDigit(c.peek())) ++c.p;
  }
  return true;
}

bool readLiteral(Cursor& c, std::string_view word) {
  if (static_cast<std::size_t>(c.end - c.p) < word.size()) return false;
  if (std::memcmp(c.p, word.data(), word.size()) != 0) return false;
  c.p += word.size();
  return true;
}

// A member's key and colon, with the whitespace around them.
bool readKey(Cursor& c, char** key) {
  c.skipWhitespace();
  if (!readString(c, key)) return false;
  c.skipWhitespace();
  if (!c.take(':')) return false;
  c.skipWhitespace();
  return true;
}

// One value, nested to any depth, without recursion: the open containers are kept on a stack.
bool skipValue(Cursor& c) {
  std::string open;  // '{' or '[' for each open container
  for (;;) {
    // A value starts here.
    if (c.atEnd()) return false;
    switch (c.peek()) {
      case '{':
        ++c.p;
        c.skipWhitespace();
        if (!c.take('}')) {
          open += '{';
          if (!readKey(c, nullptr)) return false;
          continue;
        }
        break;
      case '[':
        ++c.p;
        c.skipWhitespace();
        if (!c.take(']')) {
          open += '[';
          continue;
        }
        break;
      case '"':
        if (!readString(c, nullptr)) return false;
        break;
      case 't':
        if (!readLiteral(c, "true")) return false;
        break;
      case 'f':
        if (!readLiteral(c, "false")) return false;
        break;
      case 'n':
        if (!readLiteral(c, "null")) return false;
        break;
      default:
        if (!readNumber(c)) return false;
    }
    // After a value: close containers or go on to the next member or element.
    for (;;) {
      if (open.empty()) return true;
      c.skipWhitespace();
      if (c.take(',')) {
        if (open.back() == '{') {
          if (!readKey(c, nullptr)) return false;
        } else {
          c.skipWhitespace();
        }
        break;
      }
      if (!c.take(open.back() == '{' ? '}' : ']')) return false;
      open.pop_back();
    }
  }
}

bool validUtf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

}  // namespace

bool isJsonText(std::string_view text) {
  if (!validUtf8(text)) return false;
  Cursor c{text.data(), text.data() + text.size()};
  c.skipWhitespace();
  if (!skipValue(c)) return false;
  c.skipWhitespace();
  return c.atEnd();
}

std::optional<JsonObject> JsonObject::parse(std::string_view text) {
  if (!validUtf8(text)) return std::nullopt;
  Cursor c{text.data(), text.data() + text.size()};
  JsonObject object;
  // Every decoded text is at most as long as its escaped form, so one buffer the size of the
  // message holds them all; it is left uninitialised, as it is written before it is read.
  object.texts_.reset(new char[text.size() + 16]);
  char* w = object.texts_.get();
  c.skipWhitespace();
  if (!c.take('{')) return std::nullopt;
  c.skipWhitespace();
  if (!c.take('}')) {
    for (;;) {
      char* keyStart = w;
      if (!readKey(c, &w)) return std::nullopt;
      std::string_view key(keyStart, static_cast<std::size_t>(w - keyStart));
      std::optional<std::string_view> value;
      if (!c.atEnd() && c.peek() == '"') {
        char* valueStart = w;
        if (!readString(c, &w)) return std::nullopt;
        value = std::string_view(valueStart, static_cast<std::size_t>(w - valueStart));
      } else if (!skipValue(c)) {
        return std::nullopt;
      }
      object.fields_.emplace_back(key, value);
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
    if (it->first == key) return it->second;
  }
  return std::nullopt;
}

namespace {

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

}  // namespace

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

}  // namespace tmr
