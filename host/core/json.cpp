#include "json.hpp"

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TMR_WIDE_VECTORS 1
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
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

bool readString(Cursor& c, char** out) { return readStringAs<true>(c, out); }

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

enum class Scan { done, more, bad };

// The rest of a string after its opening quote, or after a stop inside it. Without `final` it may
// stop at the end of the bytes so far, before an escape that is not complete yet.
Scan scanStringRest(Cursor& c, bool final) {
  for (;;) {
    while (c.end - c.p >= 16) {
      unsigned mask = specialBytes16(c.p);
      if (mask != 0) {
        c.p += __builtin_ctz(mask);
        break;
      }
      c.p += 16;
    }
    while (!c.atEnd() && *c.p != '"' && *c.p != '\\' && static_cast<unsigned char>(*c.p) >= 0x20) {
      ++c.p;
    }
    if (c.atEnd()) return final ? Scan::bad : Scan::more;
    char ch = *c.p;
    if (ch == '"') {
      ++c.p;
      return Scan::done;
    }
    if (ch != '\\') return Scan::bad;  // a raw control character
    if (c.end - c.p < 2) return final ? Scan::bad : Scan::more;
    char escape = c.p[1];
    if (escape == 'u') {
      if (c.end - c.p < 6) return final ? Scan::bad : Scan::more;
      for (int i = 2; i < 6; ++i) {
        if (hexValue(c.p[i]) < 0) return Scan::bad;
      }
      c.p += 6;
    } else if (std::strchr("\"\\/bfnrt", escape) && escape != '\0') {
      c.p += 2;
    } else {
      return Scan::bad;
    }
  }
}

bool endsToken(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == ',' || c == ']' || c == '}';
}

bool validUtf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

}  // namespace

// The grammar as a machine that can stop at the end of the bytes so far and go on later: the
// open containers are kept on a stack, so nesting has no limit and nothing recurses.
JsonScanner::Step JsonScanner::run(std::string_view text, bool final, bool oneValue) {
  Cursor c{text.data() + at_, text.data() + text.size()};
  auto stop = [&](Step step) {
    at_ = static_cast<std::size_t>(c.p - text.data());
    if (step == Step::bad) failed_ = true;
    return step;
  };
  if (failed_) return Step::bad;
  for (;;) {
    if (inString_) {
      Scan scan = scanStringRest(c, final);
      if (scan != Scan::done) return stop(scan == Scan::more ? Step::more : Step::bad);
      inString_ = false;
      expect_ = afterString_;
      continue;
    }
    const bool valueDone =
        expect_ == Expect::end || (expect_ == Expect::separator && open_.empty());
    if (valueDone && oneValue) return stop(Step::complete);
    c.skipWhitespace();
    if (c.atEnd()) {
      if (!final) return stop(Step::more);
      return stop(valueDone ? Step::complete : Step::bad);
    }
    const char ch = *c.p;
    switch (expect_) {
      case Expect::value:
        if (ch == '{') {
          ++c.p;
          open_ += '{';
          expect_ = Expect::firstMember;
        } else if (ch == '[') {
          ++c.p;
          open_ += '[';
          expect_ = Expect::firstElement;
        } else if (ch == '"') {
          ++c.p;
          inString_ = true;
          afterString_ = Expect::separator;
        } else {
          // A number or a literal may go on in bytes not read yet.
          const char* start = c.p;
          const char* stopAt = std::find_if(start, c.end, endsToken);
          if (stopAt == c.end && !final) return stop(Step::more);
          Cursor token{start, stopAt};
          bool ok = (ch == 't')   ? readLiteral(token, "true")
                    : (ch == 'f') ? readLiteral(token, "false")
                    : (ch == 'n') ? readLiteral(token, "null")
                                  : readNumber(token);
          if (!ok || token.p != stopAt) return stop(Step::bad);
          c.p = stopAt;
          expect_ = Expect::separator;
        }
        break;
      case Expect::firstMember:
        if (ch == '}') {
          ++c.p;
          open_.pop_back();
          expect_ = Expect::separator;
          break;
        }
        [[fallthrough]];
      case Expect::member:
        if (ch != '"') return stop(Step::bad);
        ++c.p;
        inString_ = true;
        afterString_ = Expect::colon;
        break;
      case Expect::colon:
        if (ch != ':') return stop(Step::bad);
        ++c.p;
        expect_ = Expect::value;
        break;
      case Expect::firstElement:
        if (ch == ']') {
          ++c.p;
          open_.pop_back();
          expect_ = Expect::separator;
        } else {
          expect_ = Expect::value;
        }
        break;
      case Expect::separator:
        if (open_.empty()) {
          expect_ = Expect::end;
        } else if (ch == ',') {
          ++c.p;
          expect_ = open_.back() == '{' ? Expect::member : Expect::value;
        } else if (ch == (open_.back() == '{' ? '}' : ']')) {
          ++c.p;
          open_.pop_back();
        } else {
          return stop(Step::bad);
        }
        break;
      case Expect::end:
        return stop(Step::bad);  // bytes after the value
    }
  }
}

namespace {

// Byte classes, as tables so that checking a token takes no chain of compares.
struct ByteTables {
  bool digit[256] = {};
  bool hex[256] = {};
  bool escape[256] = {};      // may follow a backslash
  bool endsScalar[256] = {};  // may follow a number or literal
};

constexpr ByteTables makeByteTables() {
  ByteTables t;
  for (int c = '0'; c <= '9'; ++c) t.digit[c] = t.hex[c] = true;
  for (int c = 'a'; c <= 'f'; ++c) t.hex[c] = t.hex[c - 'a' + 'A'] = true;
  for (unsigned char c : {'"', '\\', '/', 'b', 'f', 'n', 'r', 't', 'u'}) t.escape[c] = true;
  for (unsigned char c : {' ', '\n', '\r', '\t', ',', ':', '[', ']', '{', '}', '"'}) {
    t.endsScalar[c] = true;
  }
  return t;
}

constexpr ByteTables kBytes = makeByteTables();

inline unsigned char byteAt(const char* p) { return static_cast<unsigned char>(*p); }

// Bit i stands for byte i of a 64-byte block.
struct BlockMasks {
  std::uint64_t quote = 0;
  std::uint64_t backslash = 0;
  std::uint64_t control = 0;  // below 0x20
  std::uint64_t space = 0;
  std::uint64_t punctuation = 0;  // { } [ ] : ,
  std::uint64_t escape = 0;       // " \\ / b f n r t u, which may follow a backslash
  std::uint64_t u = 0;
};

inline BlockMasks blockMasks(const char* p) {
  BlockMasks m;
#if defined(__SSE2__)
  for (int part = 0; part < 4; ++part) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    auto bits = [part](__m128i hits) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)))
             << (16 * part);
    };
    auto is = [&b](char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
    const __m128i control = _mm_set1_epi8(0x1F);
    // Setting bit 5 turns '[' into '{' and ']' into '}', and no other byte into either.
    const __m128i folded = _mm_or_si128(b, _mm_set1_epi8(0x20));
    m.quote |= bits(is('"'));
    m.backslash |= bits(is('\\'));
    m.control |= bits(_mm_cmpeq_epi8(_mm_max_epu8(b, control), control));
    m.space |=
        bits(_mm_or_si128(_mm_or_si128(is(' '), is('\n')), _mm_or_si128(is('\r'), is('\t'))));
    m.punctuation |= bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                                    _mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))),
                                       _mm_or_si128(is(':'), is(','))));
    const __m128i u = is('u');
    m.u |= bits(u);
    m.escape |= bits(
        _mm_or_si128(_mm_or_si128(_mm_or_si128(is('"'), is('\\')), _mm_or_si128(is('/'), is('b'))),
                     _mm_or_si128(_mm_or_si128(is('f'), is('n')),
                                  _mm_or_si128(_mm_or_si128(is('r'), is('t')), u))));
  }
#else
  for (int i = 0; i < 64; ++i) {
    const unsigned char c = byteAt(p + i);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (c == '"') m.quote |= bit;
    if (c == '\\') m.backslash |= bit;
    if (c < 0x20) m.control |= bit;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') m.space |= bit;
    if (c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',') m.punctuation |= bit;
    if (c == 'u') m.u |= bit;
    if (kBytes.escape[c]) m.escape |= bit;
  }
#endif
  return m;
}

#if defined(TMR_WIDE_VECTORS)
// The same masks with the wider vectors of newer processors, chosen at run time.
__attribute__((target("avx2"))) BlockMasks blockMasksAvx2(const char* p) {
  BlockMasks m;
  const __m256i control = _mm256_set1_epi8(0x1F);
  const __m256i bit5 = _mm256_set1_epi8(0x20);
  for (int half = 0; half < 2; ++half) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
    const __m256i folded = _mm256_or_si256(b, bit5);
    const __m256i hits[5] = {
        _mm256_cmpeq_epi8(b, _mm256_set1_epi8('"')),
        _mm256_cmpeq_epi8(b, _mm256_set1_epi8('\\')),
        _mm256_cmpeq_epi8(_mm256_max_epu8(b, control), control),
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8(' ')),
                                        _mm256_cmpeq_epi8(b, _mm256_set1_epi8('\n'))),
                        _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('\r')),
                                        _mm256_cmpeq_epi8(b, _mm256_set1_epi8('\t')))),
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('{')),
                                        _mm256_cmpeq_epi8(folded, _mm256_set1_epi8('}'))),
                        _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8(':')),
                                        _mm256_cmpeq_epi8(b, _mm256_set1_epi8(',')))),
    };
    // Bytes that may follow a backslash, found by their two nibbles: each high nibble has a bit,
    // and the low nibble's entry holds the bits of the high nibbles it goes with.
    const __m256i low = _mm256_and_si256(b, _mm256_set1_epi8(0x0F));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(b, 4), _mm256_set1_epi8(0x0F));
    const __m256i byLow =
        _mm256_shuffle_epi8(_mm256_setr_epi8(0, 0, 0x0D, 0, 8, 8, 4, 0, 0, 0, 0, 0, 2, 0, 4, 1, 0,
                                             0, 0x0D, 0, 8, 8, 4, 0, 0, 0, 0, 0, 2, 0, 4, 1),
                            low);
    const __m256i byHigh =
        _mm256_shuffle_epi8(_mm256_setr_epi8(0, 0, 1, 0, 0, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             1, 0, 0, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0),
                            high);
    const __m256i escapes = _mm256_cmpeq_epi8(
        _mm256_cmpeq_epi8(_mm256_and_si256(byLow, byHigh), _mm256_setzero_si256()),
        _mm256_setzero_si256());
    const __m256i more[2] = {escapes, _mm256_cmpeq_epi8(b, _mm256_set1_epi8('u'))};
    std::uint64_t* moreMasks[2] = {&m.escape, &m.u};
    for (int k = 0; k < 2; ++k) {
      *moreMasks[k] |=
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(more[k])))
          << (32 * half);
    }
    std::uint64_t* masks[5] = {&m.quote, &m.backslash, &m.control, &m.space, &m.punctuation};
    for (int k = 0; k < 5; ++k) {
      *masks[k] |=
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hits[k])))
          << (32 * half);
    }
  }
  return m;
}

__attribute__((target("avx512bw"))) BlockMasks blockMasksAvx512(const char* p) {
  const __m512i b = _mm512_loadu_si512(p);
  const __m512i folded = _mm512_or_si512(b, _mm512_set1_epi8(0x20));
  BlockMasks m;
  m.quote = _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8('"'));
  m.backslash = _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8('\\'));
  m.control = _mm512_cmplt_epu8_mask(b, _mm512_set1_epi8(0x20));
  m.space = _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8(' ')) |
            _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8('\n')) |
            _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8('\r')) |
            _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8('\t'));
  m.punctuation = _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('{')) |
                  _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('}')) |
                  _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8(':')) |
                  _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8(','));
  // Bytes that may follow a backslash, found by their two nibbles: each high nibble has a bit, and
  // the low nibble's entry holds the bits of the high nibbles it goes with.
  const __m512i byLow =
      _mm512_shuffle_epi8(_mm512_set4_epi32(0x01040002, 0, 0x00040808, 0x000D0000),
                          _mm512_and_si512(b, _mm512_set1_epi8(0x0F)));
  const __m512i byHigh =
      _mm512_shuffle_epi8(_mm512_set4_epi32(0, 0, 0x08040200, 0x00010000),
                          _mm512_and_si512(_mm512_srli_epi16(b, 4), _mm512_set1_epi8(0x0F)));
  m.escape = _mm512_test_epi8_mask(byLow, byHigh);
  m.u = _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8('u'));
  return m;
}
#endif

// Bit i is the parity of bits 0 to i: set from an opening quote up to its closing one.
inline std::uint64_t prefixXor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Bit i is set for a byte that follows a backslash that is not itself escaped. A run of backslashes
// escapes every second byte from its start, so runs are told apart by whether they start on an
// even or an odd bit; `carry` says that the first byte is escaped, and is set when the next
// block's first byte is.
inline std::uint64_t escapedBytes(std::uint64_t backslash, bool& carry) {
  constexpr std::uint64_t kEvenBits = 0x5555555555555555;
  backslash &= ~std::uint64_t{carry};
  const std::uint64_t followsEscape = (backslash << 1) | std::uint64_t{carry};
  const std::uint64_t oddStarts = backslash & ~kEvenBits & ~followsEscape;
  std::uint64_t evenStarts = 0;
  carry = __builtin_add_overflow(oddStarts, backslash, &evenStarts);
  return (kEvenBits ^ (evenStarts << 1)) & followsEscape;
}

// The byte after a backslash at `at - 1`: one of the escapes, and four hex digits after a 'u'.
bool validEscape(std::string_view text, std::size_t at) {
  if (at >= text.size() || !kBytes.escape[static_cast<unsigned char>(text[at])]) return false;
  if (text[at] != 'u') return true;
  if (text.size() - at < 5) return false;
  const char* hex = text.data() + at + 1;
  return kBytes.hex[byteAt(hex)] && kBytes.hex[byteAt(hex + 1)] && kBytes.hex[byteAt(hex + 2)] &&
         kBytes.hex[byteAt(hex + 3)];
}

// A number, true, false or null from p up to a byte that may follow a value. It is `more` when
// the bytes so far end inside it, as it may go on, unless they are all there is.
Scan scanScalar(const char* p, const char* end, bool final) {
  const Scan cut = final ? Scan::bad : Scan::more;
  const char* q = p;
  auto literal = [&](std::string_view word) {
    const auto left = static_cast<std::size_t>(end - p);
    if (left < word.size()) return std::memcmp(p, word.data(), left) == 0 ? cut : Scan::bad;
    if (std::memcmp(p, word.data(), word.size()) != 0) return Scan::bad;
    q = p + word.size();
    return Scan::done;
  };
  auto digits = [&] {
    while (q != end && kBytes.digit[byteAt(q)]) ++q;
  };
  Scan scan = Scan::done;
  if (*p == 't') {
    scan = literal("true");
  } else if (*p == 'f') {
    scan = literal("false");
  } else if (*p == 'n') {
    scan = literal("null");
  } else {
    if (*q == '-') ++q;
    if (q == end) return cut;
    if (*q == '0') {
      ++q;
    } else if (kBytes.digit[byteAt(q)]) {
      digits();
    } else {
      return Scan::bad;
    }
    if (q != end && *q == '.') {
      ++q;
      if (q == end) return cut;
      if (!kBytes.digit[byteAt(q)]) return Scan::bad;
      digits();
    }
    if (q != end && (*q == 'e' || *q == 'E')) {
      ++q;
      if (q != end && (*q == '+' || *q == '-')) ++q;
      if (q == end) return cut;
      if (!kBytes.digit[byteAt(q)]) return Scan::bad;
      digits();
    }
  }
  if (scan != Scan::done) return scan;
  if (q == end) return final ? Scan::done : Scan::more;
  return kBytes.endsScalar[byteAt(q)] ? Scan::done : Scan::bad;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

using Blocks = JsonTextValidator::Blocks;

// The positions of the set bits, plus `offset`, written to `out`; it may write up to 64 entries.
// Sixteen are written whether or not there are that many, which saves a branch for each token.
inline std::size_t positionsOf(std::uint64_t bits, std::uint32_t offset, std::uint32_t* out) {
  const int found = std::popcount(bits);
#pragma GCC unroll 16
  for (int k = 0; k < 16; ++k, bits &= bits - 1) out[k] = offset + std::countr_zero(bits);
  for (int k = 16; k < found; ++k, bits &= bits - 1) out[k] = offset + std::countr_zero(bits);
  return static_cast<std::size_t>(found);
}

#if defined(TMR_WIDE_VECTORS)
// The same with AVX-512: sixteen bits at a time pick their positions out of a vector.
__attribute__((target("avx512bw,popcnt"))) inline std::size_t positionsOfAvx512(
    std::uint64_t bits, std::uint32_t offset, std::uint32_t* out) {
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  std::uint32_t* next = out;
  for (int part = 0; part < 4; ++part) {
    const auto chosen = static_cast<std::uint16_t>(bits >> (16 * part));
    const __m512i positions = _mm512_add_epi32(lanes, _mm512_set1_epi32(offset + 16 * part));
    _mm512_storeu_si512(next, _mm512_maskz_compress_epi32(chosen, positions));
    next += std::popcount(chosen);
  }
  return static_cast<std::size_t>(next - out);
}
#endif

// Finds the tokens of a run of blocks that fits the cache, so that the grammar then takes them in
// one loop. Without `final` a block is only looked at once 64 more bytes have come, so the hex
// digits of an escape at its end are there, as is any number shorter than that. Inlined into one
// copy for each kind of vector, so that the masks stay in registers.
[[gnu::always_inline]] inline void findTokens(
    Blocks& s, std::string_view text, bool final, BlockMasks (*masksOf)(const char*),
    std::size_t (*positionsOf)(std::uint64_t, std::uint32_t, std::uint32_t*)) {
  const std::size_t size = text.size();
  const std::size_t from = s.scanned;
  const std::size_t blocks = from < size ? std::min<std::size_t>(512, (size - from) / 64 + 1) : 0;
  // Room for every byte to be a token, and for the last positions written past the count.
  if (s.tokens.size() < blocks * 64 + 16) s.tokens.resize(blocks * 64 + 16);
  // What goes from block to block is kept in locals, so that it stays in registers.
  std::size_t at = from;
  std::uint64_t inStringBefore = s.inString;
  bool escapedNext = s.escapedNext;
  bool scalarBefore = s.scalarBefore;
  std::uint32_t* const tokens = s.tokens.data();
  std::size_t count = 0;
  bool failed = false;
  char tail[64];
  for (std::size_t run = 0; run < blocks; ++run) {
    const char* block = text.data() + at;
    if (at >= size || size - at < (final ? 64 : 128)) {
      if (!final || at >= size) break;
      // The last, short block, padded with spaces, which add no token.
      std::memset(tail, ' ', sizeof tail);
      std::memcpy(tail, block, size - at);
      block = tail;
    }
    const BlockMasks m = masksOf(block);
    const std::uint64_t escaped = escapedBytes(m.backslash, escapedNext);
    for (std::uint64_t u = escaped & m.u; u != 0; u &= u - 1) {
      failed |= !validEscape(text, at + std::countr_zero(u));
    }
    const std::uint64_t quotes = m.quote & ~escaped;
    const std::uint64_t inString = prefixXor(quotes) ^ inStringBefore;
    inStringBefore = (inString >> 63) ? ~std::uint64_t{0} : 0;
    // A byte after a backslash that no escape starts with, or a raw control byte in a string.
    if ((escaped & ~m.escape) | (m.control & inString)) failed = true;
    if (failed) break;
    // Outside strings, every other byte belongs to a number or literal, which is a token where
    // it starts; one run is one token, checked as a whole when the grammar takes it.
    const std::uint64_t scalar = ~(m.punctuation | m.space | m.quote | inString);
    const std::uint64_t scalarStarts = scalar & ~((scalar << 1) | std::uint64_t{scalarBefore});
    scalarBefore = (scalar >> 63) != 0;
    std::uint64_t bits = (m.punctuation & ~inString) | (quotes & inString) | scalarStarts;
    count += positionsOf(bits, static_cast<std::uint32_t>(at - from), tokens + count);
    at += 64;
  }
  s.tokensFrom = from;
  s.tokenCount = count;
  s.scanned = at;
  s.inString = inStringBefore;
  s.escapedNext = escapedNext;
  s.scalarBefore = scalarBefore;
  s.failed = failed;
}

void findTokensBaseline(Blocks& s, std::string_view text, bool final) {
  findTokens(s, text, final, blockMasks, positionsOf);
}

#if defined(TMR_WIDE_VECTORS)
__attribute__((target("avx2,popcnt,bmi"))) void findTokensAvx2(Blocks& s, std::string_view text,
                                                               bool final) {
  findTokens(s, text, final, blockMasksAvx2, positionsOf);
}

__attribute__((target("avx512bw,popcnt,bmi"))) void findTokensAvx512(Blocks& s,
                                                                     std::string_view text,
                                                                     bool final) {
  findTokens(s, text, final, blockMasksAvx512, positionsOfAvx512);
}
#endif

// The widest vectors the processor has, or narrower ones when asked.
JsonTextValidator::FindTokens findTokensWith(JsonTextValidator::Vectors vectors) {
#if defined(TMR_WIDE_VECTORS)
  using Vectors = JsonTextValidator::Vectors;
  __builtin_cpu_init();
  const bool bitOps = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
  if (vectors == Vectors::widest && bitOps && __builtin_cpu_supports("avx512bw")) {
    return findTokensAvx512;
  }
  if (vectors != Vectors::plain && bitOps && __builtin_cpu_supports("avx2")) return findTokensAvx2;
#else
  (void)vectors;
#endif
  return findTokensBaseline;
}

}  // namespace

JsonTextValidator::JsonTextValidator(Vectors vectors) {
  // The processor does not change, so the widest choice is made once.
  static const FindTokens widest = findTokensWith(Vectors::widest);
  findTokens_ = vectors == Vectors::widest ? widest : findTokensWith(vectors);
}

bool JsonTextValidator::scanBlocks(std::string_view text, bool final) {
  while (!failed_ && takeTokens(text, final)) {
    const std::size_t from = blocks_.scanned;
    findTokens_(blocks_, text, final);
    nextToken_ = 0;
    if (blocks_.failed) failed_ = true;
    if (blocks_.scanned == from) break;
  }
  return !failed_;
}

// The grammar over the tokens found so far: a string stands for itself by its opening quote.
bool JsonTextValidator::takeTokens(std::string_view text, bool final) {
  const char* const begin = text.data() + blocks_.tokensFrom;
  const char* const end = text.data() + text.size();
  Expect expect = expect_;
  std::size_t next = nextToken_;
  auto stop = [&](Scan scan) {
    expect_ = expect;
    nextToken_ = next;
    if (scan == Scan::bad) failed_ = true;
    return false;
  };
  // Whether the innermost open container is an object, so that a separator needs no look at
  // the stack.
  bool inObject = !open_.empty() && open_.back() == '{';
  auto open = [&](char c) {
    open_.push_back(c);
    inObject = c == '{';
  };
  auto close = [&] {
    open_.pop_back();
    inObject = !open_.empty() && open_.back() == '{';
    expect = Expect::separator;
  };
  const std::uint32_t* const tokens = blocks_.tokens.data();
  const std::size_t count = blocks_.tokenCount;
  for (; next < count; ++next) {
    const char* token = begin + tokens[next];
    const char c = *token;
    switch (expect) {
      case Expect::firstElement:
        if (c == ']') {
          close();
          break;
        }
        [[fallthrough]];
      case Expect::value:
        if (c == '"') {
          expect = Expect::separator;
        } else if (c == '{') {
          open('{');
          expect = Expect::firstMember;
        } else if (c == '[') {
          open('[');
          expect = Expect::firstElement;
        } else {
          const Scan scan = scanScalar(token, end, final);
          if (scan != Scan::done) return stop(scan);
          expect = Expect::separator;
        }
        break;
      case Expect::firstMember:
        if (c == '}') {
          close();
          break;
        }
        [[fallthrough]];
      case Expect::member:
        if (c != '"') return stop(Scan::bad);
        expect = Expect::colon;
        break;
      case Expect::colon:
        if (c != ':') return stop(Scan::bad);
        expect = Expect::value;
        break;
      case Expect::separator:
        if (c == ',' && !open_.empty()) {
          expect = inObject ? Expect::member : Expect::value;
        } else if (c == (inObject ? '}' : ']') && !open_.empty()) {
          close();
        } else {
          return stop(Scan::bad);  // a wrong separator, or a token after the value
        }
        break;
    }
  }
  expect_ = expect;
  nextToken_ = next;
  return true;
}

void JsonTextValidator::feed(std::string_view soFar) {
  if (scanBlocks(soFar, false)) checkUtf8(soFar, false);
}

// UTF-8 is checked piece by piece while the piece is still in the cache. A cut just before a byte
// that is not a continuation byte splits no sequence, so the pieces are valid exactly when the
// whole is. The last bytes so far may start a sequence that goes on, so the cut goes before the
// last such byte among them; when there is none in reach, checking waits for more.
void JsonTextValidator::checkUtf8(std::string_view soFar, bool final) {
  if (!utf8Valid_) return;
  std::size_t cut = soFar.size();
  if (!final) {
    const std::size_t reach = cut > 4 ? cut - 4 : 0;
    while (cut > reach && isContinuation(soFar[cut - 1])) --cut;
    if (cut == reach) return;
    --cut;
  }
  if (cut <= checked_) return;
  utf8Valid_ = validUtf8(soFar.substr(checked_, cut - checked_));
  checked_ = cut;
}

bool JsonTextValidator::finish(std::string_view text) {
  if (!scanBlocks(text, true)) return false;
  if (blocks_.inString != 0 || expect_ != Expect::separator || !open_.empty()) return false;
  checkUtf8(text, true);
  return utf8Valid_;
}

bool isJsonText(std::string_view text) {
  JsonTextValidator validator;
  return validator.finish(text);
}

namespace {

// One value of a member inside an object, ending where its next separator begins.
bool skipValue(Cursor& c) {
  JsonScanner scanner;
  std::string_view rest(c.p, static_cast<std::size_t>(c.end - c.p));
  if (scanner.run(rest, true, true) != JsonScanner::Step::complete) return false;
  c.p += scanner.position();
  return true;
}

}  // namespace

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
