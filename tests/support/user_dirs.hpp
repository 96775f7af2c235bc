// A private HOME and XDG data/config/cache/runtime folders for one test, the
// environment restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace brevalon::testing {

class ScopedEnv {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class UserDirs {
 public:
  UserDirs() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brevalon-test-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    home_ = root_ / "home";
    std::filesystem::create_directories(home_);
    env_.set("HOME", home_.string());
    env_.set("XDG_DATA_HOME", (root_ / "data").string());
    env_.set("XDG_CONFIG_HOME", (root_ / "config").string());
    env_.set("XDG_CACHE_HOME", (root_ / "cache").string());
    env_.set("XDG_RUNTIME_DIR", (root_ / "run").string());
    // No keyring: secrets use the key file under the config folder.
    env_.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // Temporary files go inside, and so do the folders of a UserDirs made
    // while this one lives: also those of a death test's child, which ends
    // without cleaning up.
    std::filesystem::create_directories(root_ / "tmp");
    env_.set("TMPDIR", (root_ / "tmp").string());
  }
  ~UserDirs() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  UserDirs(const UserDirs&) = delete;
  UserDirs& operator=(const UserDirs&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data_dir() const { return root_ / "data" / "com.brevalon.desktop"; }
  std::filesystem::path config_dir() const { return root_ / "config" / "com.brevalon.desktop"; }
  ScopedEnv& env() { return env_; }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void write(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

 private:
  ScopedEnv env_;
  std::filesystem::path root_, home_;
};

}  // namespace brevalon::testing
