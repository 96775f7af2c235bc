/*
 * Moves data between JSON values and records described by field slots, and words the refusals when
 * a value does not fit. Reading walks an object by name or an array by position, checks each value
 * against its slot's kind and hands the result to the record's assign; writing asks for each
 * slot's value and builds the text directly. The first mismatch ends a read, and assignments made
 * before it are not undone. Output and refusals share one number format.
 */
#include "platform/json_reader.hpp"

#include "platform/json_refusals.hpp"

#include <locale.h>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace brevalon::json {

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

std::string ReadError::display() const {
  if (!has_position) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Rearranges the shortest digits that read back as the same double. Decimal exponents from -5 to
// 15 are written out in full, others in scientific form: 1e15 gives "1000000000000000.0", 1e16
// gives "1e16".
std::string format_f64(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Negative zero also compares equal to 0, so the sign bit decides the text.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, end);  // "-d.ddde±XX", shortest digits
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const auto e_pos = sci.find('e');
  std::string digits = sci.substr(0, e_pos);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // std::stoi accepts the explicit plus sign and the leading zero of exponents such as "+03".
  const int exp10 = std::stoi(sci.substr(e_pos + 1));
  const int n = static_cast<int>(digits.size());
  const int kk = exp10 + 1;  // position of the decimal point after the first kk digits
  const int k = kk - n;      // value = digits × 10^k
  std::string out;
  if (k >= 0 && kk <= 16) {
    // 1500 arrives as "1.5e+03": digits "15", n 2, kk 4, k 2, so two zeros are added and the
    // result is "1500.0".
    out = digits + std::string(static_cast<size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    // 12.5 has digits "125" and kk 2, so the point goes after the second digit.
    out = digits.substr(0, static_cast<size_t>(kk)) + "." + digits.substr(static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.00123 has digits "123" and kk -2, so two zeros go between the point and the digits.
    out = "0." + std::string(static_cast<size_t>(-kk), '0') + digits;
  } else if (n == 1) {
    out = digits + "e" + std::to_string(kk - 1);
  } else {
    // 1.5e-7 has digits "15" and kk -6, which gives "1.5e-7", without the padding zero of
    // std::to_chars.
    out = digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return sign + out;
}

std::string quote(std::string_view text) {
  // Printable ASCII without quote or backslash needs no escape (the common case).
  bool plain = true;
  for (const char c : text) {
    // Bytes from 0x80 up leave the short path whether char is signed (negative, so below 0x20) or
    // unsigned (above 0x7e).
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
  }
  // Valid UTF-8 stays unescaped. The replace handler puts U+FFFD for invalid bytes, where the
  // default handler would throw.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace detail {
namespace {

// The form refusals quote a string in: double quotes, with the escapes a
// debug print uses.
std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  // Unsigned, so that the bytes of multi-byte UTF-8 characters are copied as they are; as negative
  // chars they would pass for control characters.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char b[12];
          std::snprintf(b, sizeof b, "\\u{%x}", c);
          out += b;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string unexpected_float(double d) { return "floating point `" + format_f64(d) + "`"; }
std::string unexpected_unsigned(std::uint64_t u) { return "integer `" + std::to_string(u) + "`"; }
std::string unexpected_signed(std::int64_t i) { return "integer `" + std::to_string(i) + "`"; }
std::string unexpected_string(std::string_view s) { return "string " + debug_quote(s); }
std::string unexpected_bool(bool b) { return std::string("boolean `") + (b ? "true" : "false") + "`"; }

std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_length(std::size_t n, std::string_view expected) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}
std::string missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }
std::string duplicate_field(std::string_view name) { return "duplicate field `" + std::string(name) + "`"; }

}  // namespace detail

std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return detail::unexpected_bool(v.get<bool>());
    case nlohmann::json::value_t::number_unsigned: return detail::unexpected_unsigned(v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer: return detail::unexpected_signed(v.get<std::int64_t>());
    case nlohmann::json::value_t::number_float: return detail::unexpected_float(v.get<double>());
    case nlohmann::json::value_t::string: return detail::unexpected_string(v.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    // Binary and discarded values end up here.
    default: return "bytes";
  }
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

namespace detail {

std::string expected_of(const FieldSlot& s) {
  switch (s.kind) {
    case Kind::String: return "a string";
    case Kind::Bool: return "a boolean";
    case Kind::U16: return "u16";
    // The flag changes only the wording; value_unsigned checks both names in the same way.
    case Kind::U64: return s.usize ? "usize" : "u64";
    case Kind::F64: return "f64";
    case Kind::StringList: return "a sequence";
    case Kind::Json: return "any valid JSON value";
  }
  return "a value";
}

std::string struct_name(const RecordAccess& a) { return "struct " + std::string(a.name); }
std::string struct_len(const RecordAccess& a) {
  return "struct " + std::string(a.name) + " with " + std::to_string(a.slots.size()) +
         (a.slots.size() == 1 ? " element" : " elements");
}

namespace {

// ---------------------------------------------------------------------------
// Parsed values (command arguments)
// ---------------------------------------------------------------------------

ReadError plain(std::string m) { return ReadError{std::move(m)}; }

// Reads an unsigned integer for a u16 / u64 / usize field.
std::optional<ReadError> value_unsigned(const nlohmann::json& v, const FieldSlot& s, std::uint64_t& out) {
  const std::string exp = expected_of(s);
  // A value built in code holds small non-negative numbers as signed.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    out = v.get<std::uint64_t>();
    // 65536 for a u16 gives "invalid value: integer `65536`, expected u16".
    if (s.kind == Kind::U16 && out > 0xFFFF) return plain(invalid_value(unexpected_unsigned(out), exp));
    return std::nullopt;
  }
  // A negative integer has the right type but a value out of range, so -1 is an invalid value,
  // whereas 1.0 falls through to the invalid type below.
  if (v.is_number_integer()) return plain(invalid_value(unexpected_signed(v.get<std::int64_t>()), exp));
  return plain(invalid_type(describe(v), exp));
}

// Checks one value against its slot and converts it. On a refusal out is left untouched.
std::optional<ReadError> value_scalar(const nlohmann::json& v, const FieldSlot& s, Scalar& out) {
  // Null for an optional slot becomes the empty alternative, whatever the kind. For a required
  // slot it goes on to the switch, where only Kind::Json accepts it.
  if (s.optional && v.is_null()) {
    out = std::monostate{};
    return std::nullopt;
  }
  switch (s.kind) {
    case Kind::String:
      if (!v.is_string()) return plain(invalid_type(describe(v), "a string"));
      out = v.get<std::string>();
      return std::nullopt;
    case Kind::Bool:
      if (!v.is_boolean()) return plain(invalid_type(describe(v), "a boolean"));
      out = v.get<bool>();
      return std::nullopt;
    case Kind::U16:
    case Kind::U64: {
      std::uint64_t u = 0;
      if (auto e = value_unsigned(v, s, u)) return e;
      out = u;
      return std::nullopt;
    }
    case Kind::F64:
      if (!v.is_number()) return plain(invalid_type(describe(v), "f64"));
      // JSON text has no such numbers; one can only come from a lenient parse.
      if (!std::isfinite(v.get<double>())) return plain(invalid_value(describe(v), "f64"));
      // Integers are accepted as well: 3 becomes 3.0, and one beyond 2^53 may be rounded.
      out = v.get<double>();
      return std::nullopt;
    case Kind::StringList: {
      if (!v.is_array()) return plain(invalid_type(describe(v), "a sequence"));
      std::vector<std::string> list;
      for (const auto& e : v) {
        // The refusal describes the offending element, not the list, and one such element refuses
        // the whole list.
        if (!e.is_string()) return plain(invalid_type(describe(e), "a string"));
        list.push_back(e.get<std::string>());
      }
      out = std::move(list);
      return std::nullopt;
    }
    // Names the alternative outright, because nlohmann::json converts to and from many types and
    // the choice should not hang on that.
    case Kind::Json: out = Scalar(std::in_place_type<nlohmann::json>, v); return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Fills a record from an object or an array. The two forms treat gaps differently: an object may
// omit optional fields and those with a default, an array only those with a default.
std::optional<ReadError> read_record_value(const nlohmann::json& value, RecordAccess& a) {
  const std::size_t n = a.slots.size();
  if (value.is_object()) {
    std::vector<bool> seen(n, false);
    // nlohmann keeps object members sorted by key: ascending byte order.
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (std::size_t i = 0; i < n; ++i) {
        // A member whose key matches no slot has no effect and is not refused.
        if (a.slots[i].name != it.key()) continue;
        Scalar v;
        // With several bad members, the one whose key sorts first is reported, not the one whose
        // slot comes first.
        if (auto e = value_scalar(it.value(), a.slots[i], v)) return e;
        a.assign(i, v);
        seen[i] = true;
      }
    }
    // Gaps are looked at only after every member present has been read, so a wrong type is
    // reported ahead of a missing field.
    for (std::size_t i = 0; i < n; ++i) {
      if (seen[i]) continue;
      if (a.slots[i].optional || a.slots[i].has_default)
        a.assign_absent(i);
      else
        return plain(missing_field(a.slots[i].name));
    }
    return std::nullopt;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i >= value.size()) {
        if (a.slots[i].has_default) {
          a.assign_absent(i);
          continue;
        }
        // Two values for three slots without defaults give "invalid length 2", with the struct's
        // name and "3 elements" as what was expected.
        return plain(invalid_length(i, struct_len(a)));
      }
      Scalar v;
      if (auto e = value_scalar(value[i], a.slots[i], v)) return e;
      a.assign(i, v);
    }
    // Checked last, so an unsuitable element among the first n is reported before the surplus.
    if (value.size() > n) return plain(invalid_length(value.size(), "fewer elements in array"));
    return std::nullopt;
  }
  return plain(invalid_type(describe(value), struct_name(a)));
}

// Members come out in slot order, whereas an nlohmann object would sort them by key. An empty
// value is written as null, not left out.
std::string write_record(const RecordAccess& a, const std::function<Scalar(std::size_t)>& get) {
  std::string out = "{";
  for (std::size_t i = 0; i < a.slots.size(); ++i) {
    if (i) out += ',';
    out += quote(a.slots[i].name);
    out += ':';
    const Scalar v = get(i);
    std::visit(
        [&](const auto& x) {
          using V = std::remove_cvref_t<decltype(x)>;
          if constexpr (std::is_same_v<V, std::monostate>)
            out += "null";
          else if constexpr (std::is_same_v<V, std::string>)
            out += quote(x);
          else if constexpr (std::is_same_v<V, bool>)
            out += x ? "true" : "false";
          else if constexpr (std::is_same_v<V, std::uint64_t>)
            out += std::to_string(x);
          else if constexpr (std::is_same_v<V, double>)
            out += std::isfinite(x) ? format_f64(x) : "null";
          else if constexpr (std::is_same_v<V, nlohmann::json>)
            out += x.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
          else {
            // The string list is what remains for this branch. An alternative added to Scalar
            // needs a branch of its own above, or it would land here.
            out += '[';
            for (std::size_t k = 0; k < x.size(); ++k) {
              if (k) out += ',';
              out += quote(x[k]);
            }
            out += ']';
          }
        },
        v);
  }
  return out + "}";
}

}  // namespace detail

ReadResult<std::string> read_string(const nlohmann::json& value) {
  // The error carries no position, as a parsed value does not know its place in the text.
  if (!value.is_string()) return ReadError{invalid_type(describe(value), "a string")};
  return value.get<std::string>();
}

}  // namespace brevalon::json
