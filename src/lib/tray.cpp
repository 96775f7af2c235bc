#include "lib/tray.hpp"

#include "shell/shell.hpp"

namespace brevalon {

Status setup_tray(const shell::AppHandle& app) {
  auto menu = shell::Menu::create({{"show", "Show Brevalon", true, std::nullopt},
                                   {"hide", "Hide", true, std::nullopt},
                                   {"quit", "Quit", true, std::nullopt}});
  if (!menu) return make_error(menu.error());
  auto tray = app.tray_by_id("main");
  if (!tray) shell::fatal_stop("there is no tray icon \"main\"");
  if (Status s = tray->set_menu(menu.value()); !s) return s;
  app.on_menu_event(&handle_tray_menu_event);
  tray->on_tray_icon_event(&handle_tray_icon_event);
  return {};
}

namespace {

void show_and_focus(const shell::Window& window) {
  (void)window.show();
  (void)window.set_focus();  // also when showing failed
}

}  // namespace

void handle_tray_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event) {
  if (event.id == "show") {
    if (auto main = app.get_window("main")) show_and_focus(*main);
  } else if (event.id == "hide") {
    if (auto main = app.get_window("main")) (void)main->hide();
  } else if (event.id == "quit") {
    app.exit(0);
  }
}

void handle_tray_icon_event(const shell::TrayIcon& icon, const shell::TrayIconEvent& event) {
  if (event.kind != shell::TrayIconEvent::Kind::DoubleClick) return;
  auto main = icon.app_handle().get_window("main");
  if (!main) return;
  Result<bool> visible = main->is_visible();
  // A window whose state cannot be read is treated as visible.
  if (!visible || visible.value())
    (void)main->hide();
  else
    show_and_focus(*main);
}

void handle_main_window_event(const shell::AppHandle& app,
                              const std::shared_ptr<rt::AsyncMutex<DesktopConfig>>& shared_config,
                              const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::CloseRequested) return;
  // Blocks the main thread while a command holds the settings, so a close that
  // races a set_config sees the value being saved.
  auto config = shared_config->lock_blocking();
  if (!config->minimize_to_tray) return;
  // With no tray host the hidden window could never be brought back and the
  // program would run on out of the user's reach: let the close go ahead.
  auto tray = app.tray_by_id("main");
  if (!tray || !tray->is_embedded()) return;
  if (event.prevent_close) event.prevent_close();
  if (auto main = app.get_window("main")) (void)main->hide();
}

}  // namespace brevalon
