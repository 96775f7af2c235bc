/*
 * Checks that a suggested download name becomes a plain file name that can't lead out of its
 * folder, and that a free path is then found for such a name. The search asks a callback whether a
 * path is taken and adds a number until the answer is no. The tests answer from a set or a fixed
 * rule, so no file is touched.
 */
#include "shell/downloads.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using brevalon::shell::free_download_path;
using brevalon::shell::safe_download_name;

struct NameCase {
  std::string suggested;
  std::string expected;
};

class SafeDownloadName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeDownloadName, KeepsTheNameOutOfOtherFolders) {
  EXPECT_EQ(safe_download_name(GetParam().suggested), GetParam().expected);
}

// Slashes and backslashes become "_", control characters and the right-to-left override are
// dropped, and a byte that is not UTF-8 becomes U+FFFD. Dots and spaces at the ends go too:
// "../../.bashrc" turns into ".._.._.bashrc" and then "_.._.bashrc". If nothing is left, the name
// is "download".
INSTANTIATE_TEST_SUITE_P(
    Table, SafeDownloadName,
    ::testing::Values(NameCase{"Song.mp3", "Song.mp3"}, NameCase{"Müde Grüße – Live.flac", "Müde Grüße – Live.flac"},
                      NameCase{"../../.bashrc", "_.._.bashrc"}, NameCase{"/etc/passwd", "_etc_passwd"},
                      NameCase{"a\\b.wav", "a_b.wav"}, NameCase{"line\nbreak\t\x7f.mp3", "linebreak.mp3"},
                      NameCase{"C1\xc2\x85.ogg", "C1.ogg"}, NameCase{"invoice\xe2\x80\xaegpj.exe", "invoicegpj.exe"},
                      NameCase{"bad\xff.mp3", "bad\xef\xbf\xbd.mp3"}, NameCase{"  .hidden. ", "hidden"},
                      NameCase{"..", "download"}, NameCase{"", "download"}, NameCase{"\x01\x02", "download"}));

TEST(SafeDownloadName, CutsLongNamesKeepingTheExtensionAndWholeCharacters) {
  std::string stem;
  for (int i = 0; i < 200; ++i) stem += "\xc3\xa4";  // 400 bytes of "ä"
  const std::string name = safe_download_name(stem + ".mp3");
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(name.substr(name.size() - 4), ".mp3");
  // The extension leaves 255 - 4 = 251 bytes for the stem. A 126th character would need 252, so
  // the stem stops at 250.
  EXPECT_EQ(name.size(), 4u + 250u);  // 125 whole two-byte characters
}

TEST(FreeDownloadPath, NeverTakesAnExistingFile) {
  const std::filesystem::path dir = "/home/u/Downloads";
  std::set<std::string> existing;
  auto taken = [&](const std::filesystem::path& p) { return existing.contains(p.string()); };

  EXPECT_EQ(free_download_path(dir, "Song.mp3", taken).value(), dir / "Song.mp3");
  existing = {"/home/u/Downloads/Song.mp3", "/home/u/Downloads/Song (1).mp3"};
  EXPECT_EQ(free_download_path(dir, "Song.mp3", taken).value(), dir / "Song (2).mp3");
  existing = {"/home/u/Downloads/README"};
  // Without an extension the number goes at the very end.
  EXPECT_EQ(free_download_path(dir, "README", taken).value(), dir / "README (1)");

  // With every path taken the search must end in an error and not run forever.
  const auto full = free_download_path(dir, "x", [](const std::filesystem::path&) { return true; });
  ASSERT_FALSE(full);
  EXPECT_NE(full.error().find("no free file name"), std::string::npos);
}

TEST(FreeDownloadPath, NumberedNamesStayWithinTheLengthLimit) {
  // 251 + 4 is exactly 255 bytes, so the name fits until " (1)" adds four more. The stem then has
  // to give up at least four bytes, and the extension stays whole.
  const std::string name = std::string(251, 'a') + ".mp3";
  const auto p = free_download_path("/d", name, [&](const std::filesystem::path& c) { return c.filename() == name; });
  ASSERT_TRUE(p);
  EXPECT_LE(p->filename().string().size(), 255u);
  EXPECT_EQ(p->filename().string().substr(p->filename().string().size() - 8), " (1).mp3");
}

}  // namespace
