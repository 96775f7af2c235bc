#include "platform/secrets.hpp"

#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace secrets = brevalon::secrets;
using brevalon::testing::UserDirs;
using secrets::Purpose;

TEST(Secrets, ProtectedFormRoundTripsAndHidesThePlainText) {
  UserDirs dirs;
  for (const std::string& plain :
       {std::string("abc123token"), std::string(""), std::string("p\xc3\xa4ss \"w\\ord\""), std::string(5000, 'x')}) {
    auto sealed = secrets::protect(plain, Purpose::LoginToken);
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_TRUE(secrets::is_protected(*sealed));
    EXPECT_EQ(sealed->rfind("bvp1:", 0), 0u);
    if (plain.size() > 3) {
      EXPECT_EQ(sealed->find(plain), std::string::npos);
    }
    EXPECT_EQ(secrets::unprotect(*sealed, Purpose::LoginToken), plain);
  }
  // A fresh nonce each time.
  EXPECT_NE(*secrets::protect("same", Purpose::LoginToken), *secrets::protect("same", Purpose::LoginToken));
}

TEST(Secrets, PlainValuesOfEarlierVersionsReadAsTheyAre) {
  UserDirs dirs;
  EXPECT_EQ(secrets::unprotect("legacy-token", Purpose::LoginToken), "legacy-token");
  EXPECT_EQ(secrets::unprotect("", Purpose::ObsPassword), "");
  EXPECT_FALSE(std::filesystem::exists(dirs.config_dir() / "storage.key")) << "reading plain values needs no key";
}

TEST(Secrets, UnreadableProtectedValuesReadAsAbsent) {
  UserDirs dirs;
  const std::string sealed = *secrets::protect("tok", Purpose::LoginToken);
  std::string tampered = sealed;
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  const std::vector<std::string> cases = {
      tampered, "bvp1:", "bvp1:!!!not base64", "bvp1:AAAA", sealed.substr(0, sealed.size() - 4),
  };
  for (const auto& c : cases) EXPECT_EQ(secrets::unprotect(c, Purpose::LoginToken), std::nullopt) << c;
  // Bound to its place: a protected token is no password.
  EXPECT_EQ(secrets::unprotect(sealed, Purpose::ObsPassword), std::nullopt);

  // Another user's (or a lost) key: a different config home has its own key.
  UserDirs other;
  EXPECT_EQ(secrets::unprotect(sealed, Purpose::LoginToken), std::nullopt);
}

// Runs fn in a child process (with its own key cache) and returns its exit code.
template <class F>
int in_child(F fn) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(fn());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST(Secrets, KeyFileIsPrivateSharedAndADamagedOneIsReplaced) {
  UserDirs dirs;
  const auto sealed_file = dirs.root() / "sealed";
  ASSERT_EQ(in_child([&] {
              UserDirs::write(sealed_file, *secrets::protect("tok", Purpose::ObsPassword));
              return 0;
            }),
            0);
  const std::string sealed = UserDirs::read(sealed_file);
  const auto key = dirs.config_dir() / "storage.key";
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ASSERT_EQ(::stat(dirs.config_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(*secrets::key_file_path(), key.string());

  // Another process of the user reads the same key.
  EXPECT_EQ(in_child([&] { return secrets::unprotect(sealed, Purpose::ObsPassword) == "tok" ? 0 : 1; }), 0);

  // A damaged key file: what it sealed is lost, and a working key replaces it.
  UserDirs::write(key, "short");
  EXPECT_EQ(secrets::unprotect(sealed, Purpose::ObsPassword), std::nullopt);
  auto again = secrets::protect("new", Purpose::ObsPassword);
  ASSERT_TRUE(again);
  EXPECT_EQ(secrets::unprotect(*again, Purpose::ObsPassword), "new");
  EXPECT_EQ(std::filesystem::file_size(key), 32u);
}

TEST(Secrets, ProcessesStartingTogetherAgreeOnOneKey) {
  UserDirs dirs;
  constexpr int kChildren = 6;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<pid_t> pids;
  for (int i = 0; i < kChildren; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      auto sealed = secrets::protect("shared", Purpose::LoginToken);
      const std::string line = (sealed ? *sealed : std::string("error")) + "\n";
      (void)!::write(fds[1], line.data(), line.size());
      ::_exit(0);
    }
    pids.push_back(pid);
  }
  ::close(fds[1]);
  for (pid_t p : pids) ::waitpid(p, nullptr, 0);
  std::string all;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  std::istringstream lines(all);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_EQ(secrets::unprotect(line, Purpose::LoginToken), "shared") << line;
  EXPECT_EQ(count, kChildren);
}

}  // namespace
