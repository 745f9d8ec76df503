// A bounded random run over the two inputs that come from outside: bridge messages and the
// records file. Nothing may crash or throw, and every answer must stay valid script text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <simdjson.h>
#include <unistd.h>

#include <random>

#include "core/bridge.hpp"
#include "core/json.hpp"
#include "core/record_store.hpp"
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

TEST(Fuzz, MessagesNeverCrashAndAnswersStayValid) {
  TempDir dir;
  FakeView view;
  FakeServices services;
  services.dialogAnswer = dir.path() / "export.csv";
  HostContext host{dir.path(), view, services, [] { return LocalTime{2026, 1, 5, 0, 0, 0}; }, "\n"};
  std::mt19937 random(20260105);
  for (int i = 0; i < 4000; ++i) {
    std::string message = mutate(kSeeds[random() % kSeeds.size()], random);
    EXPECT_NO_THROW({
      onMessage(host, message);
      view.runTasks();
    }) << message;
  }
  for (const std::string& script : view.evaluated) {
    EXPECT_TRUE(script.starts_with("window.__native")) << script;
  }
}

TEST(Fuzz, RecordsFilesNeverCrashAndValidTextComesBackUnchanged) {
  TempDir dir;
  std::mt19937 random(7);
  const std::string seed = "{\n \"entries\": [\n  {\"amount\": 1200, \"memo\": \"\\u3042\"}\n ]\n}";
  for (int i = 0; i < 2000; ++i) {
    std::string content = mutate(seed, random);
    spit(recordsPath(dir.path()), content);
    std::string loaded;
    EXPECT_NO_THROW(loaded = loadInitialJSON(dir.path(), LocalTime{2026, 1, 5, 0, 0, i % 60}));
    EXPECT_TRUE(loaded == content || loaded == "null");
    EXPECT_EQ(loaded == content, isJsonText(content));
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

// A file of many read pieces is checked as it is read, from the page cache on this thread and
// from the disk while a second thread reads: the text comes back whole, and a fault in its last
// bytes is still seen.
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

// Where simdjson may rightly disagree: it rejects lone surrogate escapes and numbers out of range,
// which the grammar allows.
bool outsideSimdjson(const std::string& text) {
  if (text.find("\\u") != std::string::npos) return true;
  int digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
    if (digits >= 16) return true;
    if ((c == 'e' || c == 'E') && i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') return true;
  }
  return false;
}

TEST(Fuzz, ValidationAgreesWithSimdjson) {
  std::mt19937 random(99);
  const std::vector<std::string> seeds = {
      "{\"a\": [1, -2.5, 3e2, true, false, null, \"s\\n\\\"\\u3042\"], \"b\": {}}",
      "[[], {\"k\": [{\"x\": \"\xE6\x97\xA5\"}]}, 0, -0.0]", "\"\\ud83d\\ude00\"", " 12 "};
  simdjson::dom::parser parser;
  for (int i = 0; i < 20000; ++i) {
    std::string text = mutate(seeds[random() % seeds.size()], random);
    simdjson::padded_string padded(text);
    simdjson::dom::element root;
    bool reference = parser.parse(padded).get(root) == simdjson::SUCCESS;
    bool ours = isJsonText(text);
    if (ours != reference) {
      EXPECT_TRUE(ours && outsideSimdjson(text)) << "disagreement on: " << text;
    }
  }
}

TEST(Fuzz, CheckingInPiecesGivesTheSameAnswer) {
  std::mt19937 random(5);
  const std::vector<std::string> seeds = {
      "{\"a\": [1, -2.5e-3, true, false, null, \"s\\n\\\"\\u3042\\ud83d\\ude00\"], \"b\": {}}",
      "[[], {\"k\": [{\"x\": \"\xE6\x97\xA5\"}]}, 0, -0.0]", " 12 ", "\"\\u00e9\"", "null"};
  for (int i = 0; i < 20000; ++i) {
    std::string text = i % 3 ? mutate(seeds[random() % seeds.size()], random) : seeds[i % 5];
    JsonTextValidator validator;
    for (std::size_t cut = 0; cut < text.size(); cut += 1 + random() % 7) {
      validator.feed(std::string_view(text).substr(0, cut));
    }
    EXPECT_EQ(validator.finish(text), isJsonText(text)) << text;
  }
}

// Records files span many of the checker's 64-byte blocks; the token-at-a-time scanner that reads
// bridge messages is an independent answer for them, lone surrogates and long numbers included.
TEST(Fuzz, LongTextsAgreeWithTheTokenScanner) {
  std::mt19937 random(13);
  std::string seed = "{\n \"entries\": [";
  for (int i = 0; i < 6; ++i) {
    seed += i ? ",\n  {" : "\n  {";
    seed += "\"id\": \"e" + std::to_string(i) + "\", \"amount\": " + std::to_string(1200 + i) +
            ".5e-2, \"memo\": \"打ち合わせ \\\"東京\\\" \\\\\\u3042\\ud800\", \"ok\": true}";
  }
  seed += "\n ],\n \"settings\": {\"n\": null, \"x\": [false, -0, []]}\n}";
  for (int i = 0; i < 20000; ++i) {
    std::string text = i ? mutate(seed, random) : seed;
    JsonScanner scanner;
    const bool reference = scanner.run(text, true, false) == JsonScanner::Step::complete &&
                           simdjson::validate_utf8(text.data(), text.size());
    ASSERT_EQ(isJsonText(text), reference) << text;
    if (i == 0) {
      ASSERT_TRUE(reference) << "the seed itself is valid";
    }
    for (auto vectors : {JsonTextValidator::Vectors::avx2, JsonTextValidator::Vectors::plain}) {
      JsonTextValidator validator(vectors);
      for (std::size_t cut = 0; cut < text.size(); cut += 1 + random() % 150) {
        validator.feed(std::string_view(text).substr(0, cut));
      }
      ASSERT_EQ(validator.finish(text), reference) << int(vectors) << ": " << text;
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
