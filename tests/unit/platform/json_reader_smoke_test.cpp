/*
 * Checks the JSON record reader and writer through one small record type and its field list. The
 * same list drives reading from text, reading from an already parsed value, and writing. Errors
 * from text end with a line and column, while those from a parsed value have no position to give.
 */
#include "platform/json_reader.hpp"

#include <gtest/gtest.h>

namespace {

struct Rec {
  // The only optional field: the reader accepts a record without it, and the writer puts null when
  // it is unset.
  std::optional<std::string> id;
  double t = 0;
  std::vector<std::string> q;
  std::uint64_t idx = 0;
  bool b = false;
  std::uint16_t port = 0;
};

const brevalon::json::RecordSpec<Rec>& spec() {
  using F = brevalon::json::Field<Rec>;
  // The order of the fields matters: it is the order of elements in the array form and of keys in
  // the output. `usize()` makes the messages say usize for `idx`.
  static const brevalon::json::RecordSpec<Rec> s{
      "Rec", {F("id", &Rec::id), F("t", &Rec::t), F("q", &Rec::q), F("idx", &Rec::idx).usize(), F("b", &Rec::b), F("port", &Rec::port)}};
  return s;
}

std::string text_err(std::string_view t) {
  auto r = brevalon::json::read_record_text<Rec>(t, spec());
  return r ? "ok" : r.error().display();
}

TEST(JsonReaderSmoke, TextCases) {
  EXPECT_EQ(text_err(R"({"t":1,"q":["a"],"idx":2,"b":true,"port":5})"), "ok");
  EXPECT_EQ(text_err(""), "EOF while parsing a value at line 1 column 0");
  // Columns count from 1: the closing brace is at 40, the space at 41 and the stray `x` at 42.
  EXPECT_EQ(text_err(R"({"t":1,"q":[],"idx":2,"b":true,"port":5} x)"), "trailing characters at line 1 column 42");
  EXPECT_EQ(text_err(R"({"t":1,"q":[],"idx":-1,"b":true,"port":5})"), "invalid value: integer `-1`, expected usize at line 1 column 22");
  EXPECT_EQ(text_err(R"({"t":1,"q":[],"idx":2.0,"b":true,"port":5})"), "invalid type: floating point `2.0`, expected usize at line 1 column 23");
  // A missing field is noticed only when the object closes, so the position is that of the brace.
  EXPECT_EQ(text_err(R"({"t":1,"q":[],"b":true,"port":5})"), "missing field `idx` at line 1 column 32");
  EXPECT_EQ(text_err(R"({"t":1,"t":2})"), "duplicate field `t` at line 1 column 10");
  EXPECT_EQ(text_err(R"([null,1,[],2,true])"), "invalid length 5, expected struct Rec with 6 elements at line 1 column 18");
  // In text, a seventh element is reported as trailing characters at the place where it stands;
  // for a parsed array the same mistake is an invalid length.
  EXPECT_EQ(text_err(R"([null,1,[],2,true,5,6])"), "trailing characters at line 1 column 21");
  EXPECT_EQ(text_err(R"([null,1,[],2,true,5,])"), "trailing comma at line 1 column 21");
  EXPECT_EQ(text_err("5"), "invalid type: integer `5`, expected struct Rec at line 1 column 1");
}

TEST(JsonReaderSmoke, ValueCases) {
  auto err = [](const char* j) {
    auto r = brevalon::json::read_record<Rec>(nlohmann::json::parse(j), spec());
    return r ? std::string("ok") : r.error().display();
  };
  // The unknown key `x` is ignored, and the missing `id` is allowed.
  EXPECT_EQ(err(R"({"t":1,"q":["a"],"idx":2,"b":true,"port":5,"x":1})"), "ok");
  EXPECT_EQ(err(R"({"t":null,"q":[],"idx":2,"b":true,"port":5})"), "invalid type: null, expected f64");
  EXPECT_EQ(err(R"({"t":1,"q":[5],"idx":2,"b":true,"port":5})"), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(err(R"({"t":1,"q":[],"idx":2,"b":true,"port":70000})"), "invalid value: integer `70000`, expected u16");
  EXPECT_EQ(err(R"({"t":1,"q":[],"idx":2,"b":true,"port":4455.0})"), "invalid type: floating point `4455.0`, expected u16");
  EXPECT_EQ(err(R"([null,1,[],2,true,5,7])"), "invalid length 7, expected fewer elements in array");
  EXPECT_EQ(err(R"("x")"), "invalid type: string \"x\", expected struct Rec");
}

TEST(JsonReaderSmoke, Writer) {
  Rec r;
  r.t = 1;
  r.q = {"a\"b"};
  r.idx = 3;
  // A whole double keeps its ".0", so it still reads back as a float.
  EXPECT_EQ(brevalon::json::write_record(r, spec()), R"({"id":null,"t":1.0,"q":["a\"b"],"idx":3,"b":false,"port":0})");
  EXPECT_EQ(brevalon::json::format_f64(0.1), "0.1");
  EXPECT_EQ(brevalon::json::format_f64(1e300), "1e300");
  EXPECT_EQ(brevalon::json::format_f64(1.5e-7), "1.5e-7");
  // Whole values of moderate size are written out in full; by 1e16 the exponent form has taken
  // over.
  EXPECT_EQ(brevalon::json::format_f64(123456.0), "123456.0");
  EXPECT_EQ(brevalon::json::format_f64(1e16), "1e16");
}

}  // namespace
