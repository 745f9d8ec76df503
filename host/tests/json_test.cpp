#include "core/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tmr {
namespace {

TEST(JsonObject, ReadsTextFieldsAndRejectsOtherValues) {
  auto message = JsonObject::parse(R"({"op":"save","data":"a\"\\\n\u3042","n":1,"nul":null})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text("op"), "save");
  EXPECT_EQ(message->text("data"), "a\"\\\nあ");
  EXPECT_FALSE(message->text("n"));
  EXPECT_FALSE(message->text("nul"));
  EXPECT_FALSE(message->text("missing"));
  for (const char* text : {"", "[]", "\"x\"", "null", "{", "{} 1", "\xEF\xBB\xBF{}"}) {
    EXPECT_FALSE(JsonObject::parse(text)) << text;
  }
}

TEST(JsonObject, DecodesEscapesLikeThePageEncodesText) {
  auto message = JsonObject::parse(
      R"({"t":"\ud83d\ude00|\ud800|\udc00x|\u00e9\/","op":"open","op":"save","n":"x","n":2})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text("t"), "\xF0\x9F\x98\x80|\xEF\xBF\xBD|\xEF\xBF\xBDx|\xC3\xA9/");
  EXPECT_EQ(message->text("op"), "save") << "the last of repeated keys counts";
  EXPECT_FALSE(message->text("n"));
}

TEST(IsJsonText, FollowsTheGrammar) {
  for (const char* valid :
       {"0", "-0", "-12.5e+10", "1E-2", "1e400", "123456789012345678901234567890", "true", "\"\"",
        "\"\\ud800\"", "\"\\u00E9\\/\\b\\f\\n\\r\\t\"", "[]", "{}", " [ 1 , [ ] , { } ] ",
        "{\"a\":{\"b\":[true,false,null]},\"c\":\"\xE6\x97\xA5\"}"}) {
    EXPECT_TRUE(isJsonText(valid)) << valid;
  }
  for (const char* invalid : {"",
                              " ",
                              "01",
                              "1.",
                              ".5",
                              "-",
                              "+1",
                              "1e",
                              "1e+",
                              "tru",
                              "nul",
                              "True",
                              "\"\\x\"",
                              "\"\\u12\"",
                              "\"\\u12G4\"",
                              "\"a\tb\"",
                              "\"unterminated",
                              "[1,]",
                              "[,1]",
                              "{\"a\":1,}",
                              "{\"a\" 1}",
                              "{1:2}",
                              "{\"a\"}",
                              "[1 2]",
                              "{\"a\":[}",
                              "]",
                              "[",
                              "1 2",
                              "\xEF\xBB\xBF"
                              "1",
                              "\"\xC3\x28\"",
                              "\"\xED\xA0\x80\"",
                              "NaN",
                              "[Infinity]"}) {
    EXPECT_FALSE(isJsonText(invalid)) << invalid;
  }
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(isJsonText(deep)) << "nesting has no fixed limit";
  EXPECT_FALSE(isJsonText(deep + "]"));
}

constexpr JsonTextValidator::Vectors kAllVectors[] = {JsonTextValidator::Vectors::widest,
                                                      JsonTextValidator::Vectors::avx2,
                                                      JsonTextValidator::Vectors::plain};

// The checker works on 64-byte blocks and, while a file is read, on pieces of it: every case sits
// at every offset across two block boundaries and is also fed in pieces cut at every length.
TEST(IsJsonText, SameAnswerAtEveryOffsetAndCut) {
  struct Case {
    const char* open;
    std::string middle;
    const char* close;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"[\"", "\\\"", "\"]", true},
      {"[\"", "\\\\", "\"]", true},
      {"[\"", "\\\\\\\\\\\"", "\"]", true},
      {"[\"", "\\/\\b\\u12aB\\ud800", "\"]", true},
      {"[\"", "\xE6\x97\xA5\xF0\x9F\x98\x80", "\"]", true},
      {"[\"", "\\", "\"]", false},
      {"[\"", "\\\\\\", "\"]", false},
      {"[\"", "\\x", "\"]", false},
      {"[\"", "\\u12", "\"]", false},
      {"[\"", "\\u12G4", "\"]", false},
      {"[\"", "\"", "\"]", false},
      {"[\"", std::string(1, '\0'), "\"]", false},
      {"[\"", "\n", "\"]", false},
      {"[\"", "\xC3", "\"]", false},
      {"[\"", "\xE6\x97", "\"]", false},
      {"[\"", "\xED\xA0\x80", "\"]", false},
      {"[", "-123.5e+7, true, null, false", "]", true},
      {"{\"k\":", "0", "}", true},
      {"[", "tru", "]", false},
      {"[", "12x", "]", false},
      {"[", "1\\", "]", false},
      {"[", "1 2", "]", false},
      {"[", "1\"a\"", "]", false},
      {"[", "\"a\"x", "]", false},
      {"[", "\x01", "]", false},
      {"[", "\xC3\xA9", "]", false},
  };
  for (const Case& c : cases) {
    for (std::size_t offset = 50; offset < 140; ++offset) {
      std::string text = c.open + std::string(offset, ' ') + c.middle;
      text += std::string(offset % 7, ' ') + c.close;
      ASSERT_EQ(isJsonText(text), c.valid) << offset << ": " << text;
      for (auto vectors : kAllVectors) {
        for (std::size_t piece : {1, 5, 64, 1000}) {
          JsonTextValidator validator(vectors);
          for (std::size_t cut = piece; cut < text.size(); cut += piece) {
            validator.feed(std::string_view(text).substr(0, cut));
          }
          ASSERT_EQ(validator.finish(text), c.valid)
              << offset << " in pieces of " << piece << " with vectors " << int(vectors);
        }
      }
    }
  }
  // A number longer than a block that reaches the end of the bytes read so far.
  const std::string longNumber = "[" + std::string(300, '7') + "]";
  JsonTextValidator validator;
  validator.feed(std::string_view(longNumber).substr(0, 200));
  EXPECT_TRUE(validator.finish(longNumber));
}

TEST(JsonStringLiteral, IsValidJsonThatDecodesToTheText) {
  for (std::string text : {std::string("plain"), std::string("\"quoted\" \\ back"),
                           std::string("line\nfeed\r\ttab\x01\x1f\x7f"), std::string("日本語"),
                           std::string("sep\xE2\x80\xA8\xE2\x80\xA9"), std::string("nul\0x", 5)}) {
    std::string literal = jsonStringLiteral(text);
    auto decoded = JsonObject::parse("{\"k\":" + literal + "}");
    ASSERT_TRUE(decoded) << literal;
    EXPECT_EQ(decoded->text("k"), text);
  }
  EXPECT_EQ(jsonStringLiteral("\xFF"
                              "a\xC3"),
            "\"\\ufffda\\ufffd\"");
}

}  // namespace
}  // namespace tmr
