// The login token commands and the deep-link handler in the running program.
#include "lib/deep_link_handler.hpp"
#include "platform/secrets.hpp"
#include "support/running_program.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

namespace {

using brevalon::testing::ProgramOptions;
using brevalon::testing::RunningProgram;
using brevalon::testing::UserDirs;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

std::string stored_token(const UserDirs& dirs) {
  auto file = nlohmann::json::parse(UserDirs::read(dirs.data_dir() / "auth.dat"));
  return file.contains("token") ? file["token"].get<std::string>() : "<none>";
}

// Clearing twice succeeds, so a logout needs no check for a stored token first. Only get_token
// prints here: its four calls give the four expected lines, and none of them shows the token
// itself.
TEST(AuthCommands, StoreGetClear) {
  UserDirs dirs;
  RunningProgram app;
  CaptureStdout();
  EXPECT_EQ(app.text("get_token"), "null");
  EXPECT_EQ(app.text("store_token", {{"token", "abc \"1\""}, {"state", nullptr}}), "null");
  EXPECT_EQ(app.text("get_token"), R"("abc \"1\"")");
  EXPECT_EQ(app.text("store_token", {{"token", ""}}), "null");
  EXPECT_EQ(app.text("get_token"), R"("")") << "an empty token is a token";
  EXPECT_EQ(app.text("clear_token"), "null");
  EXPECT_EQ(app.text("clear_token"), "null");
  EXPECT_EQ(app.text("get_token"), "null");
  EXPECT_EQ(RunningProgram::without_start_up_lines(GetCapturedStdout()),
            "[DEBUG NATIVE] get_token NO token in store\n"
            "[DEBUG NATIVE] get_token found token\n"
            "[DEBUG NATIVE] get_token found token\n"
            "[DEBUG NATIVE] get_token NO token in store\n");
  // Read before the program ends, so clearing has to save at once, and it removes the key instead
  // of storing null.
  EXPECT_EQ(UserDirs::read(dirs.data_dir() / "auth.dat"), "{}");
}

// A stored value of the wrong type is an error for get_token and not a missing token. Command
// names match exactly, including case and trailing spaces, which is why the message for "get_token
// " has two spaces before "not found".
TEST(AuthCommands, ArgumentAndStoredValueErrors) {
  UserDirs dirs;
  UserDirs::write(dirs.data_dir() / "auth.dat", R"({"token":5})");
  RunningProgram app;
  EXPECT_EQ(app.text("get_token"), "error: invalid type: integer `5`, expected a string");
  EXPECT_EQ(app.text("store_token", {{"token", nullptr}}),
            "error: invalid args `token` for command `store_token`: invalid type: null, expected a string");
  EXPECT_EQ(app.text("store_token"),
            "error: invalid args `token` for command `store_token`: command store_token missing required key token");
  EXPECT_EQ(app.text("store_token", {{"token", {{"a", 1}}}}),
            "error: invalid args `token` for command `store_token`: invalid type: map, expected a string");
  EXPECT_EQ(app.text("Get_token"), "error: Command Get_token not found");
  EXPECT_EQ(app.text("get_token "), "error: Command get_token  not found");
  // A bytes body has no keys to look up, so it gets its own message instead of the one for a
  // missing key.
  auto raw =
      app.backend().invoke("main", "store_token", brevalon::shell::InvokeBody{std::vector<std::uint8_t>{1, 2}}).get();
  EXPECT_EQ(
      raw.error,
      "invalid args `token` for command `store_token`: command store_token expected a value for key token but the IPC "
      "call used a bytes payload");
  EXPECT_EQ(UserDirs::read(dirs.data_dir() / "auth.dat"), R"({"token":5})") << "argument errors touch nothing";
}

// A token stored as plain text is still handed out. One protected under another user's key cannot
// be opened and counts as no token, so the user can simply log in again; get_token neither reports
// an error nor removes it.
TEST(AuthCommands, TokensOfEarlierVersionsAndUnreadableOnes) {
  UserDirs dirs;
  UserDirs::write(dirs.data_dir() / "auth.dat", R"({"token":"plain-old-token"})");
  {
    RunningProgram app;
    EXPECT_EQ(app.text("get_token"), R"("plain-old-token")");
  }
  std::string foreign;
  {
    UserDirs other;  // another user's key
    // Must run while the other user's folders are in force, so that the result is protected with a
    // key the program started below does not have.
    foreign = *brevalon::secrets::protect("t", brevalon::secrets::Purpose::LoginToken);
  }
  UserDirs::write(dirs.data_dir() / "auth.dat", nlohmann::json{{"token", foreign}}.dump());
  RunningProgram app;
  CaptureStdout();
  EXPECT_EQ(app.text("get_token"), "null");
  EXPECT_EQ(RunningProgram::without_start_up_lines(GetCapturedStdout()),
            "[DEBUG NATIVE] get_token NO token in store\n");
  EXPECT_EQ(stored_token(dirs), foreign) << "only the next write replaces it";
  EXPECT_EQ(app.text("store_token", {{"token", "new"}}), "null");
  EXPECT_EQ(app.text("get_token"), R"("new")");
}

// Store and clear treat a failed save differently. A failed store falls back to the old token, so
// memory and file agree; a failed clear still forgets the token in memory although the file keeps
// it.
TEST(AuthCommands, AFailedSaveLeavesTheStoredToken) {
  UserDirs dirs;
  UserDirs::write(dirs.data_dir() / "auth.dat", R"({"token":"old-token"})");
  // With a regular file at the folder's path, writes below it fail. The real folder is only moved
  // aside, so its contents survive for the checks that follow.
  const auto saves_fail = [&dirs] {  // the data folder becomes a file
    std::filesystem::rename(dirs.data_dir(), dirs.root() / "data-away");
    UserDirs::write(dirs.data_dir(), "x");
  };
  const auto saves_work = [&dirs] {
    std::filesystem::remove(dirs.data_dir());
    std::filesystem::rename(dirs.root() / "data-away", dirs.data_dir());
  };
  {
    RunningProgram app;
    EXPECT_EQ(app.text("get_token"), R"("old-token")");
    saves_fail();
    const std::string failed = app.text("store_token", {{"token", "unsaved"}});
    EXPECT_TRUE(failed.starts_with("error: ")) << failed;
    EXPECT_EQ(failed.find("unsaved"), std::string::npos) << failed;
    EXPECT_EQ(app.text("get_token"), R"("old-token")") << "a token the file did not take is not handed out";
    // Saving must work again before quit(); otherwise a leftover "unsaved" token could not reach
    // the file at exit, and the check after this block would prove nothing.
    saves_work();
    app.quit();
  }
  EXPECT_EQ(stored_token(dirs), "old-token") << "nor written when the program ends";

  // A logout whose save failed holds for the rest of the run all the same.
  RunningProgram app;
  EXPECT_EQ(app.text("get_token"), R"("old-token")");
  saves_fail();
  EXPECT_TRUE(app.text("clear_token").starts_with("error: "));
  EXPECT_EQ(app.text("get_token"), "null");
  // The folder goes back before the program is destroyed at the end of the scope.
  saves_work();
}

// --- deep links ----------------------------------------------------------------------

struct DeepLinkRun {
  // What was printed while the payload was handled, without the start-up lines.
  std::string out;
  std::vector<std::string> events;
  // How often the main window was shown for this payload alone, not since the program started.
  int shows = 0;
};

// Events and show counts pile up over the life of the program, so both are noted first and only
// the difference is returned; that lets one program serve a whole table of cases. Start-up has to
// settle before the counts are taken, or its own window changes and output would be charged to the
// link. The handler runs through run_sync because its output and events are read straight
// afterwards.
DeepLinkRun deep_link(RunningProgram& app, const std::string& payload) {
  app.settle_start_up();
  const int before_events = static_cast<int>(app.events("oauth-callback").size());
  const int before_shows = app.backend().window("main")->show_count;
  CaptureStdout();
  app.backend().run_sync([&] { brevalon::handle_deep_link(payload, app.app()); });
  DeepLinkRun r;
  r.out = RunningProgram::without_start_up_lines(GetCapturedStdout());
  auto all = app.events("oauth-callback");
  r.events.assign(all.begin() + before_events, all.end());
  r.shows = app.backend().window("main")->show_count - before_shows;
  return r;
}

// Builds the payload the handler expects, a JSON array of URL strings. Going through a vector
// keeps a single URL an array as well.
std::string urls(std::initializer_list<std::string> list) {
  return nlohmann::json(std::vector<std::string>(list)).dump();
}

// The query is decoded as form data: in "a%2Bb+c" the %2B becomes a plus sign and the bare plus a
// space, giving "a+b c". Of two token parameters the first is used, yet both are masked in the
// printed line, which otherwise shows the query undecoded.
TEST(DeepLink, LoginCallbackStoresShowsAndAnnounces) {
  UserDirs dirs;
  RunningProgram app;
  auto r = deep_link(app, urls({"brevlon:/auth/callback?token=a%2Bb+c&twitch_username=J+D&token=second"}));
  EXPECT_EQ(r.out,
            "[DEBUG NATIVE] Deep link received: [Url { scheme: \"brevlon\", cannot_be_a_base: false, username: \"\", "
            "password: None, host: None, port: None, path: \"/auth/callback\", query: "
            "Some(\"token=***&twitch_username=J+D&token=***\"), fragment: None }]\n"
            "[DEBUG NATIVE] Parsed URL scheme=brevlon, path=/auth/callback\n"
            "[DEBUG NATIVE] token found: true\n"
            "[DEBUG NATIVE] Token saved to store\n"
            "[DEBUG NATIVE] oauth-callback event emitted\n");
  EXPECT_EQ(r.events, std::vector<std::string>{R"({"token":"a+b c","twitch_username":"J D"})"});
  EXPECT_EQ(r.shows, 1);
  EXPECT_TRUE(app.backend().window("main")->visible);
  // The file holds the protected form, while get_token below still returns the clear text.
  EXPECT_TRUE(brevalon::secrets::is_protected(stored_token(dirs)));
  EXPECT_EQ(app.text("get_token"), R"("a+b c")");
}

// Parameter names are decoded before they are compared, so "%74oken" is masked as a token although
// it is printed as written. A bare "token" gains "=***", and "tokens" is a different name that
// stays readable. Masking does not depend on the path: the "/x" link is no login callback but goes
// through it too.
TEST(DeepLink, TheReceivedLineMasksTokensInTheQueryAndTheFragment) {
  UserDirs dirs;
  RunningProgram app;
  struct Case {
    std::string url;
    std::string shown;  // the query and fragment as the line shows them
  };
  const std::vector<Case> cases = {
      {"brevlon:/auth/callback#token=SECRET-F", R"(query: None, fragment: Some("token=***"))"},
      {"brevlon:/auth/callback?token=SECRET-Q#token=SECRET-F",
       R"(query: Some("token=***"), fragment: Some("token=***"))"},
      {"brevlon:/auth/callback?a=1#b=2&%74oken=SECRET-F&token&c=3",
       R"(query: Some("a=1"), fragment: Some("b=2&%74oken=***&token=***&c=3"))"},
      {"brevlon:/x#state=s&tokens=t", R"(query: None, fragment: Some("state=s&tokens=t"))"},
  };
  for (const auto& c : cases) {
    const std::string line = deep_link(app, urls({c.url})).out;
    // The closing " }]" ties the match to the end of the printed URL, so text left over after the
    // fragment would fail the check.
    EXPECT_NE(line.find(c.shown + " }]\n"), std::string::npos) << c.url << "\n" << line;
    EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
  }
}

// The handler must neither claim success nor quote the token in its failure line, and the token is
// dropped from memory just as after a failed store_token.
TEST(DeepLink, ATokenThatCannotBeSavedIsNotReportedAsSaved) {
  UserDirs dirs;
  UserDirs::write(dirs.root() / "blocker", "x");
  dirs.env().set("XDG_DATA_HOME", (dirs.root() / "blocker" / "data").string());
  RunningProgram app;
  auto r = deep_link(app, urls({"brevlon:/auth/callback?token=unsaved"}));
  EXPECT_EQ(r.out.find("Token saved to store"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[DEBUG NATIVE] Token not saved: Not a directory (os error 20)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("unsaved"), std::string::npos) << r.out;
  EXPECT_EQ(app.text("get_token"), "null") << "a login that was not kept is not kept in memory either";
}

TEST(DeepLink, WhichUrlsAreLoginCallbacks) {
  UserDirs dirs;
  RunningProgram app;
  struct Case {
    std::string url;
    std::string parsed_line;  // scheme and path
    bool callback;
  };
  const std::vector<Case> cases = {
      {"brevlon:/auth/callback?token=t", "scheme=brevlon, path=/auth/callback", true},
      {"brevlon:///auth/callback?token=t", "scheme=brevlon, path=/auth/callback", true},
      {"brevlon://anyhost/auth/callback?token=t", "scheme=brevlon, path=/auth/callback", true},
      {"BREVLON:/auth/callback?token=t", "scheme=brevlon, path=/auth/callback", true},
      {"brevlon:/auth/x/../callback?token=t", "scheme=brevlon, path=/auth/callback", true},
      {"brevlon://auth/callback?token=t", "scheme=brevlon, path=/callback", false},
      {"brevlon:auth/callback?token=t", "scheme=brevlon, path=auth/callback", false},
      {"brevlon:/auth/callback/?token=t", "scheme=brevlon, path=/auth/callback/", false},
      {"brevlon:/Auth/Callback?token=t", "scheme=brevlon, path=/Auth/Callback", false},
      {"brevlon:/auth/%63allback?token=t", "scheme=brevlon, path=/auth/%63allback", false},
      {"otherscheme:/auth/callback?token=t", "scheme=otherscheme, path=/auth/callback", false},
  };
  for (const auto& c : cases) {
    auto r = deep_link(app, urls({c.url}));
    EXPECT_NE(r.out.find("[DEBUG NATIVE] Parsed URL " + c.parsed_line + "\n"), std::string::npos) << c.url << "\n"
                                                                                                  << r.out;
    // The "token found" line is printed for callbacks only, so its presence shows which branch was
    // taken, whatever the token is.
    EXPECT_EQ(r.out.find("token found") != std::string::npos, c.callback) << c.url;
    EXPECT_EQ(r.events.size(), c.callback ? 1u : 0u) << c.url;
  }
}

// A token parameter that is present but empty still counts as a login; one in the fragment does
// not. For repeated names the first value wins. The escape %FF is not valid UTF-8 and becomes
// U+FFFD, the bytes EF BF BD.
TEST(DeepLink, QueryRules) {
  UserDirs dirs;
  RunningProgram app;
  struct Case {
    std::string query;  // after "brevlon:/auth/callback"
    std::string event;  // "" = none
  };
  const std::vector<Case> cases = {
      {"?token=t", R"({"token":"t","twitch_username":null})"},
      {"?token=&twitch_username=", R"({"token":"","twitch_username":""})"},
      {"?twitch_username=u&token=t1&twitch_username=v&token=t2", R"({"token":"t1","twitch_username":"u"})"},
      {"?%74oken=%FF", "{\"token\":\"\xef\xbf\xbd\",\"twitch_username\":null}"},
      {"?twitch_username=u", ""},
      {"#token=t", ""},
      {"", ""},
      {"?token", R"({"token":"","twitch_username":null})"},
  };
  for (const auto& c : cases) {
    auto r = deep_link(app, urls({"brevlon:/auth/callback" + c.query}));
    EXPECT_EQ(r.events, c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event}) << c.query;
    // Each case uses the callback path, so the line is expected every time and only its true or
    // false changes.
    EXPECT_NE(r.out.find(std::string("token found: ") + (c.event.empty() ? "false" : "true")), std::string::npos)
        << c.query;
    EXPECT_EQ(r.out.find("Token saved") != std::string::npos, !c.event.empty()) << c.query;
  }
}

// The payload is checked as a whole before anything is printed or stored, so one bad element also
// discards the good URL beside it. An empty array is valid: it is logged and has no further
// effect.
TEST(DeepLink, WholeEventIgnoredOnAnyBadElement) {
  UserDirs dirs;
  RunningProgram app;
  for (const std::string& payload :
       {std::string("not json"), std::string(R"({"url":"brevlon:/auth/callback?token=t"})"),
        urls({"brevlon:/auth/callback?token=t", "not a url"}), std::string(R"(["brevlon:/auth/callback?token=t",5])"),
        std::string(R"("brevlon:/auth/callback?token=t")")}) {
    auto r = deep_link(app, payload);
    EXPECT_EQ(r.out, "") << payload;
    EXPECT_TRUE(r.events.empty()) << payload;
  }
  EXPECT_FALSE(std::filesystem::exists(dirs.data_dir() / "auth.dat"));
  EXPECT_EQ(deep_link(app, "[]").out, "[DEBUG NATIVE] Deep link received: []\n");
}

// The URLs are handled in order, each with its own event and window show, so the token of the last
// one remains stored.
TEST(DeepLink, TwoCallbacksInOneEvent) {
  UserDirs dirs;
  RunningProgram app;
  auto r =
      deep_link(app, urls({"brevlon:/auth/callback?token=one", "brevlon:/auth/callback?token=two&twitch_username=x"}));
  EXPECT_EQ(r.events, (std::vector<std::string>{R"({"token":"one","twitch_username":null})",
                                                R"({"token":"two","twitch_username":"x"})"}));
  EXPECT_EQ(r.shows, 2);
  EXPECT_EQ(app.text("get_token"), R"("two")");
}

TEST(DeepLink, StartUpUrlReachesTheHandler) {
  UserDirs dirs;
  RunningProgram app(ProgramOptions::with_args({"brevlon:/auth/callback?token=from-argv&twitch_username=streamer"}));
  // The link arrives some time after start-up, so this polls up to 100 times with 10 ms pauses and
  // stops at the first event.
  for (int i = 0; i < 100 && app.events("oauth-callback").empty(); ++i) {
    app.backend().flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(app.events("oauth-callback"),
            std::vector<std::string>{R"({"token":"from-argv","twitch_username":"streamer"})"});
  EXPECT_TRUE(app.backend().window("main")->visible);
  EXPECT_TRUE(brevalon::secrets::is_protected(stored_token(dirs)));
  EXPECT_EQ(app.text("get_token"), R"("from-argv")");
}

// The refused command lines are a foreign scheme, a second argument beside a good link, and a link
// with bytes that are not valid UTF-8 (a lone \xff and a cut-off \xc3).
TEST(DeepLink, OnlyASingleArgumentOfTheSchemeIsTakenUp) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"https://x.example/auth/callback?token=t"},
        std::vector<std::string>{"brevlon:/auth/callback?token=t", "extra"},
        std::vector<std::string>{"brevlon:/auth/callback?token=t\xff&twitch_username=\xc3"}}) {
    UserDirs dirs;
    RunningProgram app(ProgramOptions::with_args(args));
    // The absence of an event cannot be waited for, so the queue is flushed, late work gets 50 ms
    // to arrive, and the queue is flushed again.
    app.backend().flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    app.backend().flush();
    EXPECT_TRUE(app.events("oauth-callback").empty()) << args[0];
    EXPECT_EQ(app.text("get_token"), "null");
  }
}

// --- secrets never in the clear ----------------------------------------------------------

TEST(Secrets, NeverInFilesOutputOrErrorTexts) {
  const std::string token = "TOKEN-7f3a9c-SECRET";
  const std::string password = "OBS-PASS-51d2";
  UserDirs dirs;
  std::string out, errors;
  {
    // Capturing starts before the program does, so its start-up output is searched as well.
    CaptureStdout();
    RunningProgram app;
    // Keeps error replies only, because a successful get_token or get_config rightly contains the
    // secret.
    auto note = [&](const std::string& reply) {
      if (reply.starts_with("error: ")) errors += reply + "\n";
    };
    note(app.text("set_config", {{"payload", {{"obs_password", password}}}}));
    note(app.text("store_token", {{"token", token}}));
    app.backend().run_sync([&] {
      // These put the token in a plain parameter, behind an escaped name, and in the fragment.
      brevalon::handle_deep_link(
          urls({"brevlon:/auth/callback?token=" + token + "&twitch_username=u",
                "brevlon:/auth/callback?x=1&%74oken=" + token, "brevlon:/auth/callback#token=" + token}),
          app.app());
    });
    note(app.text("get_token"));
    note(app.text("get_config"));
    // Argument errors around the secrets.
    note(app.text("store_token", {{"token", nullptr}, {"x", token}}));
    // The port is invalid, so the refused payload also carries the password, which the error must
    // not quote.
    note(app.text("set_config", {{"payload", {{"obs_password", password}, {"obs_port", "x"}}}}));
    // The program ends before output and files are read, so whatever it prints or saves on the way
    // out is searched too.
    app.quit();
    out = GetCapturedStdout();
  }
  // These two checks make sure there is something to search: with no output and no errors, the
  // searches below would pass without proving anything.
  EXPECT_NE(out.find("Deep link received"), std::string::npos);
  EXPECT_NE(errors.find("invalid args"), std::string::npos);
  for (const std::string& secret : {token, password}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret << " printed:\n" << out;
    EXPECT_EQ(errors.find(secret), std::string::npos) << secret << " in an error:\n" << errors;
    for (const auto& dir : {dirs.data_dir(), dirs.config_dir()}) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(UserDirs::read(entry.path()).find(secret), std::string::npos) << secret << " in " << entry.path();
      }
    }
  }
  // A new run reads both back.
  RunningProgram again;
  // Shows that the secrets were really saved; a program that had dropped them would also pass the
  // file search.
  EXPECT_EQ(again.text("get_token"), "\"" + token + "\"");
  EXPECT_NE(again.text("get_config").find("\"obs_password\":\"" + password + "\""), std::string::npos);
}

}  // namespace
