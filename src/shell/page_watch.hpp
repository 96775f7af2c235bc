// Watches the pages of the windows: a page whose web process no longer answers
// is given a fresh one, and a page whose web process ended is loaded again, so
// that a stuck page (a media deadlock inside the web view) does not hang the
// program for good. Decisions only; the shell core carries them out. Main
// thread only.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brevalon::shell {

struct PageWatchTimes {
  // A page that has given no sign of life for this long is asked whether it still answers.
  std::chrono::milliseconds quiet{10'000};
  // A question left unanswered this long means the page hangs.
  std::chrono::milliseconds answer_limit{10'000};
  // The web view's own report that the page stopped answering (made 3 s after an
  // unanswered input event), still standing after this long, means the page hangs.
  std::chrono::milliseconds unresponsive_limit{10'000};
  // A window's page is started anew at most this often (a page that ends at once
  // again is not restarted in a tight loop).
  std::chrono::milliseconds restart_spacing{30'000};
};

class PageWatch {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Action {
    probe,    // ask the page whether it answers
    restart,  // end the page's web process (its end is reported, then the page reloads)
    reload,   // load the page again in a fresh web process
  };
  struct Step {
    std::string label;
    Action action;
    bool operator==(const Step&) const = default;
  };

  explicit PageWatch(PageWatchTimes times = {}) : times_(times) {}

  // A page began in the window (its document committed): it is watched from now.
  void page_started(const std::string& label, Clock::time_point now);
  // The page showed it runs: a bridge call, an answer to a question.
  void sign_of_life(const std::string& label, Clock::time_point now);
  // The web view's report on whether the page's process answers.
  void responsiveness(const std::string& label, bool responsive, Clock::time_point now);
  // The page shows a dialog of its own (alert, confirm, the leave prompt): its
  // process answers nothing until the user does, which is no hang.
  void dialog_opened(const std::string& label);
  // The page's web process ended (crashed, killed, or ended by a restart).
  // True when the page is to be loaded again at once; otherwise check() says when.
  bool process_ended(const std::string& label, Clock::time_point now);
  void window_gone(const std::string& label);

  // What is due now, per window. A probe asked for here counts as sent; a
  // restart or reload asked for here counts as done.
  std::vector<Step> check(Clock::time_point now);

 private:
  struct Page {
    Clock::time_point last_life{};
    std::optional<Clock::time_point> probe_sent;
    std::optional<Clock::time_point> unresponsive_since;
    std::optional<Clock::time_point> reload_due;  // the process ended; the page waits to load again
    std::optional<Clock::time_point> last_restart;
    bool restarting = false;   // its process is being ended; nothing else is asked of it
    bool dialog_open = false;  // until its next sign of life
  };
  PageWatchTimes times_;
  std::map<std::string, Page, std::less<>> pages_;
};

}  // namespace brevalon::shell
