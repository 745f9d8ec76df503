// A bounded random run over the two inputs that come from outside: bridge messages and the
// records file. Nothing may crash or throw, and every answer must stay valid script text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <simdjson.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <random>

#include "core/base/json.hpp"
#include "core/bridge/bridge.hpp"
#include "core/store/record_store.hpp"
#include "fake_platform.hpp"

namespace tmr {
namespace {

using testing::FakeServices;
using testing::FakeView;
using testing::spit;
using testing::TempDir;

const std::vector<std::string> kSeeds = {
    R"({"op":"save","data":"{\"a\":[1,2,{\"b\":\"\u3042\"}]}"})",
    R"({"op":"open","url":"https://example.com/x?y=1"})",
    R"({"op":"export","name":"tamarino_2026.csv","text":"\ufeffa,b\r\n1,2"})",
    R"({"op":"reveal"})",
    R"([{"op":"save"}])",
    R"({"op":"save","data":"x","op":"open"})",
};

std::string mutate(std::string text, std::mt19937& random) {
  std::uniform_int_distribution<int> byte(0, 255);
  int edits = 1 + static_cast<int>(random() % 8);
  for (int i = 0; i < edits; ++i) {
    std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    switch (random() % 5) {
      case 0:
        if (at < text.size()) text[at] = static_cast<char>(byte(random));
        break;
      case 1:
        text.insert(at, 1, static_cast<char>(byte(random)));
        break;
      case 2:
        if (at < text.size()) text.erase(at, 1 + random() % 4);
        break;
      case 3:
        text.insert(at, std::string_view("\"{}[]:,\\u0000\xEF\xBB\xBF").substr(random() % 10, 2));
        break;
      default:
        text.resize(at);
    }
  }
  return text;
}

// Where simdjson may rightly disagree: it rejects lone surrogate escapes and numbers out of range,
// which the grammar allows.
bool outsideSimdjson(const std::string& text) {
  int digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (text.compare(i, 2, "\\u") == 0 && i + 3 < text.size() && (text[i + 2] | 0x20) == 'd' &&
        std::string_view("89abcdefABCDEF").find(text[i + 3]) != std::string_view::npos) {
      return true;  // a surrogate escape, maybe without its other half
    }
    digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
    if (digits >= 16) return true;
    if ((c == 'e' || c == 'E') && i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') return true;
  }
  return false;
}

// simdjson's answer whether the text is JSON, with its value in `root`; nothing where it refuses
// a text it may rightly refuse.
std::optional<bool> simdjsonAccepts(simdjson::dom::parser& parser, const std::string& text,
                                    simdjson::dom::element& root) {
  simdjson::padded_string padded(text);
  if (parser.parse(padded).get(root) == simdjson::SUCCESS) return true;
  if (outsideSimdjson(text)) return std::nullopt;
  return false;
}

// A decoded message against simdjson's decoding of the same text: the same answer, and where it is
// an object, the same text (the last of repeated keys) or no text for every key.
void expectSameMessage(simdjson::dom::parser& parser, const std::string& text) {
  simdjson::dom::element root;
  std::optional<bool> reference = simdjsonAccepts(parser, text, root);
  std::optional<JsonObject> ours = JsonObject::parse(text);
  if (!reference) return;
  simdjson::dom::object object;
  if (!*reference || root.get(object) != simdjson::SUCCESS) {
    EXPECT_FALSE(ours) << text;
    return;
  }
  ASSERT_TRUE(ours) << text;
  std::map<std::string_view, std::optional<std::string_view>> last;
  for (auto field : object) {
    std::string_view value;
    last[field.key] = field.value.get(value) == simdjson::SUCCESS
                          ? std::optional<std::string_view>(value)
                          : std::nullopt;
  }
  for (const auto& [key, value] : last) EXPECT_EQ(ours->text(key), value) << text;
}

TEST(Fuzz, MessagesNeverCrashAndAnswersStayValid) {
  TempDir dir;
  FakeView view;
  FakeServices services;
  services.dialogAnswer = dir.path() / "export.csv";
  HostContext host{dir.path(), view, services, [] { return LocalTime{2026, 1, 5, 0, 0, 0}; }, "\n"};
  std::mt19937 random(20260105);
  simdjson::dom::parser parser;
  for (int i = 0; i < 4000; ++i) {
    std::string message = mutate(kSeeds[random() % kSeeds.size()], random);
    expectSameMessage(parser, message);
    EXPECT_NO_THROW({
      onMessage(host, message);
      view.runTasks();
    }) << message;
  }
  for (const std::string& message : view.sent) {
    EXPECT_TRUE(message.starts_with(R"({"callback":"__native)")) << message;
  }
}

TEST(Fuzz, RecordsFilesNeverCrashAndValidTextComesBackUnchanged) {
  TempDir dir;
  std::mt19937 random(7);
  const std::string seed = "{\n \"entries\": [\n  {\"amount\": 1200, \"memo\": \"\\u3042\"}\n ]\n}";
  simdjson::dom::parser parser;
  for (int i = 0; i < 2000; ++i) {
    std::string content = mutate(seed, random);
    spit(recordsPath(dir.path()), content);
    std::string loaded;
    EXPECT_NO_THROW(loaded = loadInitialJSON(dir.path(), LocalTime{2026, 1, 5, 0, 0, i % 60}));
    EXPECT_TRUE(loaded == content || loaded == "null");
    EXPECT_EQ(loaded == content, isJsonText(content));
    simdjson::dom::element root;
    if (std::optional<bool> reference = simdjsonAccepts(parser, content, root)) {
      EXPECT_EQ(loaded == content, *reference) << content;
    }
  }
}

// Drops the file's pages from the page cache, so that reading it waits for the disk.
void evict(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// A file of some megabytes, read from the page cache and from the disk: the text comes back whole,
// and a fault in its last bytes is still seen.
TEST(RecordsRead, LargeFileComesBackWholeAndItsLastBytesAreChecked) {
  TempDir dir;
  const fs::path records = recordsPath(dir.path());
  std::string content = "[";
  for (int i = 0; content.size() < (3u << 20); ++i) {
    content += (i ? ",\n" : "") + std::string("{\"memo\": \"打ち合わせ \\\"東京\\\"\", \"n\": ") +
               std::to_string(i) + "}";
  }
  content += "]";
  std::string faulty = content;
  faulty[faulty.size() - 4] = '\x01';
  int second = 0;
  for (bool fromDisk : {false, true}) {
    spit(records, content);
    if (fromDisk) evict(records);
    EXPECT_TRUE(loadInitialJSON(dir.path(), LocalTime{2026, 1, 5, 0, 0, second++}) == content);
    spit(records, faulty);
    if (fromDisk) evict(records);
    EXPECT_EQ(loadInitialJSON(dir.path(), LocalTime{2026, 1, 5, 0, 0, second++}), "null");
  }
}

// simdjson's view of the store document's shape: an object whose last "entries" is a list and
// whose last "settings", if any, is an object.
bool storeShaped(simdjson::dom::element root) {
  simdjson::dom::object object;
  if (root.get(object) != simdjson::SUCCESS) return false;
  std::optional<simdjson::dom::element_type> entries, settings;
  for (auto field : object) {
    if (field.key == "entries") entries = field.value.type();
    if (field.key == "settings") settings = field.value.type();
  }
  return entries == simdjson::dom::element_type::ARRAY &&
         (!settings || settings == simdjson::dom::element_type::OBJECT);
}

// Short texts of every kind and a long records file, with lone surrogates and long numbers that
// only simdjson refuses.
TEST(Fuzz, ValidationAgreesWithSimdjson) {
  std::mt19937 random(99);
  std::string records = "{\n \"entries\": [";
  for (int i = 0; i < 6; ++i) {
    records += i ? ",\n  {" : "\n  {";
    records += "\"id\": \"e" + std::to_string(i) + "\", \"amount\": " + std::to_string(1200 + i) +
               ".5e-2, \"memo\": \"打ち合わせ \\\"東京\\\" \\\\\\u3042\\ud800\", \"ok\": true}";
  }
  records += "\n ],\n \"settings\": {\"n\": null, \"x\": [false, -0, []]}\n}";
  const std::vector<std::string> seeds = {
      "{\"a\": [1, -2.5, 3e2, true, false, null, \"s\\n\\\"\\u3042\"], \"b\": {}}",
      "[[], {\"k\": [{\"x\": \"\xE6\x97\xA5\"}]}, 0, -0.0]", "\"\\ud83d\\ude00\"", " 12 ", records};
  ASSERT_TRUE(isJsonText(records));
  simdjson::dom::parser parser;
  for (int i = 0; i < 20000; ++i) {
    std::string text = mutate(seeds[random() % seeds.size()], random);
    simdjson::dom::element root;
    bool ours = isJsonText(text);
    if (std::optional<bool> reference = simdjsonAccepts(parser, text, root)) {
      EXPECT_EQ(ours, *reference) << text;
      EXPECT_EQ(isStoreDocument(text), *reference && storeShaped(root)) << text;
    }
  }
}

TEST(Fuzz, ErrorTextsAlwaysBecomeJsonLiterals) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 5000; ++i) {
    std::string text(random() % 24, '\0');
    for (char& c : text) c = static_cast<char>(byte(random));
    EXPECT_TRUE(isJsonText(jsonStringLiteral(text)));
  }
}

}  // namespace
}  // namespace tmr
