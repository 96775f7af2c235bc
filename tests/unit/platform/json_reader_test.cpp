// The typed reader's refusal texts, for parsed values and for stored text.
#include "platform/json_reader.hpp"
#include "support/json_test_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace json = brevalon::json;

using brevalon::testing::Rec;
const json::RecordSpec<Rec>& spec() { return brevalon::testing::rec_spec(); }

// A complete record in object form, with one member replaced or added.
std::string obj(const std::string& replace_key = "", const std::string& with = "") {
  const std::vector<std::pair<std::string, std::string>> base = {
      {"id", R"("a")"}, {"t", "1.5"},  {"q", R"(["x","y"])"}, {"idx", "2"},
      {"ts", "3"},      {"b", "true"}, {"port", "4"},         {"s", R"("z")"}};
  std::string out = "{";
  bool replaced = false;
  for (const auto& [k, v] : base) {
    std::string value = v;
    if (k == replace_key) {
      replaced = true;
      if (with.empty()) continue;  // drop the member
      value = with;
    }
    if (out.size() > 1) out += ",";
    out += "\"" + k + "\":" + value;
  }
  if (!replace_key.empty() && !replaced) out += ",\"" + replace_key + "\":" + with;
  return out + "}";
}

std::string value_result(const std::string& text) {
  auto r = json::read_record<Rec>(nlohmann::json::parse(text), spec());
  return r ? std::string("ok") : r.error().display();
}

std::string text_result(std::string_view text) {
  auto r = json::read_record_text<Rec>(text, spec());
  return r ? std::string("ok") : r.error().display();
}

struct Case {
  std::string input;
  std::string expected;
};

// --- parsed values (command arguments) -----------------------------------------

TEST(JsonReaderValue, RefusalTexts) {
  const std::vector<Case> cases = {
      {obj(), "ok"},
      {obj("extra", R"({"deep":[1,2]})"), "ok"},
      {obj("id", "null"), "ok"},
      {obj("id"), "ok"},
      {obj("t", "7"), "ok"},
      {obj("t", "-7"), "ok"},
      {obj("q", "[]"), "ok"},
      {obj("idx", "18446744073709551615"), "ok"},
      {obj("port", "65535"), "ok"},
      {obj("port", "0"), "ok"},
      // wrong kinds, with every description of the value found
      {obj("t", "null"), "invalid type: null, expected f64"},
      {obj("t", R"("1")"), "invalid type: string \"1\", expected f64"},
      {obj("b", "1"), "invalid type: integer `1`, expected a boolean"},
      {obj("b", "-1"), "invalid type: integer `-1`, expected a boolean"},
      {obj("b", "2.5"), "invalid type: floating point `2.5`, expected a boolean"},
      {obj("b", "[]"), "invalid type: sequence, expected a boolean"},
      {obj("b", "{}"), "invalid type: map, expected a boolean"},
      {obj("s", "false"), "invalid type: boolean `false`, expected a string"},
      {obj("s", "null"), "invalid type: null, expected a string"},
      {obj("id", "5"), "invalid type: integer `5`, expected a string"},
      {obj("q", R"("x")"), "invalid type: string \"x\", expected a sequence"},
      {obj("q", R"(["x",5])"), "invalid type: integer `5`, expected a string"},
      {obj("q", R"([null])"), "invalid type: null, expected a string"},
      // unsigned ranges and integers against floats
      {obj("port", "65536"), "invalid value: integer `65536`, expected u16"},
      {obj("port", "-1"), "invalid value: integer `-1`, expected u16"},
      {obj("port", "8990.5"), "invalid type: floating point `8990.5`, expected u16"},
      {obj("port", "4455.0"), "invalid type: floating point `4455.0`, expected u16"},
      {obj("port", R"("8990")"), "invalid type: string \"8990\", expected u16"},
      {obj("idx", "-1"), "invalid value: integer `-1`, expected usize"},
      {obj("ts", "-1"), "invalid value: integer `-1`, expected u64"},
      {obj("idx", "2.0"), "invalid type: floating point `2.0`, expected usize"},
      {obj("idx", "2e0"), "invalid type: floating point `2.0`, expected usize"},
      {obj("ts", "18446744073709551616"), "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {obj("ts", "1e300"), "invalid type: floating point `1e300`, expected u64"},
      // missing fields: the first in declaration order; optional and defaulted ones may be absent
      {obj("t"), "missing field `t`"},
      {R"({"late":true})", "missing field `t`"},
      {R"({"tT":1})", "missing field `t`"},
      // keys are read in ascending byte order: "b" fails before "port"
      {obj("port", "-1").substr(0, obj("port", "-1").size() - 1) + R"(,"b":0})",
       "invalid type: integer `0`, expected a boolean"},
      // array form
      {R"([null,1,[],2,3,true,4,"s"])", "ok"},
      {R"([null,1,[],2,3,true,4,"s",false])", "ok"},
      {R"([null,1,[],2,3,true,4])", "invalid length 7, expected struct Rec with 9 elements"},
      {R"([])", "invalid length 0, expected struct Rec with 9 elements"},
      {R"([null,1,[],2,3,true,4,"s",false,1])", "invalid length 10, expected fewer elements in array"},
      {R"([null,null,[],2,3,true,4])", "invalid type: null, expected f64"},
      // neither object nor array
      {"null", "invalid type: null, expected struct Rec"},
      {"true", "invalid type: boolean `true`, expected struct Rec"},
      {"12", "invalid type: integer `12`, expected struct Rec"},
      {R"("x\"y")", "invalid type: string \"x\\\"y\", expected struct Rec"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_result(c.input), c.expected) << c.input;
}

TEST(JsonReaderValue, ReadsValuesAndAppliesAbsentRules) {
  auto r = json::read_record<Rec>(nlohmann::json::parse(obj()), spec());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, "a");
  EXPECT_EQ(r->t, 1.5);
  EXPECT_EQ(r->q, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(r->idx, 2u);
  EXPECT_EQ(r->port, 4);
  EXPECT_FALSE(r->late) << "an absent defaulted field takes its absent value";

  auto six = json::read_record<Rec>(nlohmann::json::parse(R"([null,1,[],2,3,true,4,"s"])"), spec());
  ASSERT_TRUE(six);
  EXPECT_FALSE(six->id.has_value());
  EXPECT_FALSE(six->late);
}

TEST(JsonReaderValue, ValuesBuiltInCodeAndNonFiniteFloats) {
  // nlohmann keeps integer literals as signed numbers: still unsigned values.
  nlohmann::json v = {{"t", 1},  {"q", nlohmann::json::array()}, {"idx", 2}, {"ts", 3}, {"b", true}, {"port", 8990},
                      {"s", "x"}};
  EXPECT_TRUE(json::read_record<Rec>(v, spec()));
  v["t"] = std::numeric_limits<double>::infinity();
  auto r = json::read_record<Rec>(v, spec());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "invalid value: floating point `inf`, expected f64");
  v["t"] = std::nan("");
  EXPECT_FALSE(json::read_record<Rec>(v, spec()));
}

TEST(JsonReaderValue, ReadString) {
  EXPECT_EQ(json::read_string(nlohmann::json("t")).value(), "t");
  EXPECT_EQ(json::read_string(nlohmann::json()).error().display(), "invalid type: null, expected a string");
  EXPECT_EQ(json::read_string(nlohmann::json(5u)).error().display(), "invalid type: integer `5`, expected a string");
}

// --- stored text ------------------------------------------------------------------

TEST(JsonReaderText, RefusalTextsWithPositions) {
  const std::vector<Case> cases = {
      {obj(), "ok"},
      {" \t\r\n" + obj() + " \n\t\r", "ok"},
      {R"({"id":null,"t":1,"q":[],"idx":0,"ts":0,"b":false,"port":0,"s":"","x":{"y":[1,{"z":null}]},"late":true})",
       "ok"},
      {R"({"\u0074":1,"q":[],"idx":0,"ts":0,"b":false,"port":0,"s":""})", "ok"},
      // nothing, or only whitespace
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      // trailing characters after the record
      {obj() + " x", "trailing characters at line 1 column 75"},
      {obj() + "\n}", "trailing characters at line 2 column 1"},
      // type refusals are placed after the value found
      {R"({"t":null})", "invalid type: null, expected f64 at line 1 column 9"},
      {R"({"t":"1"})", "invalid type: string \"1\", expected f64 at line 1 column 8"},
      {R"({"t":1,"q":{}})", "invalid type: map, expected a sequence at line 1 column 11"},
      {R"({"t":1,"q":[1]})", "invalid type: integer `1`, expected a string at line 1 column 13"},
      {R"({"b":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 11"},
      {R"({"s":[1]})", "invalid type: sequence, expected a string at line 1 column 5"},
      {R"({"port":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 13"},
      {R"({"port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 10"},
      {R"({"port":8990.5})", "invalid type: floating point `8990.5`, expected u16 at line 1 column 14"},
      {R"({"port":"8990"})", "invalid type: string \"8990\", expected u16 at line 1 column 14"},
      {R"({"idx":-0})", "invalid type: floating point `-0.0`, expected usize at line 1 column 9"},
      {R"({"idx":2.0})", "invalid type: floating point `2.0`, expected usize at line 1 column 10"},
      {R"({"ts":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 26"},
      {R"({"ts":-9223372036854775808})",
       "invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 26"},
      {R"({"ts":-9223372036854775809})",
       "invalid type: floating point `-9.223372036854776e18`, expected u64 at line 1 column 26"},
      // missing and duplicate fields
      {R"({"t":1,"q":[],"idx":0,"ts":0,"b":true,"port":0})", "missing field `s` at line 1 column 47"},
      {"{\n}", "missing field `t` at line 2 column 1"},
      {R"({"t":1,"t":2})", "duplicate field `t` at line 1 column 10"},
      {R"({"late":true,"late":true})", "duplicate field `late` at line 1 column 19"},
      // array form: short, long, trailing comma
      {R"([null,1,[],2,3,true,4,"s"])", "ok"},
      {R"([null,1,[],2,3,true,4])", "invalid length 7, expected struct Rec with 9 elements at line 1 column 22"},
      {R"([null,1,[],2,3,true,4,"s",true,5])", "trailing characters at line 1 column 32"},
      {R"([null,1,[],2,3,true,4,"s",true,])", "trailing comma at line 1 column 32"},
      {R"([null,1,[],2,3,true,4,"s",])", "trailing comma at line 1 column 27"},
      {R"([null,1,[],-2])", "invalid value: integer `-2`, expected usize at line 1 column 13"},
      // not a record
      {"5", "invalid type: integer `5`, expected struct Rec at line 1 column 1"},
      {"null", "invalid type: null, expected struct Rec at line 1 column 4"},
      {R"("s")", "invalid type: string \"s\", expected struct Rec at line 1 column 3"},
      // syntax
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {R"({"t")", "EOF while parsing an object at line 1 column 4"},
      {R"({"t" 1})", "expected `:` at line 1 column 6"},
      {R"({"t":1 "q":[]})", "expected `,` or `}` at line 1 column 8"},
      {R"({"t":1,})", "trailing comma at line 1 column 8"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({"t":})", "expected value at line 1 column 6"},
      {R"({"t":tru})", "expected ident at line 1 column 9"},
      {R"({"t":1,"x":nul)", "EOF while parsing a value at line 1 column 14"},
      {R"({"t":01})", "invalid number at line 1 column 7"},
      {R"({"t":1.})", "invalid number at line 1 column 8"},
      {R"({"t":-})", "invalid number at line 1 column 7"},
      {R"({"t":1e})", "invalid number at line 1 column 8"},
      {R"({"t":1e400})", "number out of range at line 1 column 10"},
      {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
      {R"({"x":"a)", "EOF while parsing a string at line 1 column 7"},
      {"{\"x\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {R"({"x":"\q"})", "invalid escape at line 1 column 8"},
      {R"({"x":"\u12"})", "invalid escape at line 1 column 11"},
      {R"({"x":"\u12)", "EOF while parsing a string at line 1 column 10"},
      {R"({"x":"\u12G4"})", "invalid escape at line 1 column 11"},
      {R"({"x":"\uDC00"})", "lone leading surrogate in hex escape at line 1 column 12"},
      {R"({"x":"\uD800x"})", "unexpected end of hex escape at line 1 column 13"},
      {R"({"x":"\uD800\u0041"})", "lone leading surrogate in hex escape at line 1 column 18"},
      // text is read as bytes: a string holds well-formed UTF-8 only, raw or escaped
      {"{\"x\":\"a\xff\"}", "invalid unicode code point at line 1 column 8"},
      {"{\"x\":\"a\x80\"}", "invalid unicode code point at line 1 column 8"},
      {"{\"x\":\"a\xc0\x80\"}", "invalid unicode code point at line 1 column 8"},          // overlong
      {"{\"x\":\"a\xed\xa0\x80\"}", "invalid unicode code point at line 1 column 8"},      // a surrogate
      {"{\"x\":\"a\xf4\x90\x80\x80\"}", "invalid unicode code point at line 1 column 8"},  // over U+10FFFF
      {"{\"x\":\"a\xe2\x82\"}", "invalid unicode code point at line 1 column 8"},          // cut short
      {"{\"x\xff\":1}", "invalid unicode code point at line 1 column 4"},
      // the first element of a record's array is read as its field, not any value
      {std::string(200, '['), "invalid type: sequence, expected a string at line 1 column 1"},
      {"{\"x\":" + std::string(200, '['), "recursion limit exceeded at line 1 column 132"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_result(c.input), c.expected) << c.input;
}

TEST(JsonReaderText, DecodesEscapesAndNumbers) {
  auto r = json::read_record_text<Rec>(
      R"({"id":"\u00e9\ud83d\ude00\n\"\\\/","t":-1.25e2,"q":["a"],"idx":18446744073709551615,"ts":0,"b":false,"port":65535,"s":"x"})",
      spec());
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->id, "\xc3\xa9\xf0\x9f\x98\x80\n\"\\/");
  EXPECT_EQ(r->t, -125.0);
  EXPECT_EQ(r->idx, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(r->port, 65535);
  EXPECT_FALSE(r->late);
}

TEST(JsonReaderText, FloatsIgnoreTheProcessLocale) {
  // A decimal-comma locale must not change how "1.5e400" or "0.5" read.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  auto r = json::read_record_text<Rec>(obj("t", "0.5"), spec());
  EXPECT_TRUE(r && r->t == 0.5);
  EXPECT_EQ(text_result(obj("t", "1.5e400")), "number out of range at line 1 column 21");
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_LOG_(INFO) << "no decimal-comma locale installed; read in the C locale only";
}

TEST(JsonReaderText, ParseText) {
  auto v = json::parse_text(R"( {"a":[1,-2,2.5,"x",null,true],"b":{}} )");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["a"][1], -2);
  EXPECT_EQ(json::parse_text("{} x").error().display(), "trailing characters at line 1 column 4");
  EXPECT_EQ(json::parse_text("").error().display(), "EOF while parsing a value at line 1 column 0");
  // Nesting is bounded, so no input can exhaust the stack.
  EXPECT_EQ(json::parse_text(std::string(100000, '[')).error().display(),
            "recursion limit exceeded at line 1 column 128");
  EXPECT_TRUE(json::parse_text(std::string(127, '[') + std::string(127, ']')));
  // Well-formed UTF-8 is taken as it is, in values and in keys.
  auto text = json::parse_text("{\"\xc3\xa4\":\"\xe2\x82\xac \xf0\x9f\x98\x80\"}");
  ASSERT_TRUE(text) << text.error().display();
  EXPECT_EQ((*text)["\xc3\xa4"], "\xe2\x82\xac \xf0\x9f\x98\x80");
}

// --- writing ------------------------------------------------------------------------

TEST(JsonWriter, CompactDeclarationOrderAndFloats) {
  Rec r;
  r.id = "\"\\\n\x01/\xc3\xa9";
  r.t = 1;
  r.q = {"a", ""};
  r.idx = 18446744073709551615u;
  r.ts = 0;
  r.port = 65535;
  r.s = "";
  r.late = false;
  EXPECT_EQ(json::write_record(r, spec()),
            "{\"id\":\"\\\"\\\\\\n\\u0001/\xc3\xa9\",\"t\":1.0,\"q\":[\"a\",\"\"],\"idx\":18446744073709551615,"
            "\"ts\":0,\"b\":false,\"port\":65535,\"s\":\"\",\"late\":false}");
  r.t = std::numeric_limits<double>::infinity();
  r.id.reset();
  const std::string text = json::write_record(r, spec());
  EXPECT_NE(text.find("\"id\":null,\"t\":null,"), std::string::npos) << text;
}

TEST(JsonWriter, ShortestRoundTripFloats) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-2.0, "-2.0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {123456.0, "123456.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.25e17, "1.25e17"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e300, "1e300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& [d, text] : cases) {
    EXPECT_EQ(json::format_f64(d), text);
    // Reads back as the same value.
    auto back = json::parse_text(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->get<double>(), d) << text;
  }
}

TEST(JsonWriter, QuoteEscapesOnlyWhatJsonNeeds) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"intro overlay ~!", R"("intro overlay ~!")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"a\nb\tc\x01", R"("a\nb\tc\u0001")"},
      {"\x7f", "\"\x7f\""},
      {"Gr\u00fc\u00dfe", "\"Gr\u00fc\u00dfe\""},    // UTF-8 as it is
      {"bad \xff end", "\"bad \xef\xbf\xbd end\""},  // invalid UTF-8 replaced
  };
  for (const Case& c : cases) EXPECT_EQ(json::quote(c.text), c.quoted) << c.text;
}

}  // namespace
