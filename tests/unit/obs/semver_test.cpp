/*
 * Checks how version texts are parsed and then compared with two kinds of requirement, a minimum
 * and a caret range. The second test feeds the parser's results to the comparisons, so it depends
 * on what the first one checks.
 */
#include "obs/semver.hpp"

#include <gtest/gtest.h>

namespace brevalon::obs {
namespace {

TEST(SemVer, ParsesStrictSemanticVersions) {
  struct Case {
    const char* text;
    bool ok;
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre = {};
  };
  // A leading zero is refused in the numbers and in a numeric pre-release part such as `-01`, but
  // allowed in build metadata, which is dropped. The last row is 2^64, one more than a 64-bit
  // number holds, and must fail instead of wrapping to 0.
  const Case cases[] = {
      {"30.2.0", true, 30, 2, 0},
      {"0.0.0", true, 0, 0, 0},
      {"31.0.0-beta1", true, 31, 0, 0, {"beta1"}},
      {"1.2.3-rc.1+build.05", true, 1, 2, 3, {"rc", "1"}},
      {"5.5.0+abc", true, 5, 5, 0},
      {"30.2", false},
      {"30.2.0.1", false},
      {"030.2.0", false},
      {"30.02.0", false},
      {"", false},
      {"v30.2.0", false},
      {"30.2.0-", false},
      {"30.2.0-01", false},
      {"30.2.0-a..b", false},
      {"30.2.0+", false},
      {"30.2.0 ", false},
      {"18446744073709551616.0.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = parse_semver(c.text);
    ASSERT_EQ(v.has_value(), c.ok);
    if (!v) continue;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre, c.pre);
  }
}

TEST(SemVer, RequirementsRefusePreReleases) {
  struct Case {
    const char* text;
    bool at_least_30_2;
    bool caret_5_5;
  };
  // 31.0.0-beta1 is refused although its numbers exceed 30.2. For caret 5.5, 5.6.3 fits, but 5.4.2
  // is too low and 6.0.0 has another major version.
  const Case cases[] = {
      {"30.2.0", true, false},      {"30.2.7", true, false},  {"31.0.0", true, false},
      {"30.1.2", false, false},     {"29.9.9", false, false}, {"31.0.0-beta1", false, false},
      {"30.2.0-rc1", false, false}, {"5.5.0", false, true},   {"5.6.3", false, true},
      {"5.5.0+build", false, true}, {"5.4.2", false, false},  {"6.0.0", false, false},
      {"5.5.0-beta", false, false}, {"4.9.1", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = parse_semver(c.text);
    ASSERT_TRUE(v);
    EXPECT_EQ(satisfies_at_least(*v, 30, 2), c.at_least_30_2);
    EXPECT_EQ(satisfies_caret(*v, 5, 5), c.caret_5_5);
  }
}

}  // namespace
}  // namespace brevalon::obs
