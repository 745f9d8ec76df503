#include "core/base/json.hpp"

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

TEST(JsonObject, ReadsFlatListsOfTextsAndWholeNumbers) {
  auto message =
      JsonObject::parse(R"({"a":[0, "x\n" ,123456789,""],"e":[],"n":[-1],"f":[1.5],"h":[1e2],)"
                        R"("d":[[1]],"o":[{}],"b":[1234567890],"t":"y","t":[1]})");
  ASSERT_TRUE(message);
  auto a = message->list("a");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 4u);
  EXPECT_TRUE((*a)[0].isNumber && (*a)[0].number == 0);
  EXPECT_TRUE(!(*a)[1].isNumber && (*a)[1].text == "x\n");
  EXPECT_EQ((*a)[2].number, 123456789u);
  EXPECT_TRUE(!(*a)[3].isNumber && (*a)[3].text.empty());
  EXPECT_TRUE(message->list("e") && message->list("e")->empty());
  for (const char* key : {"n", "f", "h", "d", "o", "b", "missing"}) {
    EXPECT_FALSE(message->list(key)) << key;
  }
  EXPECT_FALSE(message->text("t")) << "the last of repeated keys counts";
  EXPECT_EQ(message->list("t")->size(), 1u);
  EXPECT_FALSE(JsonObject::parse(R"({"g":[01]})")) << "not JSON at all";
}

TEST(JsonTextsOfKey, FindsTheTextsOfAKeyAtAnyDepth) {
  const std::string doc =
      R"({"entries":[{"files":[{"path":"証憑/a.pdf","size":3},{"p\u0061th":"証憑/\"b\".pdf"}]},)"
      R"({"path":1,"x":{"path":["not","a text"]}}],"path":"top"})";
  EXPECT_EQ(jsonTextsOfKey(doc, "path"),
            (std::vector<std::string>{"証憑/a.pdf", "証憑/\"b\".pdf", "top"}));
  EXPECT_TRUE(jsonTextsOfKey(R"({"path":"a")", "path").empty()) << "cut short";
  EXPECT_TRUE(jsonTextsOfKey(R"({"path":"a"} x)", "path").empty()) << "trailing bytes";
  EXPECT_TRUE(jsonTextsOfKey(std::string(100000, '[') + std::string(100000, ']'), "path").empty());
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
}

// The inputs where a reader most easily goes wrong, in one place: each is checked as a records
// file and, where it is valid, as the text field of a bridge message.
TEST(Json, TrickyInputs) {
  struct Case {
    const char* name;
    std::string json;
    bool valid;
    std::string decoded = "";  // the text a valid string decodes to
  };
  const std::string deepArrays = std::string(100000, '[') + std::string(100000, ']');
  std::string deepObjects;
  for (int i = 0; i < 100000; ++i) deepObjects += "{\"a\":";
  deepObjects += "1" + std::string(100000, '}');
  const std::vector<Case> cases = {
      {"lone high surrogate", R"("a\ud83d")", true, "a\xEF\xBF\xBD"},
      {"lone low surrogate", R"("\ude00b")", true,
       "\xEF\xBF\xBD"
       "b"},
      {"high surrogate before a plain escape", R"("\ud83d\n")", true, "\xEF\xBF\xBD\n"},
      {"two high surrogates, then a low one", R"("\ud83d\ud83d\ude00")", true,
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"surrogate pair", R"("\uD83D\uDE00")", true, "\xF0\x9F\x98\x80"},
      {"escaped NUL", R"("a\u0000b")", true, std::string("a\0b", 3)},
      {"raw NUL", std::string("\"a\0b\"", 5), false},
      {"raw NUL after the value", std::string("1\0", 2), false},
      {"deep arrays", deepArrays, true},
      {"deep arrays, one closer too many", deepArrays + "]", false},
      {"deep arrays, one left open", deepArrays.substr(0, deepArrays.size() - 1), false},
      {"deep objects", deepObjects, true},
      {"number at the very end", "-12.5e+3", true},
      {"number cut in its fraction", "[1.", false},
      {"number cut in its exponent", "1e", false},
      {"number cut after its sign", "-", false},
      {"string ending in a backslash", "\"abc\\", false},
      {"string ending in an escaped quote", "\"abc\\\"", false},
      {"string ending in an escaped backslash", "\"abc\\\\\"", true, "abc\\"},
      {"escape cut in its hex digits", "\"\\u12", false},
      {"overlong slash", "\"\xC0\xAF\"", false},
      {"overlong three-byte slash", "\"\xE0\x80\xAF\"", false},
      {"overlong four-byte slash", "\"\xF0\x80\x80\xAF\"", false},
      {"high surrogate in UTF-8", "\"\xED\xA0\xBD\"", false},
      {"low surrogate in UTF-8", "\"\xED\xBF\xBF\"", false},
      {"surrogate pair in UTF-8 (CESU-8)", "\"\xED\xA0\xBD\xED\xB8\x80\"", false},
      {"UTF-8 outside strings", "[\xC3\xA9]", false},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"empty text", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isJsonText(c.json), c.valid);
    const std::string message = "{\"op\":\"save\",\"data\":" + c.json + "}";
    auto decoded = JsonObject::parse(message);
    EXPECT_EQ(decoded.has_value(), c.valid);
    if (decoded && !c.json.empty() && c.json[0] == '"') {
      EXPECT_EQ(decoded->text("data"), c.decoded);
    }
  }
}

// The UTF-8 check skips plain ASCII in runs: each sequence at every place before, across and
// after a run, and cut off at the very end.
TEST(JsonUtf8, EverySequenceIsCheckedWhereverItStands) {
  const std::pair<std::string, bool> sequences[] = {
      {"\xC3\xA9", true},          {"\xE6\x97\xA5", true},
      {"\xE0\xA0\x80", true},      {"\xED\x9F\xBF", true},
      {"\xEF\xBF\xBF", true},      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false}, {"\x80", false},
      {"\xE6\x97", false},         {"\xE6\x41\x41", false},
      {"\xC1\xBF", false},         {"\xED\xA0\x80", false},
      {"\xF0\x8F\xBF\xBF", false}};
  for (const auto& [sequence, valid] : sequences) {
    for (std::size_t before = 0; before < 40; ++before) {
      for (std::size_t after : {0, 1, 15, 16, 17}) {
        const std::string text =
            "\"" + std::string(before, 'a') + sequence + std::string(after, 'b');
        SCOPED_TRACE(::testing::PrintToString(sequence) + " after " + std::to_string(before));
        // A byte that is not UTF-8 just past the end must never be looked at.
        const std::string whole = text + "\"\xFF";
        EXPECT_EQ(isJsonText(std::string_view(whole).substr(0, whole.size() - 1)), valid);
        EXPECT_FALSE(isJsonText(text)) << "cut off before the closing quote";
      }
    }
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
