#include "platform/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace brevalon;

struct Owner {
  rt::Runtime runtime{2};
};

// A task that keeps its runtime's owner alive and never ends by itself.
rt::Task<void> hold(std::shared_ptr<Owner> owner) {
  co_await rt::sleep_for(std::chrono::hours(1));
}

TEST(Runtime, ShutdownDropsTasksThatNeverEnded) {
  for (bool started : {false, true}) {
    SCOPED_TRACE(started ? "waiting task" : "queued task");
    auto owner = std::make_shared<Owner>();
    const std::weak_ptr<Owner> weak = owner;
    owner->runtime.spawn(hold(owner));
    // Started: a second task runs after the first has reached its wait.
    if (started) owner->runtime.block_on(rt::sleep_for(std::chrono::milliseconds(1)));
    owner->runtime.shutdown();
    owner.reset();
    EXPECT_TRUE(weak.expired()) << "the task still holds the runtime that ended";
  }
}

}  // namespace
