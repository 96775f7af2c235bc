/*
 * Keeps one record per window label and turns reported events into probe, restart and reload
 * steps. Events only change the record; check(), which has to be called repeatedly, compares the
 * stored times with the limits and hands out what is due. A restart stays pending until
 * process_ended() reports the end, and an end that comes too soon leaves a reload time for a later
 * check().
 */
#include "shell/page_watch.hpp"

namespace brevalon::shell {

void PageWatch::page_started(const std::string& label, Clock::time_point now) {
  Page& p = pages_[label];
  // Kept over the reset, so that a page that starts and ends in a loop cannot escape the restart
  // spacing.
  const auto last_restart = p.last_restart;
  p = Page{};
  p.last_life = now;
  p.last_restart = last_restart;
}

void PageWatch::sign_of_life(const std::string& label, Clock::time_point now) {
  auto it = pages_.find(label);
  if (it == pages_.end() || it->second.restarting || it->second.reload_due) return;
  it->second.last_life = now;
  it->second.probe_sent.reset();
  it->second.unresponsive_since.reset();
  it->second.dialog_open = false;
}

void PageWatch::responsiveness(const std::string& label, bool responsive, Clock::time_point now) {
  auto it = pages_.find(label);
  if (it == pages_.end() || it->second.restarting || it->second.reload_due) return;
  if (responsive)
    sign_of_life(label, now);
  else if (!it->second.unresponsive_since)
    it->second.unresponsive_since = now;
}

void PageWatch::dialog_opened(const std::string& label) {
  if (auto it = pages_.find(label); it != pages_.end()) it->second.dialog_open = true;
}

bool PageWatch::process_ended(const std::string& label, Clock::time_point now) {
  Page& p = pages_[label];
  const bool ours = p.restarting;
  p.restarting = false;
  p.dialog_open = false;
  p.probe_sent.reset();
  p.unresponsive_since.reset();
  // A restart of ours reloads at once; a process that ended by itself soon after
  // the last restart waits for its turn.
  const Clock::time_point earliest = ours || !p.last_restart ? now : *p.last_restart + times_.restart_spacing;
  // With the default 30 s spacing, a process that ends by itself 12 s after the last restart gets
  // a reload_due 18 s from now; after 40 s it reloads at once.
  if (earliest <= now) {
    p.reload_due.reset();
    if (!ours) p.last_restart = now;
    p.last_life = now;
    return true;
  }
  p.reload_due = earliest;
  return false;
}

void PageWatch::window_gone(const std::string& label) { pages_.erase(label); }

std::vector<PageWatch::Step> PageWatch::check(Clock::time_point now) {
  std::vector<Step> steps;
  for (auto& [label, p] : pages_) {
    if (p.restarting) continue;
    if (p.reload_due) {
      if (now < *p.reload_due) continue;
      p.reload_due.reset();
      p.last_restart = now;
      p.last_life = now;
      steps.push_back({label, Action::reload});
      continue;
    }
    const bool reported_stuck = p.unresponsive_since && now - *p.unresponsive_since >= times_.unresponsive_limit;
    const bool unanswered = p.probe_sent && now - *p.probe_sent >= times_.answer_limit;
    // An open dialog holds back the restart; a probe already sent stays noted, so no second one
    // goes out meanwhile.
    if ((reported_stuck || unanswered) && !p.dialog_open) {
      p.restarting = true;
      p.last_restart = now;
      steps.push_back({label, Action::restart});
    } else if (!p.probe_sent && now - p.last_life >= times_.quiet) {
      p.probe_sent = now;
      steps.push_back({label, Action::probe});
    }
  }
  return steps;
}

}  // namespace brevalon::shell
