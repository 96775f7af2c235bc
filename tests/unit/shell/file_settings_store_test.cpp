/*
 * Checks how settings are kept as JSON files in the user's data directory. Opening a file loads it
 * into a store in memory, changes stay in memory, and they reach the disk on a save or when
 * on_exit runs. Each test sets up its own user directories before it makes a FileSettingsStore,
 * because paths are resolved from that environment. Opening the same file again through one
 * FileSettingsStore gives the same store, while a second FileSettingsStore plays another running
 * instance that shares only the files.
 */
#include "shell/services/file_settings_store.hpp"

#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using brevalon::shell::FileSettingsStore;
using brevalon::testing::UserDirs;

// The tests share one id, so two FileSettingsStore objects in a test work on the same directory.
constexpr const char* kId = "com.brevalon.desktop";

TEST(FileSettingsStore, OnDiskForm) {
  UserDirs dirs;
  FileSettingsStore stores(kId);
  // The file doesn't exist yet. Opening it still succeeds and gives an empty store, which is saved
  // as "{}".
  auto store = stores.open("config.bin");
  ASSERT_TRUE(store);
  ASSERT_TRUE((*store)->save());
  const auto file = dirs.data_dir() / "config.bin";
  EXPECT_EQ(UserDirs::read(file), "{}");

  (*store)->set("desktop_config", R"({"a":"b\"c"})");
  (*store)->set("n", nlohmann::json::array({1, "x"}));
  // The first value is a string that happens to hold JSON. It is stored as a string, so its quotes
  // are escaped once more on disk. The file is indented by two spaces and has no newline at the
  // end.
  ASSERT_TRUE((*store)->save());
  EXPECT_EQ(UserDirs::read(file),
            "{\n  \"desktop_config\": \"{\\\"a\\\":\\\"b\\\\\\\"c\\\"}\",\n  \"n\": [\n    1,\n    \"x\"\n  ]\n}");

  struct stat st {};
  ASSERT_EQ(::stat(dirs.data_dir().c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type. Only the owner may enter the
  // directory or read the file.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dirs.data_dir()), {}), 1);
}

// Content that can't be loaded is no error for the caller: open succeeds and the store has no
// keys.
TEST(FileSettingsStore, LoadsOnlyAJsonObjectElseStartsEmpty) {
  struct Case {
    std::string content;
    bool loads;
  };
  const std::vector<Case> cases = {
      {R"({"token":"t","k":[1,{"x":null}]})", true},
      {" \n{\"token\":\"t\"}\n", true},
      {"", false},
      {"not json", false},
      {R"(["token","t"])", false},
      {R"("token")", false},
      {R"({"token":"t"} x)", false},
      {"{\"token\":\"\xff\"}", false},                                                 // not UTF-8
      {"\xEF\xBB\xBF{\"token\":\"t\"}", false},                                        // byte-order mark
      {"{\"token\":" + std::string(5000, '[') + std::string(5000, ']') + "}", false},  // nesting bound
  };
  for (const auto& c : cases) {
    UserDirs dirs;
    UserDirs::write(dirs.data_dir() / "auth.dat", c.content);
    FileSettingsStore stores(kId);
    auto store = stores.open("auth.dat");
    ASSERT_TRUE(store);
    // Most of the refused texts contain a token, so this also shows that nothing is taken over
    // from a text that fails further on.
    EXPECT_EQ((*store)->has("token"), c.loads) << c.content.substr(0, 40);
    if (!c.loads) {
      EXPECT_TRUE((*store)->keys().empty());
    }
  }
}

TEST(FileSettingsStore, OneStorePerFileLoadedOnce) {
  UserDirs dirs;
  UserDirs::write(dirs.data_dir() / "audio.dat", R"({"a":"1"})");
  FileSettingsStore stores(kId);
  auto first = stores.open("audio.dat");
  ASSERT_TRUE(first);
  // Changes by others after the first open are not seen, and are overwritten.
  UserDirs::write(dirs.data_dir() / "audio.dat", R"({"b":"2"})");
  auto second = stores.open("audio.dat");
  ASSERT_TRUE(second);
  // Both handles point to one store, so a change made through either is seen by the other.
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ((*second)->get("a"), nlohmann::json("1"));
  EXPECT_FALSE((*second)->get("b"));
  // The result says whether the key was there, so the second removal gives false.
  EXPECT_TRUE((*second)->remove("a"));
  EXPECT_FALSE((*second)->remove("a"));
  ASSERT_TRUE((*second)->save());
  EXPECT_EQ(UserDirs::read(dirs.data_dir() / "audio.dat"), "{}");
}

TEST(FileSettingsStore, ExitSavesEveryOpenedStore) {
  UserDirs dirs;
  UserDirs::write(dirs.data_dir() / "config.bin", "garbage");
  FileSettingsStore stores(kId);
  ASSERT_TRUE(stores.open("config.bin"));
  auto audio = stores.open("audio.dat");
  ASSERT_TRUE(audio);
  (*audio)->set("player_settings", "x");  // set, never saved by its writer
  stores.on_exit();
  // Nothing was set in this store, yet the exit save replaces the unreadable content with an empty
  // object.
  EXPECT_EQ(UserDirs::read(dirs.data_dir() / "config.bin"), "{}");
  EXPECT_EQ(UserDirs::read(dirs.data_dir() / "audio.dat"), "{\n  \"player_settings\": \"x\"\n}");
  EXPECT_FALSE(std::filesystem::exists(dirs.data_dir() / "auth.dat")) << "never opened, never written";
}

TEST(FileSettingsStore, ExitSaveKeepsWhatAnotherInstanceWrote) {
  // A login link starts a second instance, which stores the token; the first
  // instance exits later and must not put its older copy back.
  UserDirs dirs;
  UserDirs::write(dirs.data_dir() / "auth.dat", "{}");
  FileSettingsStore first(kId);
  ASSERT_TRUE(first.open("auth.dat"));
  ASSERT_TRUE(first.open("audio.dat"));  // missing at open; still missing at exit
  {
    // A separate object with its own memory, like a second process. Its token reaches the first
    // instance's directory only through the file.
    FileSettingsStore second(kId);
    auto auth = second.open("auth.dat");
    ASSERT_TRUE(auth);
    (*auth)->set("token", "t2");
    ASSERT_TRUE((*auth)->save());
  }
  first.on_exit();
  // The first instance still holds the empty object it loaded and has changed nothing. Writing
  // that copy out would lose the token, so the newer file stays.
  EXPECT_EQ(UserDirs::read(dirs.data_dir() / "auth.dat"), "{\n  \"token\": \"t2\"\n}");
  // Nobody else wrote this file, so the exit save creates it with the empty store.
  EXPECT_EQ(UserDirs::read(dirs.data_dir() / "audio.dat"), "{}");
}

TEST(FileSettingsStore, ErrorTexts) {
  UserDirs dirs;
  {
    // The data home is a file: the directory cannot be made.
    UserDirs::write(dirs.root() / "data", "x");
    FileSettingsStore stores(kId);
    // Opening succeeds although the directory can't be made; the failure appears only on saving.
    auto store = stores.open("config.bin");
    ASSERT_TRUE(store);
    (*store)->set("k", "v");
    auto saved = (*store)->save();
    ASSERT_FALSE(saved);
    // 20 is ENOTDIR on Linux, as the path leads through a plain file.
    EXPECT_EQ(saved.error(), "Not a directory (os error 20)");
    EXPECT_EQ((*store)->get("k"), nlohmann::json("v")) << "memory keeps the change";
  }
  {
    // No usable home and no data home: the path cannot be resolved.
    dirs.env().set("XDG_DATA_HOME", std::nullopt);
    // A relative home is not accepted as a base. With the data home unset as well, open itself
    // fails, before there is any store.
    dirs.env().set("HOME", "relative/home");
    FileSettingsStore stores(kId);
    auto store = stores.open("config.bin");
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), "unknown path");
  }
}

// Eight threads share one store and each writes its own key 20 times, with values 0 to 19. A lost
// update would leave a key missing or below 19.
TEST(FileSettingsStore, ConcurrentWritersLoseNothing) {
  UserDirs dirs;
  FileSettingsStore stores(kId);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is copied because the loop goes on changing it. The stores are taken by
    // reference, which holds as the threads are joined before they go away.
    threads.emplace_back([&stores, t] {
      for (int i = 0; i < 20; ++i) {
        auto store = stores.open("audio.dat");
        ASSERT_TRUE(store);
        (*store)->set("k" + std::to_string(t), i);
        ASSERT_TRUE((*store)->save());
      }
    });
  }
  for (auto& th : threads) th.join();
  auto parsed = nlohmann::json::parse(UserDirs::read(dirs.data_dir() / "audio.dat"));
  ASSERT_EQ(parsed.size(), 8u);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(parsed["k" + std::to_string(t)], 19);
}

TEST(FileSettingsStore, StaleTemporariesOfKilledSavesAreRemovedOthersKept) {
  UserDirs dirs;
  const auto dir = dirs.data_dir();
  // Two minutes back counts as abandoned, while a file written just now does not. The time comes
  // from the file clock because last_write_time takes time points of that clock.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2);
  auto temp = [&](const std::string& name, bool stale) {
    UserDirs::write(dir / name, "partial");
    // The time is set after the write, which would otherwise make the file new again.
    if (stale) std::filesystem::last_write_time(dir / name, old);
    return dir / name;
  };
  const auto stale = temp(".audio.dat.Ab3xY9", true);
  const auto fresh = temp(".audio.dat.Zz81Qa", false);  // a save in progress elsewhere
  const auto held = temp(".audio.dat.Held01", true);    // a save that is slow, not dead
  // A flock lock belongs to this one opening of the file. Another opening conflicts with it even
  // within the same process, so the test can play a save that is still running.
  const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  std::vector<std::filesystem::path> unrelated = {
      temp(".audio.dat.bak", true),      // not named as a temporary of ours
      temp(".config.bin.Ab3xY9", true),  // another file's, swept when that file is opened
      temp("audio.dat.Ab3xY9", true),
  };
  // The link's name has the form of a temporary, but it is not a regular file. Its target doesn't
  // exist yet.
  std::filesystem::create_symlink(dir / "audio.dat", dir / ".audio.dat.Link01");
  unrelated.push_back(dir / ".audio.dat.Link01");

  FileSettingsStore stores(kId);
  auto store = stores.open("audio.dat");
  ASSERT_TRUE(store);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_TRUE(std::filesystem::exists(held));
  // symlink_status looks at the link itself. A plain exists would follow it to the missing
  // audio.dat and report false.
  for (const auto& p : unrelated) EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(p))) << p;
  ::close(holder);

  // A save leaves no temporary of its own behind.
  (*store)->set("k", 1);
  ASSERT_TRUE((*store)->save());
  int temporaries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".audio.dat.")) ++temporaries;
  EXPECT_EQ(temporaries, 4);  // the fresh, the held, the .bak and the link: the ones already there
}

}  // namespace
