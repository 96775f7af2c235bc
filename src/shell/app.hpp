// The application handle and what it reaches: windows by label, the tray icon,
// events, managed state, services, the async runtime and the main thread.
//
// Threading: every handle is cheap to copy and safe to use from any thread.
// Window and tray operations run on the main thread: called there, they run at
// once and report their result; called elsewhere, they are queued to the main
// thread in call order and report success (callers ignore these errors anyway).
#pragma once

#include "platform/result.hpp"
#include "platform/runtime.hpp"
#include "shell/config.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace brevalon::shell {

class ShellCore;
class Window;
class TrayIcon;

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct Position {
  double x = 0, y = 0;
};
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  std::string id;
  Position position;
  Rect rect;
  MouseButton button = MouseButton::Left;
  MouseButtonState button_state = MouseButtonState::Up;  // clicks only
};

struct MenuEvent {
  std::string id;
};

struct MenuItemSpec {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
};

// A menu built from plain items; attach it to a tray icon.
class Menu {
 public:
  static Result<Menu> create(std::vector<MenuItemSpec> items);
  const std::vector<MenuItemSpec>& items() const { return items_; }

 private:
  std::vector<MenuItemSpec> items_;
};

struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed, Moved, Resized, Focused, ScaleFactorChanged, ThemeChanged, DragDrop };
  Kind kind = Kind::CloseRequested;
  bool focused = false;  // Focused
  // CloseRequested only: call to keep the window open.
  std::function<void()> prevent_close;
};

using EventCallback = std::function<void(const std::string& payload_json)>;
using ListenerId = std::uint64_t;

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<ShellCore> core) : core_(std::move(core)) {}

  const AppConfig& config() const;
  rt::Runtime& runtime() const;

  // Windows and tray.
  std::optional<Window> get_window(std::string_view label) const;
  std::optional<TrayIcon> tray_by_id(std::string_view id) const;
  void on_menu_event(std::function<void(const AppHandle&, const MenuEvent&)> handler) const;

  // Events: delivered to every page of every window and to native listeners.
  Status emit(std::string_view event, const std::string& payload_json) const;
  ListenerId listen(std::string event, EventCallback callback) const;
  void unlisten(ListenerId id) const;

  // Managed state, one value per type.
  template <class T>
  void manage(std::shared_ptr<T> value) const {
    manage_erased(typeid(T), std::static_pointer_cast<void>(std::move(value)));
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    return std::static_pointer_cast<T>(state_erased(typeid(T)));
  }

  // Registered services by type (the settings store, the deep-link service…).
  template <class T>
  std::shared_ptr<T> service() const {
    return std::static_pointer_cast<T>(service_erased(typeid(T)));
  }

  // Runs fn on the main thread: at once when already there, else queued.
  void run_on_main(std::function<void()> fn) const;
  // Always queues fn to the main thread, behind what is already queued.
  void queue_on_main(std::function<void()> fn) const;
  bool on_main_thread() const;

  // Ends the event loop; the process then ends with this code.
  void exit(int code) const;

  explicit operator bool() const { return core_ != nullptr; }
  const std::shared_ptr<ShellCore>& core() const { return core_; }

 private:
  void manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_erased(std::type_index type) const;
  std::shared_ptr<void> service_erased(std::type_index type) const;
  std::shared_ptr<ShellCore> core_;
};

class Window {
 public:
  Window(std::shared_ptr<ShellCore> core, std::string label) : core_(std::move(core)), label_(std::move(label)) {}
  const std::string& label() const { return label_; }

  Status show() const;
  Status hide() const;
  Status set_focus() const;
  Status close() const;  // a close request, as if the user had asked
  Result<bool> is_visible() const;
  // Emits through this window: delivered to every listener, like AppHandle::emit.
  Status emit(std::string_view event, const std::string& payload_json) const;
  void on_window_event(std::function<void(const WindowEvent&)> handler) const;

 private:
  std::shared_ptr<ShellCore> core_;
  std::string label_;
};

class TrayIcon {
 public:
  TrayIcon(std::shared_ptr<ShellCore> core, std::string id) : core_(std::move(core)), id_(std::move(id)) {}
  const std::string& id() const { return id_; }
  Status set_menu(const Menu& menu) const;
  // Whether a tray host shows the icon now; false when none is running.
  bool is_embedded() const;
  void on_tray_icon_event(std::function<void(const TrayIcon&, const TrayIconEvent&)> handler) const;
  AppHandle app_handle() const { return AppHandle(core_); }

 private:
  std::shared_ptr<ShellCore> core_;
  std::string id_;
};

}  // namespace brevalon::shell
