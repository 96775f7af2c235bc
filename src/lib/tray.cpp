#include "lib/tray.hpp"

#include "shell/shell.hpp"

namespace brevalon {

Status setup_tray(const shell::AppHandle& app) {
  auto menu = shell::Menu::create({{"show", "Show Brevalon"}, {"hide", "Hide"}, {"quit", "Quit"}});
  if (!menu) return make_error(menu.error());
  auto tray = app.tray_by_id("main");
  if (!tray) shell::fatal_stop("there is no tray icon \"main\"");
  if (Status s = tray->set_menu(menu.value()); !s) return s;
  app.on_menu_event(&handle_tray_menu_event);
  tray->on_tray_icon_event(&handle_tray_icon_event);
  return {};
}

void handle_tray_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event) {
  if (event.id == "quit") app.exit(0);
}

void handle_tray_icon_event(const shell::TrayIcon& icon, const shell::TrayIconEvent& event) {}

void handle_main_window_event(const shell::AppHandle& app,
                              const std::shared_ptr<rt::AsyncMutex<DesktopConfig>>& shared_config,
                              const shell::WindowEvent& event) {}

}  // namespace brevalon
