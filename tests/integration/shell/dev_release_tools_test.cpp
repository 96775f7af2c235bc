// The development signing tool and the updater's verification agree.
#include "build_config.hpp"
#include "integration/support/service_shell.hpp"
#include "shell/services/minisign.hpp"
#include "shell/services/updater.hpp"
#include "support/user_dirs.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using namespace brevalon;
using brevalon::testing::UserDirs;

// Makes a key pair, signs a program file with the script, then reads the results with the
// updater's own parser and verifier. It needs node on the path, since both steps run through the
// system shell.
TEST(DevReleaseTool, SignsReleasesTheUpdaterAccepts) {
  UserDirs dirs;
  const auto& dir = dirs.root();
  const std::string tool = std::string("node '") + build::kSourceDir + "/scripts/dev-release.mjs'";
  const std::string program(200000, '\x7f');
  std::ofstream(dir / "brevalon-desktop", std::ios::binary) << program;
  // The command must exit with 0 before the test goes on, as signing reads the keys made here.
  ASSERT_EQ(std::system((tool + " keygen --dir '" + dir.string() + "/keys' >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system((tool + " sign --file '" + (dir / "brevalon-desktop").string() + "' --version 0.0.3 --notes n" +
                         " --url https://localhost:8443/releases/brevalon-desktop --key-dir '" + dir.string() +
                         "/keys' --out '" + dir.string() + "/releases' >/dev/null")
                            .c_str()),
            0);

  std::string pub = UserDirs::read(dir / "keys" / "updater.pub.b64");
  while (!pub.empty() && pub.back() == '\n') pub.pop_back();
  // Counted without the trailing line breaks: 152 Base64 characters are 38 groups of four, at most
  // 114 bytes.
  EXPECT_EQ(pub.size(), 152u);
  auto key = shell::minisign::parse_public_key(pub);
  ASSERT_TRUE(key) << key.error();

  const std::vector<std::uint8_t> data(program.begin(), program.end());
  // Both manifests are checked against the same public key. The first must verify; the second must
  // parse just as well and fail only in verify, with the message about another key.
  for (const char* name : {"latest.json", "latest-wrong-key.json"}) {
    const auto manifest = nlohmann::json::parse(UserDirs::read(dir / "releases" / name));
    EXPECT_EQ(manifest["version"], "0.0.3");
    // The script and the updater must use the same name for this platform, or the entry is not
    // found.
    const auto& entry = manifest["platforms"][shell::updater_target()];
    EXPECT_EQ(entry["url"], "https://localhost:8443/releases/brevalon-desktop");
    auto sig = shell::minisign::parse_signature(entry["signature"].get<std::string>());
    ASSERT_TRUE(sig) << sig.error();
    // In minisign's prehashed form the signature covers a BLAKE2b hash of the file instead of its
    // bytes.
    EXPECT_TRUE(sig->prehashed);
    Status verified = shell::minisign::verify(*key, *sig, data);
    if (std::string(name) == "latest.json")
      EXPECT_TRUE(verified) << verified.error();
    else
      EXPECT_EQ(verified.error().rfind("the update is signed with another key", 0), 0u) << verified.error();
  }
  // The copy placed beside the manifests must equal the signed program byte for byte, or its
  // signature would not fit.
  EXPECT_EQ(UserDirs::read(dir / "releases" / "brevalon-desktop"), program);
}

}  // namespace
