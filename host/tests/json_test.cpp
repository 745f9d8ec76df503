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
