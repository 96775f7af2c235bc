/*
 * Drives the page watchdog through made-up times and checks the steps it asks for. A page start
 * begins the watch for a window label, signs of life and responsiveness reports update it, and
 * each check returns the steps now due: first a probe, then a restart if that stays unanswered.
 * When a process ends, the caller learns whether to reload at once or wait for a later check to
 * hand out the reload. A check also records what it handed out, so the order of calls within a
 * test matters.
 */
#include "shell/page_watch.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace brevalon::shell {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PageWatch. The action's numeric value indexes the names, which therefore have to follow the
// enumerator order.
void PrintTo(const PageWatch::Step& s, std::ostream* os) {
  static const char* const names[] = {"probe", "restart", "reload"};
  *os << s.label << ":" << names[static_cast<int>(s.action)];
}
}  // namespace brevalon::shell

namespace {

using namespace std::chrono_literals;
using brevalon::shell::PageWatch;
using brevalon::shell::PageWatchTimes;
using Action = PageWatch::Action;
using Step = PageWatch::Step;

// quiet 10 s, answer limit 10 s, unresponsive limit 10 s, restart spacing 30 s
constexpr PageWatchTimes kTimes{};

// GoogleTest builds a new fixture for each test, so no watch state carries over. Times are passed
// in as offsets from t0, so nothing sleeps and limits can be tested to the millisecond.
class PageWatchTest : public ::testing::Test {
 protected:
  PageWatch watch{kTimes};
  PageWatch::Clock::time_point t0 = PageWatch::Clock::now();
  PageWatch::Clock::time_point at(std::chrono::milliseconds d) const { return t0 + d; }
  std::vector<Step> check(std::chrono::milliseconds d) { return watch.check(at(d)); }
};

const std::vector<Step> kNothing;

TEST_F(PageWatchTest, AsksAQuietPageOnceAndRestartsItWhenTheQuestionStaysUnanswered) {
  watch.page_started("main", t0);
  EXPECT_EQ(check(9s), kNothing);
  EXPECT_EQ(check(10s), (std::vector<Step>{{"main", Action::probe}}));
  EXPECT_EQ(check(15s), kNothing);  // asked once, not again while the question is open
  EXPECT_EQ(check(19'999ms), kNothing);
  EXPECT_EQ(check(20s), (std::vector<Step>{{"main", Action::restart}}));
  EXPECT_EQ(check(60s), kNothing);  // its process is being ended: nothing more until that is reported
}

TEST_F(PageWatchTest, LeavesAPageAloneWhileItAnswersOrCallsTheBridge) {
  watch.page_started("main", t0);
  EXPECT_EQ(check(10s), (std::vector<Step>{{"main", Action::probe}}));
  watch.sign_of_life("main", at(11s));  // the answer
  // The answer at 11 s restarts the quiet period, so 20 s is just 9 s into it and the probe from
  // 10 s no longer leads to a restart.
  EXPECT_EQ(check(20s), kNothing);
  watch.sign_of_life("main", at(19s));  // a bridge call
  EXPECT_EQ(check(28s), kNothing);
  EXPECT_EQ(check(29s), (std::vector<Step>{{"main", Action::probe}}));
}

TEST_F(PageWatchTest, RestartsAPageTheWebViewReportsStuckOnlyWhenTheReportStands) {
  watch.page_started("main", t0);
  watch.sign_of_life("main", at(5s));
  watch.responsiveness("main", false, at(6s));
  EXPECT_EQ(check(15s), (std::vector<Step>{{"main", Action::probe}}));
  // The recovery report withdraws the one from 6 s, which would have run out at 16 s, and also
  // settles the open probe; otherwise the check at 26 s would give a restart instead of a new
  // probe.
  watch.responsiveness("main", true, at(15'500ms));  // only busy for a while
  EXPECT_EQ(check(17s), kNothing);

  watch.responsiveness("main", false, at(20s));
  watch.responsiveness("main", false, at(25s));  // still the first report's time
  EXPECT_EQ(check(26s), (std::vector<Step>{{"main", Action::probe}}));
  EXPECT_EQ(check(29'999ms), kNothing);
  // Counted from the first report, 20 + 10 = 30 s. Counting from the repeat would give 35 s, and
  // the probe sent at 26 s would not run out before 36 s.
  EXPECT_EQ(check(30s), (std::vector<Step>{{"main", Action::restart}}));
}

TEST_F(PageWatchTest, ReloadsAtOnceWhenItsOwnRestartEndedTheProcessAndWatchesTheNewPage) {
  watch.page_started("main", t0);
  // The result is ignored but the call is needed: it opens the question whose answer limit runs
  // out at 20 s.
  check(10s);
  EXPECT_EQ(check(20s), (std::vector<Step>{{"main", Action::restart}}));
  watch.sign_of_life("main", at(20'100ms));  // the old process's last word does not count
  EXPECT_TRUE(watch.process_ended("main", at(20'200ms)));
  watch.page_started("main", at(26s));
  EXPECT_EQ(check(35s), kNothing);
  EXPECT_EQ(check(36s), (std::vector<Step>{{"main", Action::probe}}));
}

TEST_F(PageWatchTest, WaitsForTheUserWhileThePageShowsADialog) {
  watch.page_started("main", t0);
  watch.dialog_opened("main");  // "Delete this asset?"
  EXPECT_EQ(check(10s), (std::vector<Step>{{"main", Action::probe}}));
  watch.responsiveness("main", false, at(11s));
  // While the dialog is open, neither the unanswered probe nor the stuck report leads to a
  // restart.
  EXPECT_EQ(check(300s), kNothing);
  watch.sign_of_life("main", at(301s));  // answered: the user closed it
  // A probe rather than a restart shows that the sign of life also cleared the stuck report from
  // 11 s.
  EXPECT_EQ(check(311s), (std::vector<Step>{{"main", Action::probe}}));
  EXPECT_EQ(check(321s), (std::vector<Step>{{"main", Action::restart}}));
}

TEST_F(PageWatchTest, ReloadsACrashedPageAtOnceButNotInATightLoop) {
  watch.page_started("main", t0);
  EXPECT_TRUE(watch.process_ended("main", at(1s)));  // crashed
  watch.page_started("main", at(2s));
  // False means no reload yet: the last one was at 1 s, and the 30 s spacing puts the next at 31
  // s, when a check hands it out once.
  EXPECT_FALSE(watch.process_ended("main", at(5s)));  // crashed again soon after
  watch.sign_of_life("main", at(6s));
  EXPECT_EQ(check(30s), kNothing);
  EXPECT_EQ(check(31s), (std::vector<Step>{{"main", Action::reload}}));
  EXPECT_EQ(check(32s), kNothing);
  // Long after, a crash is reloaded at once again.
  watch.page_started("main", at(33s));
  EXPECT_TRUE(watch.process_ended("main", at(90s)));
}

TEST_F(PageWatchTest, KeepsWindowsApartAndForgetsOnesThatWent) {
  watch.page_started("main", t0);
  watch.page_started("splash", at(5s));
  EXPECT_EQ(check(10s), (std::vector<Step>{{"main", Action::probe}}));
  EXPECT_EQ(check(15s), (std::vector<Step>{{"splash", Action::probe}}));
  // Drops the window together with its open probe, which would otherwise give a restart for main
  // at 40 s. The later calls for main do not bring it back.
  watch.window_gone("main");
  watch.sign_of_life("main", at(16s));
  watch.responsiveness("main", false, at(16s));
  EXPECT_EQ(check(40s), (std::vector<Step>{{"splash", Action::restart}}));
}

TEST_F(PageWatchTest, WatchesNothingBeforeAPageStarted) {
  watch.sign_of_life("main", t0);
  watch.responsiveness("main", false, t0);
  EXPECT_EQ(check(60s), kNothing);
}

}  // namespace
