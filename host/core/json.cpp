#include "json.hpp"

#include <simdjson.h>

#include "file_io.hpp"

namespace tmr {

static_assert(kReadPadding >= simdjson::SIMDJSON_PADDING);

namespace {

// Deeper than any store document, so a valid file is never set aside for its nesting alone.
constexpr std::size_t kMaxDepth = 4096;

bool validates(const char* bytes, std::size_t size) {
  simdjson::dom::parser parser;
  if (parser.allocate(size, kMaxDepth) != simdjson::SUCCESS) return false;
  simdjson::dom::element root;
  return parser.parse(bytes, size, false).get(root) == simdjson::SUCCESS;
}

}  // namespace

bool isJsonText(const std::string& text) {
  if (text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING) {
    return validates(text.data(), text.size());
  }
  simdjson::padded_string padded(text);
  return validates(padded.data(), padded.size());
}

struct JsonObject::Impl {
  simdjson::padded_string bytes;
  simdjson::dom::parser parser;
  simdjson::dom::object object;
};

JsonObject::JsonObject(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;
JsonObject::~JsonObject() = default;

std::optional<JsonObject> JsonObject::parse(std::string_view text) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = simdjson::padded_string(text);
  if (impl->parser.allocate(text.size(), kMaxDepth) != simdjson::SUCCESS) return std::nullopt;
  simdjson::dom::element root;
  if (impl->parser.parse(impl->bytes).get(root) != simdjson::SUCCESS) return std::nullopt;
  if (root.get_object().get(impl->object) != simdjson::SUCCESS) return std::nullopt;
  return JsonObject(std::move(impl));
}

std::optional<std::string_view> JsonObject::text(std::string_view key) const {
  std::string_view value;
  if (impl_->object.at_key(key).get_string().get(value) != simdjson::SUCCESS) return std::nullopt;
  return value;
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
