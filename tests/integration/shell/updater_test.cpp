// The updater against a local HTTPS backend: release check, download,
// minisign verification and the install into a program file of the test's own.
#include "shell/services/updater.hpp"
#include "integration/support/https_test_server.hpp"
#include "integration/support/minisign_test_key.hpp"
#include "integration/support/service_shell.hpp"
#include "platform/http_client.hpp"
#include "shell/resources.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using namespace brevalon;
using brevalon::testing::UserDirs;
using test::Reply;
using test::TestResponse;

// Holds a backend, a program file to replace and a shell with the updater. A test calls start
// once, sets what is served, and then uses the updater's commands. Members are destroyed in
// reverse order, so the shell goes first, while the client, the server and the lists it uses still
// exist.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    // Without the test authority the client would refuse the local server's certificate.
    client_.set_extra_ca_file(test::TestCerts::get().ca.string());
    program_ = dirs_.root() / "bin" / "brevalon-desktop";
    std::filesystem::create_directories(program_.parent_path());
    // The unnamed stream is closed by the end of the statement, so the file is complete before its
    // mode is set.
    std::ofstream(program_, std::ios::binary) << "old program";
    ::chmod(program_.c_str(), 0755);
  }

  // Kept out of the constructor so that a test can choose another install path or a longer delay
  // before the restart. An empty path means the fixture's own program file.
  void start(const std::filesystem::path& install_path = {},
             std::chrono::milliseconds restart_delay = std::chrono::milliseconds(20)) {
    auto config = test::test_config(server_.base());
    config.plugins["updater"]["pubkey"] = key_.public_key();
    shell::UpdaterOptions options;
    options.client = &client_;
    options.install_path = install_path.empty() ? program_ : install_path;
    options.restart_delay = restart_delay;
    // Only notes the path. A real restart would replace the test process itself.
    options.restart = [this](const std::filesystem::path& p) {
      std::lock_guard lock(m_);
      restarted_.push_back(p);
    };
    // The options are copied into the callback, since the local ones end with this function. The
    // copy still points to the fixture's client.
    shell_ = std::make_unique<test::ServiceShell>(
        std::move(config), [options](shell::ShellBuilder& b) { b.plugin(std::make_shared<shell::Updater>(options)); });
  }

  // What the backend serves: the manifest, and the file under /download/app.
  void serve(const nlohmann::json& manifest, std::string file = "new program") {
    // The server's handler takes the same lock, so a request never sees a new manifest with an old
    // file.
    std::lock_guard lock(m_);
    manifest_ = manifest.dump();
    file_ = std::move(file);
  }

  // The flat form of a manifest, with one url and signature at the top level. The url is absolute
  // and leads to the local server unless a test replaces it.
  nlohmann::json release(const std::string& version, const std::string& signature,
                         const std::string& url_path = "/download/app") {
    return {{"version", version},
            {"notes", "Fixes"},
            {"pub_date", "2025-01-02T03:04:05Z"},
            {"url", server_.base() + url_path},
            {"signature", signature}};
  }

  std::vector<std::filesystem::path> restarted() {
    // Flushed before the lock is taken: the restart callback needs the same mutex, so waiting for
    // it while holding the lock could block for good.
    shell_->backend().flush();
    std::lock_guard lock(m_);
    return restarted_;
  }

  // The restart is queued behind the answer: wait for it a little.
  std::vector<std::filesystem::path> restarted_at_least(std::size_t n) {
    // Looks up to 100 times with 20 ms between, about 2 seconds. It may return fewer than n, so
    // the caller checks the size.
    for (int i = 0; i < 100 && restarted().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return restarted();
  }

  UserDirs dirs_;
  std::filesystem::path program_;
  test::MinisignTestKey key_ = test::MinisignTestKey::generate();
  // Guards what the tests and the server's handler share, and the list of restarts.
  std::mutex m_;
  std::string manifest_;
  std::string file_;
  int manifest_status_ = 200;
  std::string redirect_to_;  // latest.json answers with a redirect there
  std::vector<std::filesystem::path> restarted_;
  // Declared after the values its handler reads, so they exist before a request can arrive.
  test::HttpsTestServer server_{[this](const test::SeenRequest& r) -> TestResponse {
    std::lock_guard lock(m_);
    // The redirect is tested first and only for latest.json. The manifest stays reachable under
    // current.json, which gives a redirect somewhere to lead.
    if (r.target == "/api/desktop/latest.json" && !redirect_to_.empty()) return {302, {{"Location", redirect_to_}}, ""};
    if (r.target == "/api/desktop/latest.json" || r.target == "/api/desktop/current.json")
      return {manifest_status_, {{"Content-Type", "application/json"}}, manifest_};
    if (r.target == "/download/app") return {200, {{"Content-Type", "application/octet-stream"}}, file_};
    return {404, {}, "missing"};
  }};
  http::Client client_;
  std::unique_ptr<test::ServiceShell> shell_;
};

TEST(SemVer, PrecedenceFollowsSemanticVersioning) {
  // In rising order, so comparing neighbours is enough. The steps include a longer pre-release
  // after its shorter start, a number before a word, 2 before 11 as numbers, and a pre-release
  // before its release.
  const char* ordered[] = {"0.0.1",        "0.0.2-alpha",   "0.0.2-alpha.1", "0.0.2-alpha.beta",
                           "0.0.2-beta.2", "0.0.2-beta.11", "0.0.2-rc.1",    "0.0.2",
                           "0.0.10",       "0.1.0",         "1.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = shell::parse_release_version(ordered[i]);
    auto b = shell::parse_release_version(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
    EXPECT_LT(shell::compare_semver(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(shell::compare_semver(*b, *a), 0);
  }
  // Build metadata after the plus does not count, so both versions are equal.
  EXPECT_EQ(
      shell::compare_semver(*shell::parse_release_version("1.2.3+build.5"), *shell::parse_release_version("1.2.3")), 0);
  // Refused are too few or too many parts, an empty part, leading zeros such as 01, an empty
  // pre-release and a leading v.
  for (const char* bad : {"1.2", "01.2.3", "1.2.3-", "1.2.3-01", "v1.2.3", "1.2.3.4", "1..3", ""})
    EXPECT_FALSE(shell::parse_release_version(bad)) << bad;
}

// The running version is 0.0.2. So 0.0.3-beta.1 is offered although it is a pre-release, while
// 0.0.2+other ranks equal and 0.0.2-rc.1 lower, and neither is offered.
TEST_F(UpdaterTest, CheckOffersOnlyAStrictlyNewerRelease) {
  start();
  const std::string sig = test::base64(key_.sign_file("new program", true));
  struct Case {
    std::string version;
    bool offered;
  };
  for (const Case& c :
       {Case{"0.0.3", true}, Case{"0.1.0", true}, Case{"1.0.0+build.7", true}, Case{"0.0.3-beta.1", true},
        Case{"0.0.2", false}, Case{"0.0.2+other", false}, Case{"0.0.2-rc.1", false}, Case{"0.0.1", false}}) {
    serve(release(c.version, sig));
    Reply r = shell_->call("plugin:updater|check");
    ASSERT_TRUE(r.ok) << c.version << ": " << r.error;
    // The check succeeds either way. A null answer means that there is nothing newer.
    EXPECT_EQ(r.json != "null", c.offered) << c.version;
  }
  // The check alone never fetches the program file.
  for (const auto& seen : server_.requests()) EXPECT_EQ(seen.target, "/api/desktop/latest.json");
}

TEST_F(UpdaterTest, NoContentMeansNothingToInstall) {
  start();
  {
    std::lock_guard lock(m_);
    // Status 204 comes without a manifest, and the updater must take it as no update, not as a
    // broken manifest.
    manifest_status_ = 204;
    manifest_.clear();
  }
  Reply r = shell_->call("plugin:updater|check");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.json, "null");
}

TEST_F(UpdaterTest, TheRestartWaitsAMomentAfterTheInstallAnswered) {
  // The delay is long enough for the look right after the install to come first, and well within
  // the 2 seconds that the later wait allows.
  start({}, std::chrono::milliseconds(600));
  serve(release("0.0.3", test::base64(key_.sign_file("new program", true))));
  Reply check = shell_->call("plugin:updater|check");
  ASSERT_TRUE(check.ok) << check.error;
  ASSERT_TRUE(shell_->call("plugin:updater|download_and_install", {{"rid", check.value()["rid"]}}).ok);
  // The page has its answer and the time to say that the program restarts.
  EXPECT_TRUE(restarted().empty());
  EXPECT_EQ(restarted_at_least(1).size(), 1u);
}

TEST_F(UpdaterTest, TheUpdateObjectCarriesTheReleaseInBothManifestForms) {
  start();
  const std::string sig = test::base64(key_.sign_file("new program", true));
  nlohmann::json flat = release("0.0.3", sig);
  // The entry for the other platform has an address and a signature that could not be installed,
  // so picking the wrong one fails the install below.
  nlohmann::json per_platform = {
      {"version", "0.0.3"},
      {"notes", "Fixes"},
      {"pub_date", "2025-01-02T03:04:05Z"},
      {"platforms",
       {{"windows-x86_64", {{"url", "https://elsewhere.example/x.exe"}, {"signature", "x"}}},
        {shell::updater_target(), {{"url", server_.base() + "/download/app"}, {"signature", sig}}}}}};
  for (const nlohmann::json& manifest : {flat, per_platform}) {
    serve(manifest);
    Reply r = shell_->call("plugin:updater|check");
    ASSERT_TRUE(r.ok) << r.error;
    const auto u = r.value();
    EXPECT_EQ(u["available"], true);
    EXPECT_EQ(u["currentVersion"], "0.0.2");
    EXPECT_EQ(u["version"], "0.0.3");
    EXPECT_EQ(u["date"], "2025-01-02T03:04:05Z");
    EXPECT_EQ(u["body"], "Fixes");
    EXPECT_EQ(u["rawJson"], manifest);
    ASSERT_TRUE(u["rid"].is_number_unsigned());
    // Installing shows that the address and signature taken from each form belong together, which
    // the fields above do not tell.
    EXPECT_TRUE(shell_->call("plugin:updater|download_and_install", {{"rid", u["rid"]}}).ok);
  }
  // Notes and date are optional: without them the check still offers the release, and the fields
  // are null.
  nlohmann::json no_notes = release("0.0.4", sig);
  no_notes.erase("notes");
  no_notes.erase("pub_date");
  serve(no_notes);
  const auto u = shell_->call("plugin:updater|check").value();
  EXPECT_TRUE(u["body"].is_null());
  EXPECT_TRUE(u["date"].is_null());
}

TEST_F(UpdaterTest, UnusableManifestsFailTheCheck) {
  start();
  struct Case {
    std::string body;
    std::string error;
  };
  // The versions 0.0.9 are newer than the running one, so those manifests must fail for what they
  // lack and not pass as nothing to install.
  for (const Case& c : {
           Case{"not json", "the release manifest is not a JSON object"},
           Case{R"({"notes":"x"})", "the release manifest has no version"},
           Case{R"({"version":"latest"})", "the release version is not a semantic version: latest"},
           Case{R"({"version":"0.0.9","platforms":{"windows-x86_64":{"url":"https://x/","signature":"s"}}})",
                "the release manifest has no release for " + shell::updater_target()},
           Case{R"({"version":"0.0.9","signature":"s"})", "the release manifest has no download url"},
       }) {
    {
      std::lock_guard lock(m_);
      // Set directly, because serve takes a JSON value and one of these bodies is not JSON.
      manifest_ = c.body;
    }
    Reply r = shell_->call("plugin:updater|check");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
  {
    std::lock_guard lock(m_);
    // Only the 204 means no update. Any other failure status such as this one is reported with its
    // number.
    manifest_status_ = 404;
  }
  EXPECT_EQ(shell_->call("plugin:updater|check").error, "the release endpoint answered with status 404");
}

TEST_F(UpdaterTest, TheCheckFollowsRedirectsOverHttpsOnlyAndNotForever) {
  start();
  serve(release("0.0.3", test::base64(key_.sign_file("new program", true))));
  struct Case {
    std::string location;
    std::string error;  // "" = the release is offered
  };
  const std::string insecure = "http://localhost:" + std::to_string(server_.port()) + "/api/desktop/current.json";
  // The first redirect leads to the manifest, the second leaves https, and the third leads back to
  // the redirecting address itself, so following it must stop at some point.
  for (const Case& c :
       {Case{server_.base() + "/api/desktop/current.json", ""}, Case{insecure, "the release check failed: "},
        Case{server_.base() + "/api/desktop/latest.json", "the release check failed: "}}) {
    {
      std::lock_guard lock(m_);
      redirect_to_ = c.location;
    }
    Reply r = shell_->call("plugin:updater|check");
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.value()["version"], "0.0.3");
    } else {
      EXPECT_FALSE(r.ok) << c.location;
      // Only the start of the message is fixed, as the client's own reason follows it.
      EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    }
  }
}

TEST_F(UpdaterTest, OnlyAVerifiedReleaseIsInstalled) {
  const std::string file = "new program \x01\x02 binary\n" + std::string(100000, 'z');
  const test::MinisignTestKey other = test::MinisignTestKey::generate();
  std::string tampered_comment = key_.sign_file(file, true);
  // The old and new text both have 21 characters, so only the content of the trusted comment
  // changes and not the layout of the signature file.
  tampered_comment.replace(tampered_comment.find("file:brevalon-desktop"), 21, "file:brevalon-evil!!!");

  struct Case {
    std::string name;
    std::string served;     // the bytes the backend hands out
    std::string signature;  // as the manifest carries it
    std::string url_path;
    std::string error;  // empty: installed
  };
  // The flag of sign_file chooses the signature kind: false gives Ed, true gives ED. Both must
  // install, and the signature may be base64 or the plain text of the signature file. In each
  // failing case one thing is wrong and the rest would pass, so the message names the step that
  // stopped it.
  const std::vector<Case> cases = {
      {"Ed signature", file, test::base64(key_.sign_file(file, false)), "/download/app", ""},
      {"ED signature", file, test::base64(key_.sign_file(file, true)), "/download/app", ""},
      {"signature file as plain text", file, key_.sign_file(file, true), "/download/app", ""},
      {"tampered file", file + "!", test::base64(key_.sign_file(file, true)), "/download/app",
       "the update's signature does not match the downloaded file"},
      {"tampered legacy file", file.substr(1), test::base64(key_.sign_file(file, false)), "/download/app",
       "the update's signature does not match the downloaded file"},
      {"tampered trusted comment", file, test::base64(tampered_comment), "/download/app",
       "the update's trusted comment does not match its signature"},
      {"another key", file, test::base64(other.sign_file(file, true)), "/download/app",
       "the update is signed with another key"},
      {"missing download", file, test::base64(key_.sign_file(file, true)), "/nothing",
       "the update download failed with status 404"},
      {"garbage signature", file, "bm90IGEgc2lnbmF0dXJl", "/download/app",
       "the update's signature is not a minisign signature"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Put back for every case, since a case that succeeded has replaced the file.
    std::ofstream(program_, std::ios::binary | std::ios::trunc) << "old program";
    ::chmod(program_.c_str(), 0755);
    serve(release("0.0.3", c.signature, c.url_path), c.served);
    Reply check = shell_->call("plugin:updater|check");
    // The check passes even for a bad signature. Verification belongs to the install, after the
    // download.
    ASSERT_TRUE(check.ok) << check.error;
    // The list of restarts grows over the cases, so each one counts from here.
    const std::size_t restarts_before = restarted().size();
    Reply r = shell_->call("plugin:updater|download_and_install", {{"rid", check.value()["rid"]}});
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok) << r.error;
      // Compared as a plain truth value, so a failure does not print 100 KB of file content.
      EXPECT_TRUE(UserDirs::read(program_) == file);
      struct stat st {};
      ::stat(program_.c_str(), &st);
      // The new file must be executable like the old one. The mask drops the file type and keeps
      // the permission bits.
      EXPECT_EQ(st.st_mode & 07777, 0755u);
      const auto restarts = restarted_at_least(restarts_before + 1);
      ASSERT_EQ(restarts.size(), restarts_before + 1);
      EXPECT_EQ(restarts.back(), program_);
    } else {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << r.error;
      // A refused update leaves the old program as it was and, as the next line checks, asks for
      // no restart.
      EXPECT_EQ(UserDirs::read(program_), "old program");
      EXPECT_EQ(restarted().size(), restarts_before);
    }
    // Nothing is left beside the program file.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(program_.parent_path())) ++entries;
    // Just the program itself: a temporary file must be gone after a success as well as after a
    // failure.
    EXPECT_EQ(entries, 1u);
  }
}

TEST_F(UpdaterTest, DownloadsOnlyOverHttps) {
  start();
  const std::string file = "new program";
  nlohmann::json m = release("0.0.3", test::base64(key_.sign_file(file, true)));
  // Signature and content are good, so the scheme of the address is the only reason to refuse.
  m["url"] = "http://localhost:" + std::to_string(server_.port()) + "/download/app";
  serve(m, file);
  Reply check = shell_->call("plugin:updater|check");
  ASSERT_TRUE(check.ok) << check.error;
  Reply r = shell_->call("plugin:updater|download_and_install", {{"rid", check.value()["rid"]}});
  EXPECT_EQ(r.error, "the update can only be downloaded over https: " + m["url"].get<std::string>());
  EXPECT_EQ(UserDirs::read(program_), "old program");
  // The refusal comes before any request for the file is made.
  for (const auto& seen : server_.requests()) EXPECT_NE(seen.target, "/download/app");
}

TEST_F(UpdaterTest, AnInstallLocationThatCannotBeWrittenIsAClearError) {
  start("/proc/version");  // a read-only file system, whoever runs the test
  const std::string file = "new program";
  // A valid release, so that the install location is all that can fail.
  serve(release("0.0.3", test::base64(key_.sign_file(file, true))), file);
  Reply check = shell_->call("plugin:updater|check");
  Reply r = shell_->call("plugin:updater|download_and_install", {{"rid", check.value()["rid"]}});
  EXPECT_FALSE(r.ok);
  // The message names the folder and not the file, since the update needs to write beside the
  // program. The system's own reason follows, so only the start is compared.
  EXPECT_EQ(r.error.rfind("cannot install the update: the folder /proc is not writable: ", 0), 0u) << r.error;
  EXPECT_TRUE(restarted().empty());
}

TEST_F(UpdaterTest, ProgressReachesThePageChannelAndCloseReleasesTheHandle) {
  start();
  // 600 * 1024 gives 614400 bytes, the number that both the announced length and the sum of the
  // chunks must reach.
  const std::string file(600 * 1024, 'p');
  serve(release("0.0.3", test::base64(key_.sign_file(file, true))), file);
  std::mutex m;
  std::vector<nlohmann::json> events;
  // The page passes 42 as onEvent, and the updater's progress arrives under the event name made
  // from that number.
  shell_->app().listen(shell::channel_event(42), [&](const std::string& payload) {
    std::lock_guard lock(m);
    events.push_back(nlohmann::json::parse(payload));
  });
  Reply check = shell_->call("plugin:updater|check");
  const auto rid = check.value()["rid"];
  Reply installed = shell_->call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", 42}});
  ASSERT_TRUE(installed.ok) << installed.error;
  {
    std::lock_guard lock(m);
    // At least Started, one Progress and Finished. How many chunks there are is left open, so
    // below only their sum is checked.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front()["event"], "Started");
    EXPECT_EQ(events.front()["data"]["contentLength"], file.size());
    EXPECT_EQ(events.back()["event"], "Finished");
    std::size_t total = 0;
    for (const auto& e : events)
      if (e["event"] == "Progress") total += e["data"]["chunkLength"].get<std::size_t>();
    EXPECT_EQ(total, file.size());
  }
  Reply closed = shell_->call("plugin:resources|close", {{"rid", rid}});
  EXPECT_TRUE(closed.ok) << closed.error;
  // The handle outlives the install and ends only with the close. After that the same number is
  // refused.
  EXPECT_EQ(shell_->call("plugin:updater|download_and_install", {{"rid", rid}}).error,
            "resource id " + std::to_string(rid.get<int>()) + " is invalid");
  // Neither the check nor the install may leave another entry in the table.
  EXPECT_EQ(shell_->app().service<shell::ResourceTable>()->size(), 0u);
}

}  // namespace

namespace {

TEST(UpdaterRestart, ExecsTheNewFileWithoutThisRunsDescriptors) {
  UserDirs dirs;
  const auto script = dirs.root() / "new-program";
  const auto out = dirs.root() / "fds";
  // Two dollar signs give the shell's own process number, so the list shows what the new program
  // got and not what ls has open. The stream is closed before the fork, as Linux refuses to run a
  // file still open for writing.
  std::ofstream(script) << "#!/bin/sh\nls /proc/$$/fd > '" << out.string() << "'\n";
  ::chmod(script.c_str(), 0755);
  // A successful exec replaces the whole process, so it happens in a child and the test reads the
  // result from outside.
  const pid_t pid = ::fork();
  if (pid == 0) {
    int p[2];
    // dup2 leaves 77 without the close-on-exec flag, so a plain exec would hand it on. A failure
    // here ends with 3, which keeps it apart from a failed exec, which ends with 2.
    if (::pipe(p) != 0 || ::dup2(p[0], 77) < 0) ::_exit(3);
    brevalon::shell::exec_program(script);
    ::_exit(2);  // exec failed
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // False if a signal ended the child, in which case there is no exit status to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string fds = UserDirs::read(out);
  // Standard input stays open for the new program: only the descriptors beyond the standard ones
  // may go.
  EXPECT_NE(fds.find("0\n"), std::string::npos);
  EXPECT_EQ(fds.find("77"), std::string::npos) << fds;
}

}  // namespace
