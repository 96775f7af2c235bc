// JSON text read as a stream: stored records with positions in their
// refusals, and any JSON value with the same rules.
#include "platform/json_reader.hpp"

#include "platform/json_refusals.hpp"
#include "platform/utf8.hpp"

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace brevalon::json {
namespace detail {
namespace {

// Syntax problems only. at_code turns one into its message through code_text and marks the error
// is_syntax; refusals about the shape of the data bring their own text and leave that flag false.
enum class Code {
  EofList,
  EofObject,
  EofString,
  EofValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedIdent,
  ExpectedValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicode,
  ControlChar,
  KeyMustBeString,
  LoneSurrogate,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHex,
  RecursionLimit,
};

const char* code_text(Code c) {
  switch (c) {
    case Code::EofList: return "EOF while parsing a list";
    case Code::EofObject: return "EOF while parsing an object";
    case Code::EofString: return "EOF while parsing a string";
    case Code::EofValue: return "EOF while parsing a value";
    case Code::ExpectedColon: return "expected `:`";
    case Code::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case Code::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case Code::ExpectedIdent: return "expected ident";
    case Code::ExpectedValue: return "expected value";
    case Code::InvalidEscape: return "invalid escape";
    case Code::InvalidNumber: return "invalid number";
    case Code::NumberOutOfRange: return "number out of range";
    case Code::InvalidUnicode: return "invalid unicode code point";
    case Code::ControlChar: return "control character (\\u0000-\\u001F) found while parsing a string";
    case Code::KeyMustBeString: return "key must be a string";
    case Code::LoneSurrogate: return "lone leading surrogate in hex escape";
    case Code::TrailingComma: return "trailing comma";
    case Code::TrailingCharacters: return "trailing characters";
    case Code::UnexpectedEndOfHex: return "unexpected end of hex escape";
    case Code::RecursionLimit: return "recursion limit exceeded";
  }
  // Reached only when c holds none of the enumerators, because each case above returns.
  return "invalid JSON";
}

// A number as the text reader sees it.
struct Number {
  // Tells which of u, i and f holds the value; the others stay zero. In number(), 5 becomes
  // Unsigned, -5 Signed and -0 Float, so a Signed value is below zero.
  enum class Kind { Unsigned, Signed, Float } kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string describe() const {
    switch (kind) {
      case Kind::Unsigned: return unexpected_unsigned(u);
      case Kind::Signed: return unexpected_signed(i);
      case Kind::Float: return unexpected_float(f);
    }
    return {};
  }
  // Integers beyond 2^53 may be rounded here, since a double cannot hold all of them exactly.
  double as_f64() const {
    return kind == Kind::Unsigned ? static_cast<double>(u) : kind == Kind::Signed ? static_cast<double>(i) : f;
  }
};

// Thrown inside the text reader, caught at its entry points.
struct Failure {
  // May still lack a position: record() throws duplicate, missing and length refusals without one
  // and adds it after trying the closing bracket.
  ReadError error;
};

// A single forward cursor, pos_, over the text. Readers look at a byte with peek or skip_ws,
// consume it with eat, and throw Failure at the first problem. Containers follow a fixed order:
// enter, eat the opening bracket, loop on next_element or next_key, leave, then end_seq or end_map
// to consume the closing bracket. After a Failure reaches an entry point the reader is finished;
// its cursor and depth are not restored.
class TextReader {
 public:
  explicit TextReader(std::string_view s) : s_(s) {}

  // --- positions: line from 1, column = bytes consumed on that line ---
  ReadError at(std::size_t consumed, std::string message) const {
    ReadError e{std::move(message), true, 1, 0};
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < consumed && k < s_.size(); ++k) {
      if (s_[k] == '\n') {
        ++e.line;
        line_start = k + 1;
      }
    }
    e.column = consumed - line_start;
    return e;
  }
  ReadError at_code(std::size_t consumed, Code c) const {
    ReadError e = at(consumed, code_text(c));
    e.is_syntax = true;
    return e;
  }
  // For an offending byte that has already been consumed, so pos_ counts it.
  [[noreturn]] void fail(Code c) const { throw Failure{at_code(pos_, c)}; }
  // For an offending byte that was only looked at: it is counted as if consumed, but never past
  // the end of the text. Choosing between this and fail decides the reported column.
  [[noreturn]] void fail_peek(Code c) const { throw Failure{at_code(std::min(pos_ + 1, s_.size()), c)}; }
  // A data error: positioned where the reading stands now.
  [[noreturn]] void fail_data(std::string message) const { throw Failure{at(pos_, std::move(message))}; }

  bool at_end() const { return pos_ >= s_.size(); }
  // Goes through unsigned char so that bytes from 0x80 up stay positive and cannot be mistaken for
  // the -1 that means end of text.
  int peek() const { return at_end() ? -1 : static_cast<unsigned char>(s_[pos_]); }
  void eat() { ++pos_; }
  int skip_ws() {
    while (!at_end()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++pos_;
    }
    return peek();
  }

  // Matches the remainder of null, true or false once its first letter is eaten. It does not look
  // beyond the word: in "nullx" the x is left for the next reading step to refuse.
  void ident(const char* rest) {
    for (const char* p = rest; *p; ++p) {
      if (at_end()) fail(Code::EofValue);
      const char c = s_[pos_++];
      if (c != *p) fail(Code::ExpectedIdent);
    }
  }

  // After the opening quote.
  std::string string_body() {
    std::string out;
    for (;;) {
      if (at_end()) fail(Code::EofString);
      const auto c = static_cast<unsigned char>(s_[pos_++]);
      if (c == '"') return out;
      if (c == '\\') {
        if (at_end()) fail(Code::EofString);
        const char e = s_[pos_++];
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': append_utf8(out, unicode_escape()); break;
          default: fail(Code::InvalidEscape);
        }
        continue;
      }
      // Raw control bytes, including newline and tab, must be written as escapes. The byte is
      // consumed already, so the position includes it.
      if (c < 0x20) fail(Code::ControlChar);
      if (c >= 0x80) {
        // Text is read as bytes: a string holds well-formed UTF-8 only, as
        // an escape can only name a valid code point.
        const std::size_t n = utf8::sequence_length(s_, pos_ - 1);
        if (n == 0) fail(Code::InvalidUnicode);
        // The lead byte is already consumed, so the copy starts one byte back and the cursor then
        // advances by the remaining n - 1.
        out.append(s_.substr(pos_ - 1, n));
        pos_ += n - 1;
        continue;
      }
      out += static_cast<char>(c);
    }
  }

  std::uint32_t hex4() {
    // Too few bytes left for four digits counts as end of input, even when a closing quote is
    // among them. Moving to the end first makes the position the end of the text.
    if (s_.size() - pos_ < 4) {
      pos_ = s_.size();
      fail(Code::EofString);
    }
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[pos_++];
      int d = -1;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      if (d < 0) fail(Code::InvalidEscape);
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
  }

  std::uint32_t unicode_escape() {
    std::uint32_t n = hex4();
    // A low surrogate is not valid as the first half. High ones continue below and need a partner.
    if (n >= 0xDC00 && n <= 0xDFFF) fail(Code::LoneSurrogate);
    if (n >= 0xD800 && n <= 0xDBFF) {
      // The low half must follow at once as another \u escape.
      for (const char want : {'\\', 'u'}) {
        if (at_end()) fail(Code::EofString);
        if (s_[pos_++] != want) fail(Code::UnexpectedEndOfHex);
      }
      const std::uint32_t n2 = hex4();
      if (n2 < 0xDC00 || n2 > 0xDFFF) fail(Code::LoneSurrogate);
      // Each half carries ten bits above 0x10000. For D83D followed by DE00: 0x3D shifted left by
      // ten is 0xF400, plus 0x10000 is 0x1F400, plus 0x200 gives 0x1F600.
      n = 0x10000 + ((n - 0xD800) << 10) + (n2 - 0xDC00);
    }
    return n;
  }

  // Expects a code point that is no surrogate, which unicode_escape ensures. For 0xE9 the two-byte
  // branch writes 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // At a digit (the '-' already eaten when negative).
  Number number(bool negative) {
    // Steps back over the eaten minus sign so that the slice given to strtod_l includes it.
    const std::size_t start = pos_ - (negative ? 1 : 0);
    if (at_end()) fail(Code::EofValue);
    const char first = s_[pos_];
    if (first < '0' || first > '9') fail_peek(Code::InvalidNumber);
    ++pos_;
    bool overflow = false;
    auto significand = static_cast<std::uint64_t>(first - '0');
    if (first == '0') {
      // A leading zero must stand alone before any fraction or exponent: 0 and 0.5 pass, 01 is
      // refused at the 1.
      if (!at_end() && s_[pos_] >= '0' && s_[pos_] <= '9') fail_peek(Code::InvalidNumber);
    } else {
      while (!at_end() && s_[pos_] >= '0' && s_[pos_] <= '9') {
        const auto d = static_cast<std::uint64_t>(s_[pos_] - '0');
        // Tests before multiplying, as unsigned arithmetic would wrap silently. At
        // 1844674407370955161 a next digit 5 still fits and gives UINT64_MAX, while a 6 exceeds
        // the bound. Once set, overflow stays set and the remaining digits are only scanned.
        if (significand > (UINT64_MAX - d) / 10) overflow = true;
        if (!overflow) significand = significand * 10 + d;
        ++pos_;
      }
    }
    // An integer too large for 64 bits is still a valid number; it is read from its text as a
    // double instead.
    bool is_float = overflow;
    if (!at_end() && s_[pos_] == '.') {
      is_float = true;
      ++pos_;
      if (at_end()) fail(Code::EofValue);
      if (s_[pos_] < '0' || s_[pos_] > '9') fail_peek(Code::InvalidNumber);
      while (!at_end() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    }
    if (!at_end() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (!at_end() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (at_end()) fail(Code::EofValue);
      if (s_[pos_] < '0' || s_[pos_] > '9') fail_peek(Code::InvalidNumber);
      while (!at_end() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    }
    Number n;
    if (is_float) {
      // The copy supplies the terminating null that strtod_l needs and a string_view does not
      // guarantee.
      const std::string text(s_.substr(start, pos_ - start));
      // strtod in the C locale: the program's locale may use a decimal comma.
      static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
      const double d = strtod_l(text.c_str(), nullptr, c_locale);
      // 1e400 is refused here, while a number too small to represent, such as 1e-400, is accepted
      // as zero or nearly zero.
      if (std::isinf(d)) fail(Code::NumberOutOfRange);
      n.kind = Number::Kind::Float;
      n.f = d;
      return n;
    }
    if (!negative) {
      n.kind = Number::Kind::Unsigned;
      n.u = significand;
      return n;
    }
    if (significand == 0) {
      // An integer has no negative zero, so -0 becomes a float to keep its sign. An unsigned field
      // therefore refuses it as a wrong type.
      n.kind = Number::Kind::Float;
      n.f = -0.0;
    } else if (significand <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
      n.kind = Number::Kind::Signed;
      // The magnitude 2^63 does not fit in int64_t, so INT64_MIN is given directly rather than by
      // negating a cast value.
      n.i = significand == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                                     : -static_cast<std::int64_t>(significand);
    } else {
      // Magnitudes from 2^63 + 1 to 2^64 - 1 fit the significand but not int64_t. Larger ones took
      // the float path above.
      n.kind = Number::Kind::Float;
      n.f = -static_cast<double>(significand);
    }
    return n;
  }

  // The description of whatever value starts here, consuming scalars; a
  // syntax problem in the value wins over the type refusal.
  std::string peek_unexpected() {
    // Brackets are described without being consumed, so a refusal of a container is placed just
    // before it, whereas one of a scalar is placed after it.
    switch (peek()) {
      case 'n':
        eat();
        ident("ull");
        return "null";
      case 't':
        eat();
        ident("rue");
        return unexpected_bool(true);
      case 'f':
        eat();
        ident("alse");
        return unexpected_bool(false);
      case '-': eat(); return number(true).describe();
      case '"': eat(); return unexpected_string(string_body());
      case '[': return "sequence";
      case '{': return "map";
      default:
        if (peek() >= '0' && peek() <= '9') return number(false).describe();
        fail_peek(Code::ExpectedValue);
    }
  }

  [[noreturn]] void fail_type(std::string_view expected) {
    // Must run before fail_data: it moves the cursor past a scalar, and it may throw a syntax
    // error of its own that replaces the type refusal.
    std::string found = peek_unexpected();
    fail_data(invalid_type(found, expected));
  }

  int expect_value_start() {
    const int c = skip_ws();
    if (c < 0) fail_peek(Code::EofValue);
    return c;
  }

  std::string read_string() {
    if (expect_value_start() != '"') fail_type("a string");
    eat();
    return string_body();
  }

  bool read_bool() {
    const int c = expect_value_start();
    if (c == 't') {
      eat();
      ident("rue");
      return true;
    }
    if (c == 'f') {
      eat();
      ident("alse");
      return false;
    }
    fail_type("a boolean");
  }

  std::uint64_t read_unsigned(const FieldSlot& s) {
    const std::string exp = expected_of(s);
    const int c = expect_value_start();
    Number n;
    if (c == '-') {
      eat();
      n = number(true);
    } else if (c >= '0' && c <= '9') {
      n = number(false);
    } else {
      fail_type(exp);
    }
    // A negative integer has the right type but a value out of range, so -5 is an invalid value,
    // while 2.5 or an integer beyond 64 bits is an invalid type.
    if (n.kind == Number::Kind::Signed) fail_data(invalid_value(n.describe(), exp));
    if (n.kind == Number::Kind::Float) fail_data(invalid_type(n.describe(), exp));
    // This check guards the store: assign narrows to 16 bits with a plain cast, which would turn
    // 65536 into 0.
    if (s.kind == Kind::U16 && n.u > 0xFFFF) fail_data(invalid_value(n.describe(), exp));
    return n.u;
  }

  double read_f64() {
    const int c = expect_value_start();
    if (c == '-') {
      eat();
      return number(true).as_f64();
    }
    if (c >= '0' && c <= '9') return number(false).as_f64();
    fail_type("f64");
  }

  void enter() {
    // Called before the bracket is eaten, so the position points at the bracket that goes too
    // deep. Starting from 128, the 127th open container leaves 1 and passes; the 128th reaches 0
    // and fails.
    if (--depth_ == 0) fail_peek(Code::RecursionLimit);
  }
  void leave() { ++depth_; }

  // Whether another element follows in an array (the '[' already eaten).
  bool next_element(bool& first) {
    int c = skip_ws();
    // The bracket stays unread for end_seq to consume, so asking again after the end gives false
    // again; record() relies on this for short arrays.
    if (c == ']') return false;
    // A comma counts as a separator only after an element. In "[," it is left in place and the
    // caller's value reader refuses it.
    if (c == ',' && !first) {
      eat();
      c = skip_ws();
      if (c == ']') fail_peek(Code::TrailingComma);
    } else if (c < 0) {
      fail_peek(Code::EofList);
    } else if (!first) {
      fail_peek(Code::ExpectedListCommaOrEnd);
    }
    if (c < 0) fail_peek(Code::EofValue);
    first = false;
    return true;
  }

  void end_seq() {
    const int c = skip_ws();
    if (c == ']') {
      eat();
      return;
    }
    // Reached when the caller stopped before the array ended, for instance when a record given as
    // an array holds more elements than it has fields.
    if (c == ',') {
      eat();
      if (skip_ws() == ']') fail_peek(Code::TrailingComma);
      fail_peek(Code::TrailingCharacters);
    }
    if (c < 0) fail_peek(Code::EofList);
    fail_peek(Code::TrailingCharacters);
  }

  // Whether another key follows in an object (the '{' already eaten).
  bool next_key(bool& first) {
    int c = skip_ws();
    if (c == '}') return false;
    if (c == ',' && !first) {
      eat();
      c = skip_ws();
    } else if (c < 0) {
      fail_peek(Code::EofObject);
    } else if (!first) {
      fail_peek(Code::ExpectedObjectCommaOrEnd);
    }
    first = false;
    // The opening quote is left for key() to eat. For {"a":1,} the comma is byte 7 and the brace
    // after it is reported as a trailing comma at column 8.
    if (c == '"') return true;
    if (c == '}') fail_peek(Code::TrailingComma);
    if (c < 0) fail_peek(Code::EofValue);
    fail_peek(Code::KeyMustBeString);
  }

  std::string key() {
    eat();  // '"'
    return string_body();
  }

  void colon() {
    const int c = skip_ws();
    if (c == ':') {
      eat();
      return;
    }
    if (c < 0) fail_peek(Code::EofObject);
    fail_peek(Code::ExpectedColon);
  }

  // Returns the error end_map would give, after consuming what it consumes.
  std::optional<ReadError> end_map() {
    const int c = skip_ws();
    if (c == '}') {
      eat();
      return std::nullopt;
    }
    // Returned rather than thrown, so that record() can let an earlier error take precedence over
    // this one.
    if (c == ',') return at_code(std::min(pos_ + 1, s_.size()), Code::TrailingComma);
    if (c < 0) return at_code(pos_, Code::EofObject);
    return at_code(std::min(pos_ + 1, s_.size()), Code::TrailingCharacters);
  }
  std::optional<ReadError> end_seq_soft() {
    try {
      end_seq();
    } catch (Failure& f) {
      return f.error;
    }
    return std::nullopt;
  }

  // Any value, kept (for parse_text) or thrown away (ignored keys).
  nlohmann::json any_value(bool keep) {
    const int c = expect_value_start();
    switch (c) {
      case 'n':
        eat();
        ident("ull");
        return nullptr;
      case 't':
        eat();
        ident("rue");
        return true;
      case 'f':
        eat();
        ident("alse");
        return false;
      case '"': {
        eat();
        std::string s = string_body();
        // With keep false the value is still fully checked, including escapes, UTF-8 and number
        // range; only the result is dropped.
        return keep ? nlohmann::json(std::move(s)) : nlohmann::json();
      }
      case '[': {
        enter();
        eat();
        nlohmann::json arr = nlohmann::json::array();
        bool first = true;
        while (next_element(first)) {
          auto v = any_value(keep);
          if (keep) arr.push_back(std::move(v));
        }
        // The level is given back before the closing bracket is read, so siblings do not add up:
        // only containers open at the same time count.
        leave();
        end_seq();
        return arr;
      }
      case '{': {
        enter();
        eat();
        nlohmann::json obj = nlohmann::json::object();
        bool first = true;
        while (next_key(first)) {
          std::string k = key();
          colon();
          auto v = any_value(keep);
          // A repeated key overwrites the earlier value, so {"a":1,"a":2} keeps 2. Duplicates are
          // refused only for the known fields of a record.
          if (keep) obj[k] = std::move(v);
        }
        leave();
        if (auto e = end_map()) throw Failure{*e};
        return obj;
      }
      case '-': {
        eat();
        Number n = number(true);
        return n.kind == Number::Kind::Signed ? nlohmann::json(n.i) : nlohmann::json(n.f);
      }
      default:
        if (c >= '0' && c <= '9') {
          Number n = number(false);
          return n.kind == Number::Kind::Unsigned ? nlohmann::json(n.u) : nlohmann::json(n.f);
        }
        fail_peek(Code::ExpectedValue);
    }
  }

  // The value of a key the record does not know, for records whose unknown
  // values are unlimited: checked for syntax only, without recursion and
  // without counting towards the nesting limit, so a deeply nested value
  // there can neither fail the read nor exhaust the stack.
  void skip_value() {
    // These two vectors replace the call stack and grow and shrink together, one entry per open
    // container.
    std::vector<char> open;     // '[' or '{' of each container we are inside
    std::vector<bool> pending;  // per container: no element read yet
    for (;;) {
      const int c = expect_value_start();
      switch (c) {
        case 'n':
          eat();
          ident("ull");
          break;
        case 't':
          eat();
          ident("rue");
          break;
        case 'f':
          eat();
          ident("alse");
          break;
        case '"':
          eat();
          string_body();
          break;
        case '[':
        case '{':
          eat();
          open.push_back(static_cast<char>(c));
          pending.push_back(true);
          break;
        case '-':
          eat();
          number(true);
          break;
        default:
          if (c >= '0' && c <= '9') {
            number(false);
            break;
          }
          fail_peek(Code::ExpectedValue);
      }
      // Close finished containers until another value is due.
      for (;;) {
        // With nothing open, the value just read was the whole one. A newly opened container comes
        // through here too, which is how an empty one closes at once.
        if (open.empty()) return;
        // Elements of vector<bool> are proxies that cannot bind to bool&, so the flag is copied
        // out and written back.
        bool first = pending.back();
        if (open.back() == '[') {
          const bool more = next_element(first);
          pending.back() = first;
          if (more) break;
          end_seq();
        } else {
          const bool more = next_key(first);
          pending.back() = first;
          if (more) {
            // The key is read for its syntax only. Leaving this inner loop then makes the outer
            // one read the value that follows the colon.
            key();
            colon();
            break;
          }
          if (auto e = end_map()) throw Failure{*e};
        }
        open.pop_back();
        pending.pop_back();
      }
    }
  }

  Scalar field(const FieldSlot& s) {
    if (s.optional) {
      // Any n here commits to null: another word starting with n fails as an identifier, not as a
      // wrong type.
      if (skip_ws() == 'n') {
        eat();
        ident("ull");
        return std::monostate{};
      }
    }
    switch (s.kind) {
      case Kind::String: return read_string();
      case Kind::Bool: return read_bool();
      case Kind::U16:
      case Kind::U64: return read_unsigned(s);
      case Kind::F64: return read_f64();
      // Names the alternative outright because a json value converts implicitly to and from many
      // types.
      case Kind::Json: return Scalar(std::in_place_type<nlohmann::json>, any_value(true));
      case Kind::StringList: {
        if (expect_value_start() != '[') fail_type("a sequence");
        enter();
        eat();
        std::vector<std::string> list;
        bool first = true;
        std::optional<ReadError> err;
        try {
          while (next_element(first)) list.push_back(read_string());
        } catch (Failure& f) {
          // Held back so that the depth is restored and the closing bracket tried first. The
          // element's error still wins over one from the bracket, and it keeps its own position.
          err = f.error;
        }
        leave();
        auto end_err = end_seq_soft();
        if (err) throw Failure{*err};
        if (end_err) throw Failure{*end_err};
        return list;
      }
    }
    return std::monostate{};
  }

  void record(RecordAccess& a) {
    const int c = expect_value_start();
    const std::size_t n = a.slots.size();
    if (c == '{') {
      enter();
      eat();
      std::optional<ReadError> err;
      try {
        std::vector<bool> seen(n, false);
        bool first = true;
        while (next_key(first)) {
          const std::string k = key();
          std::size_t idx = n;
          for (std::size_t i = 0; i < n; ++i)
            if (a.slots[i].name == k) idx = i;
          // seen is set only after a value was stored, and the check comes before the colon, so
          // the second key is refused whatever follows it.
          if (idx < n && seen[idx]) throw Failure{ReadError{duplicate_field(a.slots[idx].name)}};
          colon();
          if (idx == n) {
            if (a.unknown_values_unlimited)
              skip_value();
            else
              any_value(false);
            continue;
          }
          // Writes straight into the target record, so a later failure leaves it partly filled;
          // the read_record_text template then returns the error and not the record.
          a.assign(idx, field(a.slots[idx]));
          seen[idx] = true;
        }
        // Runs only once the closing brace is in sight, so any problem in the text comes first. Of
        // several missing fields, the first in declaration order is named.
        for (std::size_t i = 0; i < n && !err; ++i) {
          if (seen[i]) continue;
          if (a.slots[i].optional || a.slots[i].has_default)
            a.assign_absent(i);
          else
            err = ReadError{missing_field(a.slots[i].name)};
        }
      } catch (Failure& f) {
        err = f.error;
      }
      leave();
      // Tried even after an error, because it moves the cursor that a refusal without a position
      // is about to use.
      auto end_err = end_map();
      if (err) {
        // For {} with a required field the brace has been consumed by now, giving column 2. For
        // {"a":1,"a":2} the cursor stands after the second key, giving column 10.
        if (!err->has_position) err = at(pos_, err->message);
        throw Failure{*err};
      }
      if (end_err) throw Failure{*end_err};
      return;
    }
    if (c == '[') {
      enter();
      eat();
      std::optional<ReadError> err;
      try {
        bool first = true;
        for (std::size_t i = 0; i < n; ++i) {
          if (!next_element(first)) {
            // An array is matched by position, and only a default can fill a gap. An optional
            // field without one is not read as none here, unlike in an object: two elements for
            // three such fields give invalid length 2.
            if (a.slots[i].has_default) {
              a.assign_absent(i);
              continue;
            }
            throw Failure{ReadError{invalid_length(i, struct_len(a))}};
          }
          a.assign(i, field(a.slots[i]));
        }
      } catch (Failure& f) {
        err = f.error;
      }
      leave();
      auto end_err = end_seq_soft();
      if (err) {
        if (!err->has_position) err = at(pos_, err->message);
        throw Failure{*err};
      }
      // Extra elements end up here: every field was read, but end_seq found a comma instead of the
      // closing bracket.
      if (end_err) throw Failure{*end_err};
      return;
    }
    fail_type(struct_name(a));
  }

  void end() {
    if (skip_ws() >= 0) fail_peek(Code::TrailingCharacters);
  }

 private:
  // A view only: the text must outlive the reader.
  std::string_view s_;
  std::size_t pos_ = 0;
  int depth_ = 128;
};

}  // namespace

std::optional<ReadError> read_record_text(std::string_view text, RecordAccess& a) {
  TextReader r(text);
  try {
    r.record(a);
    // Only after the record is complete, so an error inside it takes precedence over trailing
    // characters.
    r.end();
  } catch (Failure& f) {
    return f.error;
  }
  return std::nullopt;
}

}  // namespace detail

ReadResult<nlohmann::json> parse_text(std::string_view text) {
  detail::TextReader r(text);
  try {
    // Recursive, but enter() bounds the nesting and with it the use of the stack.
    nlohmann::json v = r.any_value(true);
    r.end();
    return v;
  } catch (detail::Failure& f) {
    return f.error;
  }
}

}  // namespace brevalon::json
