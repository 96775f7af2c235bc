// The release check against the development backend, whose release endpoint
// under /api/desktop/moved/ answers with a redirect.
#include "build_config.hpp"
#include "integration/support/minisign_test_key.hpp"
#include "integration/support/service_shell.hpp"
#include "platform/http_client.hpp"
#include "shell/services/updater.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace brevalon;
using brevalon::testing::UserDirs;

// The development backend in a node process, serving releases from a folder
// of the test's own; it ends when the test closes its input.
class DevBackend {
 public:
  // Starts Node and waits until it has printed its port. If a step fails, the port stays 0, and
  // the test checks for that.
  explicit DevBackend(const std::filesystem::path& releases) {
    // With a script given on the command line, argument 1 is the module and argument 2 the
    // releases folder. Port 0 lets the system choose a free one, which is why the script prints
    // it.
    const std::string script =
        "const { startDevBackend } = await import(process.argv[1]);"
        "const b = await startDevBackend({ port: 0, quiet: true, webDist: null, releasesDir: process.argv[2] });"
        "b.store.releaseManifest = 'offered.json';"
        "console.log(b.port);"
        "process.stdin.resume(); process.stdin.on('end', async () => { await b.close(); process.exit(0); });";
    const std::string module = std::string("file://") + build::kSourceDir + "/devbackend/server.mjs";
    int out[2], in[2];
    // Close-on-exec keeps the test's own pipe ends out of the child. If Node inherited the write
    // end of its own input, it would never see that input end.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates at 0 and 1 do not carry the close-on-exec flag, so these two ends alone
    // survive into Node.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {"node", "--input-type=module", "-e", script, module, releases.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // posix_spawnp finds the end of the list by this null.
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    // The child's ends are closed here by now. With the write end of the output still open, the
    // loop below would wait forever if Node died early.
    input_ = in[1];
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // With no line read, this gives 0, the sign that the start failed.
    port_ = std::atoi(line.c_str());
  }
  // The input is closed before the wait: its end is what makes the script shut down, so the other
  // order would hang.
  ~DevBackend() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int port_ = 0;
};

TEST(UpdaterOnTheDevelopmentBackend, TheReleaseCheckFollowsARedirectingEndpoint) {
  UserDirs dirs;
  const auto releases = dirs.root() / "releases";
  std::filesystem::create_directories(releases);
  auto key = test::MinisignTestKey::generate();
  const nlohmann::json manifest = {{"version", "0.0.3"},
                                   {"notes", "Moved"},
                                   {"pub_date", "2025-01-02T03:04:05Z"},
                                   {"url", "https://localhost/api/desktop/releases/app"},
                                   {"signature", test::base64(key.sign_file("new program", true))}};
  // Written under the name the start script sets as the release manifest.
  UserDirs::write(releases / "offered.json", manifest.dump());
  DevBackend backend(releases);
  ASSERT_GT(backend.port(), 0) << "the development backend did not start";
  const std::string base = "https://localhost:" + std::to_string(backend.port());

  http::Client client;
  // The development backend has a certificate from its own authority, which the client must be
  // told to accept.
  client.set_extra_ca_file(std::string(build::kSourceDir) + "/devbackend/certs/ca.pem");
  auto config = test::test_config(base);
  config.plugins["updater"]["pubkey"] = key.public_key();
  config.plugins["updater"]["endpoints"] = {base + "/api/desktop/moved/latest.json"};
  shell::UpdaterOptions options;
  // The updater gets a pointer, so the client is declared before the shell and outlives it.
  options.client = &client;
  test::ServiceShell shell(std::move(config),
                           [options](shell::ShellBuilder& b) { b.plugin(std::make_shared<shell::Updater>(options)); });
  test::Reply r = shell.call("plugin:updater|check");
  ASSERT_TRUE(r.ok) << r.error;
  const auto update = r.value();
  EXPECT_EQ(update["version"], "0.0.3");
  EXPECT_EQ(update["body"], "Moved");
  // The whole manifest came through the redirect unchanged. The test stops at the check, so the
  // download address in it is not used.
  EXPECT_EQ(update["rawJson"], manifest);
}

}  // namespace
