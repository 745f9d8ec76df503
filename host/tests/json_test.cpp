#include "core/json.hpp"

#include <gtest/gtest.h>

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
