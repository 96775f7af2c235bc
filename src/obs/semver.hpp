// Semantic versions (semver 2.0.0) as OBS reports them, and the two
// requirement forms the version check needs: ">=X.Y" and "^X.Y".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevalon::obs {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers, empty for a release
  std::string build;             // build metadata, ignored in comparisons
};

// Strict: three numeric parts without leading zeros, then optional
// "-pre.release" and "+build" parts; anything else is refused.
std::optional<SemVer> parse_semver(std::string_view text);

// ">=major.minor": major.minor.0 or later. A pre-release never matches.
bool satisfies_at_least(const SemVer& v, std::uint64_t major, std::uint64_t minor);
// "^major.minor" (major > 0): major.minor.0 or later, below (major+1).0.0.
// A pre-release never matches.
bool satisfies_caret(const SemVer& v, std::uint64_t major, std::uint64_t minor);

}  // namespace brevalon::obs
