// The tray icon on Linux desktops.
#pragma once

#include "shell/backend.hpp"

namespace brevalon::shell {

Result<std::unique_ptr<NativeTray>> create_gtk_tray(const TrayConfig& config, BackendHost& host);

}  // namespace brevalon::shell
