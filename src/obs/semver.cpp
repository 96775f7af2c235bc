/*
 * Parses a version text into its parts and tests the result against a minimum or a caret
 * requirement. Parsing cuts the text from the back: build metadata first, then the pre-release,
 * and what remains must be exactly three numbers. One malformed piece refuses the whole text, so
 * the two checks work on a fully parsed version.
 */
#include "obs/semver.hpp"

#include <charconv>
#include <tuple>

namespace brevalon::obs {
namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric identifier: "0" or digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
  // "0" passes but "01" and an empty part do not.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars reports a value beyond 64 bits as an error, so 18446744073709551616 is refused
  // instead of wrapping to 0.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = s.find('.', start);
    // Empty pieces are kept, so "1..2" gives "1", "", "2" and an empty text gives one empty piece.
    // That is how the callers notice stray dots and a bare trailing "+" or "-".
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool identifiers_ok(const std::vector<std::string_view>& ids, bool numeric_strict) {
  for (auto id : ids) {
    if (id.empty()) return false;
    for (char c : id)
      if (!is_ident_char(c)) return false;
    // Only pre-release identifiers are held to this: "1.0.0-01" is refused, "1.0.0+01" is
    // accepted.
    if (numeric_strict && is_digits(id) && id.size() > 1 && id[0] == '0') return false;
  }
  return true;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The "+" has to be cut before looking for "-", because build metadata may contain dashes:
  // "1.2.3+a-b" is a release with build "a-b", not a pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    const std::string_view build = core.substr(plus + 1);
    if (!identifiers_ok(split_dots(build), false)) return std::nullopt;
    v.build = std::string(build);
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    const auto ids = split_dots(core.substr(dash + 1));
    if (!identifiers_ok(ids, true)) return std::nullopt;
    for (auto id : ids) v.pre.emplace_back(id);
    core = core.substr(0, dash);
  }
  const auto parts = split_dots(core);
  if (parts.size() != 3) return std::nullopt;
  auto major = number(parts[0]), minor = number(parts[1]), patch = number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

bool satisfies_at_least(const SemVer& v, std::uint64_t major, std::uint64_t minor) {
  if (!v.pre.empty()) return false;
  // Major decides first, then minor: 6.0 meets 5.9, and 5.10 does too because the parts compare as
  // numbers. Patch can't change the answer, as the requirement's patch is 0.
  return std::tie(v.major, v.minor) >= std::tie(major, minor);
}

bool satisfies_caret(const SemVer& v, std::uint64_t major, std::uint64_t minor) {
  if (!v.pre.empty()) return false;
  return v.major == major && v.minor >= minor;
}

}  // namespace brevalon::obs
