// Strict, typed reading of JSON into records, with the exact refusal texts the
// page and the store files rely on:
//
//   "invalid type: {found}, expected {wanted}"     "missing field `{name}`"
//   "invalid value: {found}, expected {wanted}"    "duplicate field `{name}`"
//   "invalid length {n}, expected {wanted}"
//
// Two inputs: a parsed JSON value (command arguments; object keys are met in
// ascending byte order, no positions), and JSON text (stored records; read as
// a stream, so the first problem in reading order wins, and the message gets
// " at line {L} column {C}").
//
// A record is described once by a RecordSpec: its name and its fields in
// declaration order. Field types: std::string, bool, std::uint16_t,
// std::uint64_t (named "u64", or "usize" with Field::usize()), double,
// std::vector<std::string>, and std::optional of any of them (null or absent
// reads as none); std::optional<nlohmann::json> takes any JSON value.
#pragma once

#include "platform/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brevalon::json {

struct ReadError {
  std::string message;
  bool has_position = false;
  std::size_t line = 0;
  std::size_t column = 0;
  // Malformed text (syntax, end of input, nesting too deep), as opposed to
  // well-formed JSON of the wrong shape.
  bool is_syntax = false;
  // The message, followed by " at line L column C" when it has a position.
  std::string display() const;
};

template <class T>
using ReadResult = Result<T, ReadError>;

// --- texts ----------------------------------------------------------------

// How a float is written: shortest text that reads back as the same value,
// always with a fraction or an exponent (1 → "1.0", 1e300 → "1e300").
std::string format_f64(double value);
// A JSON string literal with the escapes JSON requires; other characters as
// they are (invalid UTF-8 becomes U+FFFD).
std::string quote(std::string_view text);
// The description of a value found, as refusals name it: "null",
// "boolean `true`", "integer `5`", "floating point `2.5`", "string \"x\"",
// "sequence", "map".
std::string describe(const nlohmann::json& value);
std::string invalid_type(std::string_view found, std::string_view expected);

// --- records ------------------------------------------------------------------

template <class T>
struct Field {
  using Member = std::variant<std::string T::*, bool T::*, std::uint16_t T::*, std::uint64_t T::*, double T::*,
                              std::vector<std::string> T::*, std::optional<std::string> T::*, std::optional<bool> T::*,
                              std::optional<std::uint16_t> T::*, std::optional<std::uint64_t> T::*,
                              std::optional<double> T::*, std::optional<nlohmann::json> T::*>;
  std::string_view name;
  Member member;
  bool is_usize = false;
  // When set, an absent field (or a short array) takes this value instead of
  // failing the read.
  std::function<void(T&)> when_absent;

  Field(std::string_view n, Member m) : name(n), member(m) {}
  Field usize() const {
    Field f = *this;
    f.is_usize = true;
    return f;
  }
  Field absent_as(std::function<void(T&)> fill) const {
    Field f = *this;
    f.when_absent = std::move(fill);
    return f;
  }
};

template <class T>
struct RecordSpec {
  std::string_view name;  // "ConfigPayload": refusals say "struct ConfigPayload"
  std::vector<Field<T>> fields;
  // Text only: the values of unknown keys are checked for syntax without
  // counting towards the nesting limit (and without recursion). Otherwise
  // they count like every other value.
  bool unknown_values_unlimited = false;
};

namespace detail {

// Type-erased field access so the reading logic is written once.
enum class Kind { String, Bool, U16, U64, F64, StringList, Json };

struct FieldSlot {
  std::string_view name;
  Kind kind;
  bool optional;  // std::optional member: null and absent read as none
  bool usize;
  bool has_default;
};

struct RecordAccess {
  std::string_view name;
  std::vector<FieldSlot> slots;
  bool unknown_values_unlimited = false;
  // Stores a value read for field i; the variant holds what the kind reads to.
  std::function<void(std::size_t, const std::variant<std::monostate, std::string, bool, std::uint64_t, double,
                                                     std::vector<std::string>, nlohmann::json>&)>
      assign;
  std::function<void(std::size_t)> assign_absent;  // none for optionals, the default for defaulted fields
};

using Scalar =
    std::variant<std::monostate, std::string, bool, std::uint64_t, double, std::vector<std::string>, nlohmann::json>;

template <class T>
RecordAccess access(const RecordSpec<T>& spec, T& target) {
  RecordAccess a;
  a.name = spec.name;
  a.unknown_values_unlimited = spec.unknown_values_unlimited;
  for (const auto& f : spec.fields) {
    FieldSlot s{f.name, Kind::String, false, f.is_usize, static_cast<bool>(f.when_absent)};
    std::visit(
        [&](auto m) {
          using M = std::remove_reference_t<decltype(target.*m)>;
          auto kind_of = [](auto* tag) {
            using V = std::remove_pointer_t<decltype(tag)>;
            if constexpr (std::is_same_v<V, std::string>)
              return Kind::String;
            else if constexpr (std::is_same_v<V, bool>)
              return Kind::Bool;
            else if constexpr (std::is_same_v<V, std::uint16_t>)
              return Kind::U16;
            else if constexpr (std::is_same_v<V, std::uint64_t>)
              return Kind::U64;
            else if constexpr (std::is_same_v<V, double>)
              return Kind::F64;
            else if constexpr (std::is_same_v<V, nlohmann::json>)
              return Kind::Json;
            else
              return Kind::StringList;
          };
          if constexpr (requires { typename M::value_type; } && !std::is_same_v<M, std::string> &&
                        !std::is_same_v<M, std::vector<std::string>>) {
            s.optional = true;
            // NOLINTNEXTLINE(readability-redundant-typename): clang before 16 (the fuzzers' compiler) needs it
            s.kind = kind_of(static_cast<typename M::value_type*>(nullptr));
          } else {
            s.kind = kind_of(static_cast<M*>(nullptr));
          }
        },
        f.member);
    a.slots.push_back(s);
  }
  a.assign = [&spec, &target](std::size_t i, const Scalar& v) {
    std::visit(
        [&](auto m) {
          auto& dst = target.*m;
          using M = std::remove_reference_t<decltype(dst)>;
          auto put = [&](auto& out) {
            using V = std::remove_reference_t<decltype(out)>;
            if constexpr (std::is_same_v<V, std::uint16_t>)
              out = static_cast<std::uint16_t>(std::get<std::uint64_t>(v));
            else
              out = std::get<V>(v);
          };
          if constexpr (requires { typename M::value_type; } && !std::is_same_v<M, std::string> &&
                        !std::is_same_v<M, std::vector<std::string>>) {
            if (std::holds_alternative<std::monostate>(v)) {
              dst.reset();
            } else {
              typename M::value_type inner{};
              put(inner);
              dst = std::move(inner);
            }
          } else {
            put(dst);
          }
        },
        spec.fields[i].member);
  };
  a.assign_absent = [&spec, &target](std::size_t i) {
    const auto& f = spec.fields[i];
    if (f.when_absent) {
      f.when_absent(target);
      return;
    }
    std::visit(
        [&](auto m) {
          auto& dst = target.*m;
          if constexpr (requires { dst.reset(); }) dst.reset();
        },
        f.member);
  };
  return a;
}

std::optional<ReadError> read_record_value(const nlohmann::json& value, RecordAccess& access);
std::optional<ReadError> read_record_text(std::string_view text, RecordAccess& access);
std::string write_record(const RecordAccess& access, const std::function<Scalar(std::size_t)>& get);

template <class T>
Scalar field_value(const Field<T>& f, const T& record) {
  return std::visit(
      [&](auto m) -> Scalar {
        const auto& v = record.*m;
        using M = std::remove_cvref_t<decltype(v)>;
        auto one = [](const auto& x) -> Scalar {
          using V = std::remove_cvref_t<decltype(x)>;
          if constexpr (std::is_same_v<V, std::uint16_t>)
            return static_cast<std::uint64_t>(x);
          else if constexpr (std::is_same_v<V, nlohmann::json>)
            return Scalar(std::in_place_type<nlohmann::json>, x);
          else
            return x;
        };
        if constexpr (requires { typename M::value_type; } && !std::is_same_v<M, std::string> &&
                      !std::is_same_v<M, std::vector<std::string>>) {
          if (!v) return std::monostate{};
          return one(*v);
        } else {
          return one(v);
        }
      },
      f.member);
}

}  // namespace detail

// Reads a command argument (a parsed JSON value) as the record.
template <class T>
ReadResult<T> read_record(const nlohmann::json& value, const RecordSpec<T>& spec, T initial = T{}) {
  T out = std::move(initial);
  auto a = detail::access(spec, out);
  if (auto err = detail::read_record_value(value, a)) return std::move(*err);
  return out;
}

// Reads stored JSON text as the record (positions in errors; only whitespace
// may follow the record).
template <class T>
ReadResult<T> read_record_text(std::string_view text, const RecordSpec<T>& spec, T initial = T{}) {
  T out = std::move(initial);
  auto a = detail::access(spec, out);
  if (auto err = detail::read_record_text(text, a)) return std::move(*err);
  return out;
}

// The record's compact JSON text: fields in declaration order, no whitespace.
template <class T>
std::string write_record(const T& record, const RecordSpec<T>& spec) {
  T dummy = record;
  auto a = detail::access(spec, dummy);
  return detail::write_record(a, [&](std::size_t i) { return detail::field_value(spec.fields[i], record); });
}

// --- single values ------------------------------------------------------------

ReadResult<std::string> read_string(const nlohmann::json& value);

// Parses any JSON text into a value with the same rules and messages
// (nesting deeper than 127 levels is refused with "recursion limit exceeded").
ReadResult<nlohmann::json> parse_text(std::string_view text);

}  // namespace brevalon::json
