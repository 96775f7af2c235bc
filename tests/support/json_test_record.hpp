// The record the JSON reader's table test and its fuzz target read: a field
// of every kind the reader knows, one optional and one with an absent rule.
#pragma once

#include "platform/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brevalon::testing {

struct Rec {
  std::optional<std::string> id;
  double t = 0;
  std::vector<std::string> q;
  std::uint64_t idx = 0;
  std::uint64_t ts = 0;
  bool b = false;
  std::uint16_t port = 0;
  std::string s;
  bool late = true;
};

inline const json::RecordSpec<Rec>& rec_spec() {
  using F = json::Field<Rec>;
  static const json::RecordSpec<Rec> s{
      "Rec",
      {F("id", &Rec::id), F("t", &Rec::t), F("q", &Rec::q), F("idx", &Rec::idx).usize(), F("ts", &Rec::ts),
       F("b", &Rec::b), F("port", &Rec::port), F("s", &Rec::s),
       F("late", &Rec::late).absent_as([](Rec& r) { r.late = false; })}};
  return s;
}

}  // namespace brevalon::testing
