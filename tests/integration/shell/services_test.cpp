// The smaller services as the page reaches them: settings store, deep link,
// secret vault, and events delivered into the pages.
#include "integration/support/service_shell.hpp"
#include "lib/application.hpp"
#include "platform/paths.hpp"
#include "shell/bridge_script.hpp"
#include "shell/services/argv_deep_link.hpp"
#include "shell/services/file_settings_store.hpp"
#include "shell/services/secret_vault.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace {

using namespace brevalon;
using brevalon::testing::UserDirs;
using test::Reply;

// Each command goes the way a page's call would, and its answer is compared as JSON text, so the
// string "null" is the expected reply of a command that has nothing to return.
TEST(SettingsStoreCommands, WorkOnPlainFileNamesInTheDataDirectory) {
  // Declared before the shell, so the directories are destroyed after it. The other tests keep the
  // same order.
  UserDirs dirs;
  test::ServiceShell shell(test::test_config("https://api.brevalon.app"), [](shell::ShellBuilder& b) {
    b.plugin<shell::SettingsStore>(std::make_shared<shell::FileSettingsStore>());
  });
  // Empty braces arrive here as a JSON null, which cannot hold the path, so they become an empty
  // object first.
  auto call = [&](const std::string& cmd, nlohmann::json args) {
    if (!args.is_object()) args = nlohmann::json::object();
    // Fills in the path only when the test gave none. That is what lets the loop over bad paths
    // further down send its own.
    if (!args.contains("path")) args["path"] = "page.json";
    return shell.call("plugin:store|" + cmd, args);
  };
  EXPECT_EQ(call("load", {}).json, "null");
  EXPECT_EQ(call("get", {{"key", "a"}}).json, "null");
  EXPECT_EQ(call("set", {{"key", "a"}, {"value", {{"x", 1}}}}).json, "null");
  EXPECT_EQ(call("set", {{"key", "b"}, {"value", "text"}}).json, "null");
  EXPECT_EQ(call("get", {{"key", "a"}}).json, R"({"x":1})");
  EXPECT_EQ(call("has", {{"key", "b"}}).json, "true");
  EXPECT_EQ(call("keys", {}).json, R"(["a","b"])");
  // The values come in the order of the keys above: the object of a, then the text of b.
  EXPECT_EQ(call("values", {}).json, R"([{"x":1},"text"])");
  EXPECT_EQ(call("delete", {{"key", "b"}}).json, "true");
  // The answer tells whether a key was removed, so deleting b a second time gives false and is no
  // error.
  EXPECT_EQ(call("delete", {{"key", "b"}}).json, "false");
  EXPECT_EQ(call("save", {}).json, "null");
  const auto file = dirs.data_dir() / "page.json";
  // Compared after parsing, so the layout of the file does not matter. Only a is left, because b
  // was deleted before the save.
  EXPECT_EQ(nlohmann::json::parse(UserDirs::read(file)), nlohmann::json({{"a", {{"x", 1}}}}));
  EXPECT_EQ(call("clear", {}).json, "null");
  EXPECT_EQ(call("keys", {}).json, "[]");

  // The native side sees the same store.
  auto store = shell.app().service<shell::SettingsStore>()->open("page.json");
  ASSERT_TRUE(store);
  // Set through the command after the native side opened the store. The read below finds it only
  // if both work on one store and not on a copy taken at open.
  call("set", {{"key", "shared"}, {"value", true}});
  // A missing key would turn into a JSON null here and fail the comparison with true.
  EXPECT_EQ((*store)->get("shared").value_or(nullptr), true);

  // A store path must be a bare file name: a parent step, an absolute path and a subfolder are all
  // refused, and the message repeats the path as it was given.
  for (const char* bad : {"../escape.json", "/etc/passwd", "a/b.json", "..", ""})
    EXPECT_EQ(call("get", {{"path", bad}, {"key", "a"}}).error, std::string("invalid store path: ") + bad) << bad;
  EXPECT_FALSE(std::filesystem::exists(dirs.root() / "data" / "escape.json"));
  // The helper has added a good path, so the missing key is the only thing left to complain about.
  EXPECT_EQ(call("get", {}).error, "missing required key key");
}

// A link counts only when it is the sole argument after the program name. A foreign scheme, a
// further argument or no argument at all gives null.
TEST(DeepLinkCommands, GetCurrentAnswersTheStartUpLink) {
  struct Case {
    std::vector<std::string> argv;
    // The reply as JSON text: a list with the one link, or null.
    std::string want;
  };
  const std::string link = "brevlon://auth/callback?token=abc&twitch_username=me";
  for (const Case& c :
       {Case{{"prog", link}, nlohmann::json::array({link}).dump()}, Case{{"prog", "https://example.com/"}, "null"},
        Case{{"prog", link, "--more"}, "null"}, Case{{"prog"}, "null"}}) {
    std::vector<std::string> memory = c.argv;  // the service writes into it
    // These pointers lead into the strings of memory, so that vector must neither grow nor end
    // while the service may still use the arguments.
    std::vector<char*> argv;
    for (auto& a : memory) argv.push_back(a.data());
    // Set before the shell is built, so that the arguments are in place whenever the service reads
    // them.
    process::set_args(static_cast<int>(argv.size()), argv.data());
    UserDirs dirs;
    test::ServiceShell shell(test::test_config("https://api.brevalon.app"), [](shell::ShellBuilder& b) {
      b.plugin<shell::DeepLinkService>(std::make_shared<shell::ArgvDeepLinkService>());
    });
    EXPECT_EQ(shell.call("plugin:deep-link|get_current").json, c.want) << c.argv.size();
  }
  // The last pointers led into strings that ended with the loop, so the arguments are emptied for
  // the tests that follow.
  process::set_args(0, nullptr);
}

// Everything after the first ? or # of one of our links is overwritten in place, one star for each
// byte, so the argument keeps its length. Scheme case and stray blanks or tabs do not stop this,
// while a longer scheme name that merely ends in ours is left alone.
TEST(DeepLinkCommands, TheQueryOfALinkArgumentIsHiddenInTheArgumentMemory) {
  // What the process list shows of the arguments, once the service has read them.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> shown;
  };
  // The part after the question mark has 31 bytes: 12 for the token pair, 1 for the ampersand and
  // 18 for the user name pair. Hence the 31 stars below.
  const std::string link = "brevlon:/auth/callback?token=SECRET&twitch_username=me";
  for (const Case& c : {
           Case{{link}, {"brevlon:/auth/callback?" + std::string(31, '*')}},
           Case{{"BREVLON://x/auth/callback#token=SECRET"}, {"BREVLON://x/auth/callback#" + std::string(12, '*')}},
           Case{{" brev\tlon:/auth/callback?token=S"}, {" brev\tlon:/auth/callback?*******"}},
           // Not taken up, yet a token all the same.
           Case{{link, "--more"}, {"brevlon:/auth/callback?" + std::string(31, '*'), "--more"}},
           Case{{"brevlon:/auth/callback?token=S\xff"}, {"brevlon:/auth/callback?********"}},
           // Nothing of ours.
           Case{{"https://example.com/?token=S"}, {"https://example.com/?token=S"}},
           Case{{"brevlon:/auth/callback"}, {"brevlon:/auth/callback"}},
           Case{{"xbrevlon:/a?token=S"}, {"xbrevlon:/a?token=S"}},
       }) {
    std::vector<std::string> memory = c.args;
    // The program name goes in before the pointers are taken, since an insertion moves the strings
    // and would leave earlier pointers stale.
    memory.insert(memory.begin(), "prog");
    std::vector<char*> argv;
    for (auto& a : memory) argv.push_back(a.data());
    process::set_args(static_cast<int>(argv.size()), argv.data());
    UserDirs dirs;
    test::ServiceShell shell(test::test_config("https://api.brevalon.app"), [](shell::ShellBuilder& b) {
      b.plugin<shell::DeepLinkService>(std::make_shared<shell::ArgvDeepLinkService>());
    });
    // Copied out before the page has called anything, so the hiding must be done by the time the
    // shell is built. The program name in front is skipped.
    const std::vector<std::string> shown(memory.begin() + 1, memory.end());
    EXPECT_EQ(shown, c.shown) << c.args[0];
    // The service keeps what it read.
    if (c.args.size() == 1 && c.args[0] == link) {
      // Only the memory of the arguments is masked. The link handed to the page still has its full
      // query.
      EXPECT_EQ(shell.call("plugin:deep-link|get_current").json, nlohmann::json::array({link}).dump());
    }
  }
  process::set_args(0, nullptr);
}

TEST(SecretVault, KeepsRecordsEncryptedUnderThePasswordHash) {
  // The registered hash: SHA-256 of the password's bytes.
  const auto digest = hash_vault_password("abc");
  // Checked fatally, because the lines below index up to byte 31.
  ASSERT_EQ(digest.size(), 32u);
  // SHA-256 of abc starts with ba and ends with ad, so the first and last byte show both the
  // algorithm and the byte order.
  EXPECT_EQ(digest[0], 0xba);
  EXPECT_EQ(digest[31], 0xad);

  UserDirs dirs;
  // Builds a new shell with a new vault on the same directories. Calling it twice plays two runs
  // of the program that share nothing but the snapshot file.
  auto make_shell = [] {
    return std::make_unique<test::ServiceShell>(
        test::test_config("https://api.brevalon.app"),
        [](shell::ShellBuilder& b) { b.plugin(std::make_shared<shell::SecretVault>(&hash_vault_password)); });
  };
  // Names one record: the snapshot file, the client within it and the key. Save, get and remove
  // below all use it.
  const nlohmann::json where = {{"snapshotPath", "vault.hold"}, {"client", "app"}, {"key", "obs"}};
  {
    auto shell = make_shell();
    // An unopened vault is an error, unlike a missing record in an open one, which answers null
    // further down.
    EXPECT_EQ(shell->call("plugin:vault|get_store_record", where).error, "the vault vault.hold is not initialized");
    ASSERT_TRUE(shell->call("plugin:vault|initialize", {{"snapshotPath", "vault.hold"}, {"password", "pw"}}).ok);
    nlohmann::json save = where;
    save["value"] = {115, 51, 99, 114, 51, 116, 0, 255};  // "s3cr3t\0\xff"
    ASSERT_TRUE(shell->call("plugin:vault|save_store_record", save).ok);
    // The 0 and the 255 must come back too: a record is a list of bytes, not text that ends at a
    // zero or has to be valid UTF-8.
    EXPECT_EQ(shell->call("plugin:vault|get_store_record", where).json, "[115,51,99,114,51,116,0,255]");
    // Initializing an open vault again still checks the password, so a page cannot go on with a
    // wrong one unnoticed.
    EXPECT_EQ(shell->call("plugin:vault|initialize", {{"snapshotPath", "vault.hold"}, {"password", "other"}}).error,
              "the vault vault.hold is already open with another password");
    // Writes the snapshot. The shell ends with this block, so the second run can get the record
    // only from the file.
    ASSERT_TRUE(shell->call("plugin:vault|save", {{"snapshotPath", "vault.hold"}}).ok);
  }
  const std::string sealed = UserDirs::read(dirs.data_dir() / "vault.hold");
  // Neither the value nor, below, the name of the record may be readable in the file.
  EXPECT_EQ(sealed.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(sealed.find("obs"), std::string::npos);
  {
    auto shell = make_shell();
    // The wrong password comes first on purpose: the failed attempt must not leave the vault open,
    // or the right password would then be refused as a different one.
    EXPECT_EQ(shell->call("plugin:vault|initialize", {{"snapshotPath", "vault.hold"}, {"password", "wrong"}}).error,
              "the vault snapshot vault.hold cannot be opened: wrong password or damaged file");
    ASSERT_TRUE(shell->call("plugin:vault|initialize", {{"snapshotPath", "vault.hold"}, {"password", "pw"}}).ok);
    EXPECT_EQ(shell->call("plugin:vault|get_store_record", where).json, "[115,51,99,114,51,116,0,255]");
    EXPECT_TRUE(shell->call("plugin:vault|remove_store_record", where).ok);
    EXPECT_EQ(shell->call("plugin:vault|get_store_record", where).json, "null");
    EXPECT_EQ(shell->call("plugin:vault|initialize", {{"snapshotPath", "../x"}, {"password", "pw"}}).error,
              "invalid snapshot path: ../x");
  }
}

// Runs a script in Node and returns what it wrote to standard output. A script that fails before
// it prints gives an empty string, on which the callers' JSON parse throws.
std::string run_node(const std::string& js, const std::filesystem::path& dir) {
  const auto file = dir / "page.js";
  // The unnamed stream closes at the end of this statement, so the whole script is on disk before
  // Node starts.
  std::ofstream(file) << js;
  std::string out;
  // The path stands between single quotes for the command shell, so the directory name must not
  // contain one.
  FILE* p = ::popen(("node '" + file.string() + "'").c_str(), "r");
  if (!p) return "no node";
  std::array<char, 4096> buf{};
  while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

// Gives Node the parts of a browser page used here: a window that is its own top, and a location.
// It has to come before the bridge script.
const char* kPagePrelude =
    "globalThis.window = globalThis; window.top = window;\n"
    "globalThis.location = { protocol: 'brevalon:', host: 'localhost' };\n";

// The flag base64 on the transport decides the form: with it the bytes travel as text in b64 and
// come back as an ArrayBuffer, without it they travel in b and come back as a list.
TEST(BridgeScript, BytesCrossAsBase64WhereTheTransportTakesIt) {
  UserDirs dirs;
  for (const bool base64 : {true, false}) {
    // The transport answers every byte call with the bytes it was given.
    const std::string transport =
        std::string(
            "(function () { const f = function (m) { globalThis.sent = m; return Promise.resolve(JSON.stringify("
            "m.b64 !== undefined ? { bytes64: m.b64 } : { ok: m.b })); }; f.base64 = ") +
        (base64 ? "true" : "false") + "; return f; })()";
    // The page sends a view that starts one byte into its buffer. Sending the whole buffer instead
    // would show at once, as 300000 bytes instead of 299999 and as a first byte of 3 instead of
    // 10. As 299999 leaves a remainder of 2 when divided by 3, the end of the base64 text needs
    // padding as well.
    std::string js =
        kPagePrelude + shell::bridge_script("secret", "main", "brevalon", transport) +
        "\nconst data = new Uint8Array(300000); for (let i = 0; i < data.length; i++) data[i] = (i * 7 + 3) & 255;\n"
        "window.__BREVALON__.invoke('echo', data.subarray(1)).then((r) => {\n"
        "  const got = new Uint8Array(r instanceof ArrayBuffer ? r : Uint8Array.from(r));\n"
        "  let same = got.length === data.length - 1;\n"
        "  for (let i = 0; same && i < got.length; i++) same = got[i] === data[i + 1];\n"
        "  process.stdout.write(JSON.stringify({ same, form: 'b64' in sent ? 'b64' : 'b', buffer: r instanceof "
        "ArrayBuffer }));\n"
        "});\n";
    const auto got = nlohmann::json::parse(run_node(js, dirs.root()));
    EXPECT_EQ(got["same"], true) << base64;
    // The transport kept the last message it got, and the field found in it tells which form was
    // used.
    EXPECT_EQ(got["form"], base64 ? "b64" : "b");
    EXPECT_EQ(got["buffer"], base64);
  }
}

// Asking the page before its window closes: the shell runs the question, and the
// answer only after "asking", each as an async function's body in the page.
TEST(BridgeScript, ThePageAnswersACloseOrAsksItsUserFirst) {
  UserDirs dirs;
  struct Case {
    const char* name;
    const char* page;  // sets up the page's handler
    shell::PageCloseReply question;
    shell::PageCloseReply answer;  // after "asking" only
  };
  // Cases that close at once leave the answer empty, as it is never read. The user who stays
  // replies after 20 ms, so the answer script has to wait for a promise still open. The last
  // handler is removed at once by calling the function its registration returned.
  const Case cases[] = {
      {"no handler", "", shell::PageCloseReply::Close, {}},
      {"nothing held", "window.__BREVALON__.onCloseRequested(() => null);", shell::PageCloseReply::Close, {}},
      {"the user stays",
       "window.__BREVALON__.onCloseRequested(() => new Promise((r) => setTimeout(() => r(false), 20)));",
       shell::PageCloseReply::Asking, shell::PageCloseReply::Stay},
      {"the user leaves", "window.__BREVALON__.onCloseRequested(() => Promise.resolve(true));",
       shell::PageCloseReply::Asking, shell::PageCloseReply::Close},
      {"a failing handler",
       "window.__BREVALON__.onCloseRequested(() => { throw new Error('x'); });",
       shell::PageCloseReply::Close,
       {}},
      {"a handler taken back",
       "window.__BREVALON__.onCloseRequested(() => Promise.resolve(false))();",
       shell::PageCloseReply::Close,
       {}},
  };
  // The scripts are function bodies that return a value, so each is wrapped in an async function
  // and called, which gives a promise to await.
  const auto as_function = [](std::string_view body) { return "(async function () { " + std::string(body) + " })()"; };
  for (const auto& c : cases) {
    std::string js = kPagePrelude;
    // Silences console.error in the page, where a failing handler is one of the cases, and keeps
    // the normal log.
    js += "globalThis.console = { error() {}, log: console.log };\n";
    js +=
        shell::bridge_script("secret", "main", "brevalon", "function (m) { return Promise.resolve('{\"ok\":null}'); }");
    js += "\n" + std::string(c.page) + "\n";
    // Each reply is turned into JSON text before the pair is, because the reader takes JSON text:
    // the word asking reaches it with its quotes. The answer script runs only after that word.
    js += "(async () => { const q = await " + as_function(shell::close_question_script()) +
          "; const a = q === 'asking' ? await " + as_function(shell::close_answer_script()) +
          " : null; process.stdout.write(JSON.stringify([JSON.stringify(q), JSON.stringify(a)])); })();\n";
    const auto got = nlohmann::json::parse(run_node(js, dirs.root()));
    EXPECT_EQ(shell::read_close_reply(got[0].get<std::string>()), c.question) << c.name;
    if (c.question == shell::PageCloseReply::Asking) {
      EXPECT_EQ(shell::read_close_reply(got[1].get<std::string>()), c.answer) << c.name;
    }
  }
  // A failed evaluation or a reply of no known form is Unknown, which callers can tell apart from
  // a page that agreed to close.
  EXPECT_EQ(shell::read_close_reply(make_error("the page went away")), shell::PageCloseReply::Unknown);
  EXPECT_EQ(shell::read_close_reply(std::string("null")), shell::PageCloseReply::Unknown);
}

// Runs the injected bridge script and then the delivery scripts the shell
// evaluated in the window, in Node, and reports what the page's listeners got.
std::string run_page(const std::vector<std::string>& scripts, const std::filesystem::path& dir) {
  std::string js = kPagePrelude;
  js += shell::bridge_script("secret", "main", "brevalon", "function (m) { return Promise.resolve('{\"ok\":null}'); }");
  // The listeners are in place before the first delivery script runs, and got keeps the order in
  // which events arrive.
  js +=
      "\nconst got = [];\n"
      "window.__BREVALON__.listen('backend-ready', (e) => got.push(['backend-ready', e.payload]));\n"
      "window.__BREVALON__.listen('oauth-callback', (e) => got.push(['oauth-callback', e.payload]));\n";
  for (const auto& s : scripts) js += s + "\n";
  // Written straight after the scripts, so only events delivered while those scripts run are
  // counted.
  js += "process.stdout.write(JSON.stringify(got));\n";
  return run_node(js, dir);
}

TEST(PageEvents, BackendReadyAndOauthCallbackReachPageListeners) {
  UserDirs dirs;
  test::ServiceShell shell(test::test_config("https://api.brevalon.app"), nullptr);
  ASSERT_TRUE(shell.app().emit("backend-ready", "\"\""));
  // The payload is JSON text that ends up inside a script. The quote, the escaped double quote and
  // the closing tag would each do harm if pasted without care, and all must arrive unchanged.
  ASSERT_TRUE(shell.app().emit("oauth-callback", R"({"token":"t'\"</script>","twitch_username":null})"));
  // Flushed before the windows are read, so that deliveries still waiting are among their scripts.
  shell.backend().flush();
  // An event goes to both windows, in the order it was emitted.
  for (const char* label : {"main", "splash"}) {
    auto w = shell.backend().window(label);
    ASSERT_TRUE(w);
    const std::string got = run_page(w->scripts, dirs.root());
    EXPECT_EQ(got, R"([["backend-ready",""],["oauth-callback",{"token":"t'\"</script>","twitch_username":null}]])")
        << label;
  }
}

}  // namespace
