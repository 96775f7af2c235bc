/*
 * Hands log events to one process-wide sink guarded by a mutex, with an atomic flag that lets
 * emit() return without locking when none is installed.
 */
#include "platform/log.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace brevalon::log {
namespace {

std::mutex g_mutex;
std::shared_ptr<const Sink> g_sink;
std::atomic<bool> g_enabled{false};

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "INFO";
}

void set_sink(Sink sink) {
  std::lock_guard lock(g_mutex);
  if (sink) {
    g_sink = std::make_shared<const Sink>(std::move(sink));
    g_enabled = true;
  } else {
    g_sink.reset();
    g_enabled = false;
  }
}

// Relaxed is enough: the flag is only a hint, and emit() checks the pointer again under the lock.
bool enabled() { return g_enabled.load(std::memory_order_relaxed); }

void emit(std::string_view target, Level level, std::string_view message) {
  if (!enabled()) return;
  // This copy keeps the sink alive if set_sink() replaces it meanwhile, and calling it unlocked
  // lets a sink log without deadlock.
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(g_mutex);
    sink = g_sink;
  }
  if (sink) (*sink)(Event{target, level, message});
}

}  // namespace brevalon::log
