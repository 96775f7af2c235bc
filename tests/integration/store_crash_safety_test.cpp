// A process killed at any moment of a save leaves the old or the new file,
// never a torn one.
#include "shell/services/file_settings_store.hpp"

#include "support/running_program.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <new>
#include <random>
#include <thread>

namespace {

using brevalon::shell::FileSettingsStore;
using brevalon::testing::UserDirs;

nlohmann::json content(char fill, int generation) {
  // Large enough that a write takes a while and the kill lands inside it.
  return {{"audio_session", std::string(256 * 1024, fill)}, {"generation", generation}};
}

TEST(StoreCrashSafety, KilledSaveLeavesOldOrNewContent) {
  UserDirs dirs;
  const auto file = dirs.data_dir() / "audio.dat";
  // Kill delays spread over a few save times of this machine, so kills land
  // before, inside and after the writes.
  long save_us = 0;
  {
    UserDirs scratch;
    FileSettingsStore stores("com.brevalon.desktop");
    auto store = stores.open("audio.dat");
    ASSERT_TRUE(store);
    const auto sample = content('x', 0);
    for (const auto& [k, v] : sample.items()) (*store)->set(k, v);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE((*store)->save());
    save_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 5;
  }
  std::mt19937 rng(12345);  // NOLINT(bugprone-random-generator-seed): the same delays every run, so a failure repeats
  std::uniform_int_distribution<long> delay_us(0, 4 * save_us + 2000);
  int saw_new = 0;
  // More rounds on demand, for figures.
  const char* rounds_env = std::getenv("BREVALON_CRASH_ROUNDS");
  const int kRounds = rounds_env ? std::max(1, std::atoi(rounds_env)) : 120;
  // Saves the children completed, counted across the kills.
  auto* completed = static_cast<std::atomic<long>*>(
      ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(completed, MAP_FAILED);
  new (completed) std::atomic<long>(0);
  for (int round = 0; round < kRounds; ++round) {
    // Each round starts from what the previous round left (maybe no file yet).
    const nlohmann::json old_content =
        std::filesystem::exists(file) ? nlohmann::json::parse(UserDirs::read(file)) : nlohmann::json::object();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FileSettingsStore stores("com.brevalon.desktop");
      auto store = stores.open("audio.dat");
      if (!store) ::_exit(3);
      const int gen = old_content.value("generation", 0) + 1;
      const auto next = content(static_cast<char>('a' + gen % 26), gen);
      for (const auto& [k, v] : next.items()) (*store)->set(k, v);
      for (;;) {
        if (!(*store)->save()) ::_exit(4);
        completed->fetch_add(1);
      }
    }
    ::usleep(static_cast<useconds_t>(delay_us(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed on its own: " << status;

    if (!std::filesystem::exists(file)) {
      ASSERT_TRUE(old_content.empty()) << "the file vanished in round " << round;
      continue;
    }
    const std::string text = UserDirs::read(file);
    nlohmann::json now = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(now.is_discarded()) << "torn file in round " << round << " (" << text.size() << " bytes)";
    const int gen = old_content.value("generation", 0) + 1;
    if (now != old_content) {
      ASSERT_EQ(now, content(static_cast<char>('a' + gen % 26), gen)) << "round " << round;
      ++saw_new;
    }
  }
  // Some kills came late enough for a save to complete.
  EXPECT_GT(saw_new, 0) << "one save takes about " << save_us << " us here";
  // Killed saves may leave their temporary files behind, never a partial store.
  auto temporaries = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dirs.data_dir())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "audio.dat" || name.rfind(".audio.dat.", 0) == 0) << name;
      if (name != "audio.dat") found.push_back(entry.path());
    }
    return found;
  };
  const auto left = temporaries();
  // The next start, a minute later, removes them.
  for (const auto& p : left)
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
  {
    FileSettingsStore stores("com.brevalon.desktop");
    ASSERT_TRUE(stores.open("audio.dat"));
  }
  const auto after = temporaries();
  EXPECT_TRUE(after.empty()) << after.size() << " temporaries stay";
  std::cout << "[ figures  ] " << kRounds << " kill -9 rounds, " << completed->load()
            << " completed saves, 0 torn files, " << left.size() << " temporaries left by killed saves, "
            << after.size() << " after the next start\n";
  ::munmap(completed, sizeof(std::atomic<long>));
}

TEST(StoreCrashSafety, AStartRemovesStaleTemporariesOfEveryStoreFileItNeedNotOpen) {
  UserDirs dirs;
  const auto dir = dirs.data_dir();
  std::filesystem::create_directories(dir);
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2);
  std::vector<std::filesystem::path> stale;
  for (const char* name : {".config.bin.Ab3xY9", ".auth.dat.Cd4zW8", ".audio.dat.Ef5vU7"}) {
    stale.push_back(dir / name);
    UserDirs::write(stale.back(), "partial");
    std::filesystem::last_write_time(stale.back(), old);
  }
  const auto fresh = dir / ".audio.dat.Gh6tS6";  // a save of another instance, under way
  UserDirs::write(fresh, "partial");

  // A start that opens only "config.bin" (for the settings).
  brevalon::testing::RunningProgram program(brevalon::testing::ProgramOptions::without_start_up());
  const auto gone = [&] {
    return std::none_of(stale.begin(), stale.end(), [](const auto& p) { return std::filesystem::exists(p); });
  };
  for (int i = 0; i < 1000 && !gone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (const auto& p : stale) EXPECT_FALSE(std::filesystem::exists(p)) << p.filename();
  EXPECT_TRUE(std::filesystem::exists(fresh));
}

}  // namespace
