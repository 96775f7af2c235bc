// `cmake --install` of this build tree into a temporary prefix with temporary
// HOME and XDG directories: files, desktop entry, the brevlon: association,
// opening a login link through gio and xdg-open, and the uninstall script.
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The build tree this test binary belongs to: <build>/tests/<binary>.
fs::path build_dir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Ran {
  int code = -1;
  std::string out;
};

Ran run(const std::string& cmd) {
  Ran r;
  if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  return r;
}

std::string read_file(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool have(const std::string& tool) { return run("command -v " + tool).code == 0; }

// A user's desktop session reduced to its directories, for the commands run
// in it: the prefix's share folder is the user's data home, as ~/.local/share
// is for ~/.local.
class InstallSession {
 public:
  explicit InstallSession(const std::string& prefix_name) : prefix_(dirs_.root() / prefix_name) {
    fs::create_directories(config());
  }

  const fs::path& root() const { return dirs_.root(); }
  const fs::path& prefix() const { return prefix_; }
  fs::path config() const { return dirs_.root() / "config"; }

  // Runs cmd with only this session's environment.
  Ran sh(const std::string& cmd) const {
    std::string env = "env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=" + quote((dirs_.root() / "home").string()) +
                      " XDG_DATA_HOME=" + quote((prefix_ / "share").string()) +
                      " XDG_CONFIG_HOME=" + quote(config().string()) +
                      " XDG_DATA_DIRS=/usr/share DISPLAY=:0"
                      // Never a real browser when the handler is not found.
                      " BROWSER=/bin/false ";
    return run(env + cmd);
  }

 private:
  brevalon::testing::UserDirs dirs_;
  fs::path prefix_;
};

const char* const kInstalledFiles[] = {
    "bin/brevalon-desktop",
    "share/applications/brevalon-desktop.desktop",
    "share/icons/hicolor/16x16/apps/brevalon-desktop.png",
    "share/icons/hicolor/24x24/apps/brevalon-desktop.png",
    "share/icons/hicolor/32x32/apps/brevalon-desktop.png",
    "share/icons/hicolor/48x48/apps/brevalon-desktop.png",
    "share/icons/hicolor/64x64/apps/brevalon-desktop.png",
    "share/icons/hicolor/128x128/apps/brevalon-desktop.png",
    "share/icons/hicolor/128x128@2/apps/brevalon-desktop.png",
    "share/icons/hicolor/256x256/apps/brevalon-desktop.png",
    "share/icons/hicolor/512x512/apps/brevalon-desktop.png",
    "share/icons/hicolor/scalable/apps/brevalon-desktop.svg",
};

// One test, run in turn for each prefix: installs share the build tree's
// install_manifest.txt, so they must not run side by side.
TEST(Install, RegistersTheSchemeAndUninstallsCleanly) {
  if (!fs::exists(build_dir() / "cmake_uninstall.cmake")) GTEST_SKIP() << "the build tree has no install rules";
  for (const char* tool : {"cmake", "xdg-mime", "gio", "xdg-open", "update-desktop-database"})
    if (!have(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";

  struct Case {
    std::string prefix_name;
    bool xdg_utils;  // xdg-mime and xdg-open split their search paths at blanks
  };
  for (const Case& c : {Case{"prefix", true}, Case{"a prefix with \"quotes\" & $pace", false}}) {
    SCOPED_TRACE(c.prefix_name);
    InstallSession user(c.prefix_name);
    // Another handler the user set up must survive our install and uninstall.
    std::ofstream(user.config() / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/other=other.desktop\n";

    Ran installed =
        user.sh("cmake --install " + quote(build_dir().string()) + " --prefix " + quote(user.prefix().string()));
    ASSERT_EQ(installed.code, 0) << installed.out;
    EXPECT_EQ(installed.out.find("CMake Warning"), std::string::npos) << installed.out;
    for (const char* f : kInstalledFiles) EXPECT_TRUE(fs::exists(user.prefix() / f)) << f;

    const fs::path entry = user.prefix() / "share/applications/brevalon-desktop.desktop";
    const std::string text = read_file(entry);
    EXPECT_NE(text.find("\nMimeType=x-scheme-handler/brevlon;\n"), std::string::npos) << text;
    if (have("desktop-file-validate")) {
      Ran valid = run("desktop-file-validate " + quote(entry.string()));
      EXPECT_TRUE(valid.code == 0 && valid.out.empty()) << valid.out;
    }

    if (c.xdg_utils) {
      EXPECT_EQ(user.sh("xdg-mime query default x-scheme-handler/brevlon").out, "brevalon-desktop.desktop\n");
    }
    Ran gio_default = user.sh("gio mime x-scheme-handler/brevlon");
    const std::string first_line = gio_default.out.substr(0, gio_default.out.find('\n'));
    EXPECT_TRUE(first_line.starts_with("Default application") && first_line.ends_with(": brevalon-desktop.desktop"))
        << gio_default.out;

    // The installed program replaced by one that records its arguments: the
    // desktop entry must hand over the URL as the only argument.
    const fs::path argv_file = user.root() / "argv.txt";
    const fs::path program = user.prefix() / "bin/brevalon-desktop";
    std::ofstream(program, std::ios::trunc)
        << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > " << quote(argv_file.string())
        << ".tmp && mv " << quote(argv_file.string() + ".tmp") << " " << quote(argv_file.string()) << "\n";
    fs::permissions(program, fs::perms::owner_all);
    const std::string url = "brevlon:/auth/callback?token=t0k%2Ben&twitch_username=some_one";
    for (const std::string opener : {"gio open", "xdg-open"}) {
      if (opener == "xdg-open" && !c.xdg_utils) continue;
      SCOPED_TRACE(opener);
      fs::remove(argv_file);
      Ran opened = user.sh(opener + " " + quote(url));
      EXPECT_EQ(opened.code, 0) << opened.out;
      for (int i = 0; i < 100 && !fs::exists(argv_file); ++i) std::this_thread::sleep_for(50ms);
      EXPECT_EQ(read_file(argv_file), "1\n" + url + "\n");
    }

    Ran removed = user.sh("cmake -P " + quote((build_dir() / "cmake_uninstall.cmake").string()));
    ASSERT_EQ(removed.code, 0) << removed.out;
    for (const char* f : kInstalledFiles) EXPECT_FALSE(fs::exists(user.prefix() / f)) << f;
    EXPECT_EQ(user.sh("gio mime x-scheme-handler/brevlon").out.find("brevalon-desktop"), std::string::npos);
    const std::string list = read_file(user.config() / "mimeapps.list");
    EXPECT_EQ(list.find("brevlon"), std::string::npos) << list;
    EXPECT_NE(list.find("x-scheme-handler/other=other.desktop"), std::string::npos) << list;
  }
}

}  // namespace
