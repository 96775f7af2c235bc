// The program's store files and how commands reach them.
#pragma once

#include "platform/result.hpp"
#include "shell/app.hpp"
#include "shell/services/settings_store.hpp"

#include <memory>
#include <string_view>

namespace brevalon {

inline constexpr const char* kConfigFile = "config.bin";
inline constexpr const char* kAuthFile = "auth.dat";
inline constexpr const char* kAudioFile = "audio.dat";

// The one shared store of the file for this run (loaded at its first open).
Result<std::shared_ptr<shell::Store>> open_store(const shell::AppHandle& app, std::string_view file_name);

// One "[DEBUG NATIVE] " line on standard output, written whole.
void debug_native(std::string_view text);

}  // namespace brevalon
