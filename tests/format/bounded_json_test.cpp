// The bounded reader for JSON from outside: how deep it goes, what it keeps, and that its errors
// read like the parser's own.
#include "format/bounded_json.h"

#include <gtest/gtest.h>

namespace tibbly {
namespace {

std::string nested(size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(BoundedJson, NestingIsBounded) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty: parses
  };
  const std::string deep = nested(3'000'000);  // 6 MB, a few kilobytes zipped
  const Case cases[] = {
      {"64 levels", nested(64), ""},
      {"65 levels", nested(65), "parse error at line 1, column 65: nesting deeper than 64 levels"},
      {"millions of levels", deep, "parse error at line 1, column 65: nesting deeper than 64 levels"},
      {"objects count too", std::string(64, '[') + "{\"a\":1}" + std::string(64, ']'),
       "parse error at line 1, column 65: nesting deeper than 64 levels"},
      {"on a later line", "{\n\"x\": " + nested(70) + "}", "parse error at line 2, column 69: nesting deeper than 64 levels"},
      {"brackets in strings do not count", "[\"" + std::string(100, '[') + "\\\"[[\"]", ""},
      {"a syntax error before the depth", "[1,,]" + nested(100), "parse error at line 1, column 4: *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parsed = parseBoundedJson(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed.ok()) << parsed.error();
    } else if (c.error.back() == '*') {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error().rfind(c.error.substr(0, c.error.size() - 1), 0), 0u) << parsed.error();
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
  // The same bound inside a value nobody reads, and in the ordered form the UI uses.
  EXPECT_FALSE(parseBoundedJson("{\"frames\":{},\"meta\":" + deep + "}", atlasShape()).ok());
  EXPECT_FALSE(parseBoundedOrderedJson(deep).ok());
}

TEST(BoundedJson, KeepsOnlyWhatTheShapeReads) {
  const std::string atlas = R"({"frames":{"a":{"frame":{"x":1,"y":2,"w":3,"h":4},"sourceSize":{"w":9,"h":9},
    "rotated":false}},"meta":{"app":"packer","layers":[[1,2],[3]]},"frames2":[1,2,3]})";
  auto parsed = parseBoundedJson(atlas, atlasShape());
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(*parsed, nlohmann::json::parse(R"({"frames":{"a":{"frame":{"x":1,"y":2,"w":3,"h":4},"rotated":false}}})"));
  // Without a shape everything is kept, in the file's order for the ordered form.
  auto any = parseBoundedOrderedJson(R"({"z":1,"a":[{"b":null}]})");
  ASSERT_TRUE(any.ok());
  EXPECT_EQ(any->dump(), R"({"z":1,"a":[{"b":null}]})");
  // A value where a record was expected is kept as it is, for the reader to refuse its type.
  auto wrongType = parseBoundedJson(R"({"frames":{"a":{"frame":[1,2]}}})", atlasShape());
  ASSERT_TRUE(wrongType.ok());
  EXPECT_TRUE((*wrongType)["frames"]["a"]["frame"].is_array());
}

TEST(BoundedJson, StrictnessStays) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"record repeats a key", R"({"frames":{},"frames":{}})", "duplicate field `frames`"},
      {"unknown key repeats", R"({"frames":{},"x":1,"x":2})", ""},
      {"a map keeps the last value", R"({"frames":{"a":{"rotated":true},"a":{"trimmed":true}}})", ""},
      {"byte-order mark", "\xEF\xBB\xBF{}", "byte-order mark is not allowed at line 1 column 1"},
      {"trailing text", "{} x", "parse error at line 1, column 4: *"},
      {"comment", "// c\n{}", "parse error at line 1, column 1: *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parsed = parseBoundedJson(c.text, atlasShape());
    if (c.error.empty()) {
      EXPECT_TRUE(parsed.ok()) << parsed.error();
    } else if (c.error.back() == '*') {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error().rfind(c.error.substr(0, c.error.size() - 1), 0), 0u) << parsed.error();
    } else {
      EXPECT_EQ(parsed.ok() ? "" : parsed.error(), c.error);
    }
  }
  auto last = parseBoundedJson(R"({"frames":{"a":{"rotated":true},"a":{"trimmed":true}}})", atlasShape());
  EXPECT_EQ((*last)["frames"]["a"], nlohmann::json::parse(R"({"trimmed":true})"));
}

}  // namespace
}  // namespace tibbly
