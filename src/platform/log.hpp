// Structured logging facade: events with a target, a level and a message.
// Nothing is printed unless a sink is installed; the program installs none,
// tests install one to look at what was logged.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace brevalon::log {

enum class Level { Error, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);

struct Event {
  std::string_view target;
  Level level;
  std::string_view message;
};

using Sink = std::function<void(const Event&)>;

// Installs (or with an empty function removes) the process-wide sink.
void set_sink(Sink sink);
// True when a sink is installed; lets callers skip building messages.
bool enabled();
void emit(std::string_view target, Level level, std::string_view message);

inline void error(std::string_view target, std::string_view message) { emit(target, Level::Error, message); }
inline void info(std::string_view target, std::string_view message) { emit(target, Level::Info, message); }
inline void debug(std::string_view target, std::string_view message) { emit(target, Level::Debug, message); }

}  // namespace brevalon::log
