// The server state's published JSON: what a reader on any thread gets once a
// change has completed, with several instances alive on the same threads.
#include "server/shared_state.hpp"

#include "platform/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <thread>
#include <vector>

namespace brevalon::server {
namespace {

TEST(PublishedText, EachInstanceReadsItsOwnLastText) {
  auto a = std::make_unique<PublishedText>("a0");
  PublishedText b("b0");
  EXPECT_EQ(a->read(), "a0");
  EXPECT_EQ(b.read(), "b0");
  a->publish("a1");
  EXPECT_EQ(a->read(), "a1");
  EXPECT_EQ(b.read(), "b0");
  EXPECT_EQ(a->read(), "a1");
  // A text too large to keep a copy of on every thread, and back.
  const std::string large(100000, 'x');
  a->publish(large);
  EXPECT_EQ(a->read(), large);
  EXPECT_EQ(b.read(), "b0");
  EXPECT_EQ(a->read(), large);
  a->publish("a2");
  EXPECT_EQ(a->read(), "a2");
  // A new instance, likely at the old one's address, never reads the old text.
  for (int i = 0; i < 8; ++i) {
    a = std::make_unique<PublishedText>("fresh" + std::to_string(i));
    EXPECT_EQ(a->read(), "fresh" + std::to_string(i));
  }
}

// Readers on other threads, each keeping its own copy: once a publish has
// completed, no reader that starts afterwards gets an earlier text, and no
// reader ever goes back to an earlier one.
TEST(PublishedText, ReadersOnOtherThreadsSeeEveryCompletedPublish) {
  PublishedText text("0");
  std::atomic<int> completed{0};
  std::atomic<bool> stop{false};
  std::atomic<int> faults{0};
  constexpr int kLast = 20000;
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      int seen = 0;
      while (!stop.load()) {
        const int floor = completed.load(std::memory_order_acquire);
        const std::string t = text.read();
        int v = -1;
        std::from_chars(t.data(), t.data() + t.size(), v);
        if (v < floor || v < seen) faults.fetch_add(1);
        seen = v;
      }
    });
  for (int i = 1; i <= kLast; ++i) {
    text.publish(std::to_string(i));
    completed.store(i, std::memory_order_release);
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(text.read(), std::to_string(kLast));
}

TEST(SharedServerState, UpdatesPublishTheStateTheyLeave) {
  rt::Runtime runtime(2);
  SharedServerState state;
  EXPECT_EQ(state.json(), R"({"status":"ok","active_overlay":null,"alerts_queued":0})");
  const std::string reply = runtime.block_on(state.update([](ServerState& s) {
    s.active_overlay = "intro";
    ++s.alerts_queued;
    return std::string("done");
  }));
  EXPECT_EQ(reply, "done");
  EXPECT_EQ(state.json(), R"({"status":"ok","active_overlay":"intro","alerts_queued":1})");
  // Updates from many tasks at once each count: none is lost to another.
  std::vector<std::future<void>> done;
  for (int i = 0; i < 200; ++i)
    done.push_back(rt::asio::co_spawn(runtime.executor(), state.update([](ServerState& s) { ++s.alerts_queued; }),
                                      rt::asio::use_future));
  for (auto& f : done) f.get();
  EXPECT_EQ(state.json(), R"({"status":"ok","active_overlay":"intro","alerts_queued":201})");
}

}  // namespace
}  // namespace brevalon::server
