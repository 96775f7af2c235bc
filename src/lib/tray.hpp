// The tray menu, its handlers and close-to-tray.
#pragma once

#include "commands/config/desktop_config.hpp"
#include "platform/async_mutex.hpp"
#include "shell/app.hpp"

#include <memory>

namespace brevalon {

// Creates the three menu items and the menu, attaches it to tray icon "main"
// and registers the two tray handlers. A missing tray icon is fatal.
Status setup_tray(const shell::AppHandle& app);

void handle_tray_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event);
void handle_tray_icon_event(const shell::TrayIcon& icon, const shell::TrayIconEvent& event);
void handle_main_window_event(const shell::AppHandle& app,
                              const std::shared_ptr<rt::AsyncMutex<DesktopConfig>>& shared_config,
                              const shell::WindowEvent& event);

}  // namespace brevalon
