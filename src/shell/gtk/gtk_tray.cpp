// The tray icon on Linux desktops.
//
// A StatusNotifierItem (through libayatana-appindicator) is used while a
// StatusNotifierWatcher is on the session bus: KDE Plasma, GNOME with the
// AppIndicator extension, Xfce, Cinnamon, MATE, LXQt, Budgie, waybar. Such a
// host shows the icon and opens the menu itself and tells the item about no
// click, so no click, double click or hover events come from it. Without a
// watcher the indicator asks for a fallback, and we give it our own
// GtkStatusIcon (the XEmbed tray of X11 panels such as i3bar, trayer or
// stalonetray), which reports every click, double click and pointer move.
#include "shell/gtk/gtk_tray.hpp"

#include "platform/glib_ptr.hpp"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro; ours is a type
#endif
#ifdef BREVALON_HAVE_APPINDICATOR
#include <libayatana-appindicator/app-indicator.h>
#endif
#include <glib/gstdio.h>

#include <optional>
#include <string>
#include <utility>

// GtkStatusIcon is deprecated in GTK 3 but is the only XEmbed tray there is.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace brevalon::shell {
namespace {

constexpr const char* kTrayKey = "brevalon-tray";
constexpr const char* kMenuIdKey = "brevalon-menu-id";
constexpr const char* kIconName = "brevalon-desktop-tray";

// A menu we hold a reference on: destroyed and released together.
void destroy_menu(GtkWidget* menu) {
  gtk_widget_destroy(menu);
  g_object_unref(menu);
}
using MenuRef = glib::Owned<GtkWidget, destroy_menu>;
using EventCopy = glib::Owned<GdkEvent, gdk_event_free>;
using WidgetList = glib::Owned<GList, g_list_free>;

glib::Object<GdkPixbuf> pixbuf_from(const Image& img) {
  if (img.rgba.empty() || img.width <= 0 || img.height <= 0 ||
      img.rgba.size() != static_cast<size_t>(img.width) * img.height * 4)
    return nullptr;
  glib::Bytes bytes(g_bytes_new(img.rgba.data(), img.rgba.size()));
  return glib::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, img.width, img.height, img.width * 4));
}

// A new menu, owned by the holder (not floating).
MenuRef new_menu() {
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  return MenuRef(menu);
}

std::optional<MouseButton> button_of(guint button) {
  switch (button) {
    case 1: return MouseButton::Left;
    case 2: return MouseButton::Middle;
    case 3: return MouseButton::Right;
    default: return std::nullopt;
  }
}

// The SNI item id: stable between runs, named after the program.
std::string item_id() {
  std::string id = "brevalon-desktop";
  if (glib::Text exe{g_file_read_link("/proc/self/exe", nullptr)}) {
    glib::Text base(g_path_get_basename(exe.get()));
    if (base && *base) id = base.get();
  }
  return id;
}

}  // namespace

class GtkTray final : public NativeTray {
 public:
  GtkTray(const TrayConfig& config, BackendHost& host)
      : host_(host),
        id_(config.id),
        menu_on_left_click_(config.show_menu_on_left_click),
        title_(config.title),
        tooltip_(config.tooltip),
        pixbuf_(pixbuf_from(config.icon)) {}

  ~GtkTray() override {
    cancel_popup();
#ifdef BREVALON_HAVE_APPINDICATOR
    if (indicator_) {
      g_signal_handlers_disconnect_by_data(indicator_.get(), this);
      g_object_set_data(G_OBJECT(indicator_.get()), kTrayKey, nullptr);
      indicator_.reset();
    }
#endif
    if (status_icon_) drop_status_icon(status_icon_.get());
    menu_.reset();
    if (!icon_file_.empty()) g_remove(icon_file_.c_str());
    if (!icon_dir_.empty()) g_rmdir(icon_dir_.c_str());
  }

  Status start();

  Status set_menu(const Menu& menu) override {
    MenuRef fresh = new_menu();
    for (const MenuItemSpec& spec : menu.items()) {
      // Plain labels: the texts are shown as given, with no mnemonics.
      GtkWidget* item = gtk_menu_item_new_with_label(spec.text.c_str());
      gtk_widget_set_sensitive(item, spec.enabled);
      g_object_set_data_full(G_OBJECT(item), kMenuIdKey, g_strdup(spec.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(&GtkTray::on_item_activate), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(fresh.get()), item);
      gtk_widget_show(item);
    }
#ifdef BREVALON_HAVE_APPINDICATOR
    if (indicator_) app_indicator_set_menu(indicator_.get(), GTK_MENU(fresh.get()));
#endif
    menu_ = std::move(fresh);
    return {};
  }

  bool is_embedded() const override {
    if (status_icon_) return gtk_status_icon_is_embedded(status_icon_.get());
#ifdef BREVALON_HAVE_APPINDICATOR
    if (indicator_) return sni_connected_ && sni_host_registered();
#endif
    return false;
  }

  // The XEmbed icon, made when no StatusNotifierWatcher is there.
  GtkStatusIcon* make_status_icon() {
    if (status_icon_) return status_icon_.get();
    GtkStatusIcon* icon = pixbuf_ ? gtk_status_icon_new_from_pixbuf(pixbuf_.get()) : gtk_status_icon_new();
    g_signal_connect(icon, "button-press-event", G_CALLBACK(&GtkTray::on_button_press), this);
    g_signal_connect(icon, "button-release-event", G_CALLBACK(&GtkTray::on_button_release), this);
    g_signal_connect(icon, "notify::embedded", G_CALLBACK(&GtkTray::on_embedded_changed), this);
    if (title_) gtk_status_icon_set_title(icon, title_->c_str());
    if (tooltip_) gtk_status_icon_set_tooltip_text(icon, tooltip_->c_str());
    gtk_status_icon_set_visible(icon, TRUE);
    status_icon_ = glib::adopt(icon);
    hook_pointer_events();
    return icon;
  }

  void drop_status_icon(GtkStatusIcon* icon) {
    if (!icon || icon != status_icon_.get()) return;
    cancel_popup();
    unhook_pointer_events();
    g_signal_handlers_disconnect_by_data(icon, this);
    gtk_status_icon_set_visible(icon, FALSE);
    status_icon_.reset();
  }

 private:
  void emit(TrayIconEvent::Kind kind, double x, double y, MouseButton button = MouseButton::Left,
            MouseButtonState state = MouseButtonState::Up) {
    TrayIconEvent e;
    e.kind = kind;
    e.id = id_;
    e.position = {x, y};
    e.button = button;
    e.button_state = state;
    if (status_icon_) {
      GdkRectangle area{};
      if (gtk_status_icon_get_geometry(status_icon_.get(), nullptr, &area, nullptr))
        e.rect = {static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
                  static_cast<double>(area.height)};
    }
    host_.tray_event(e);
  }

  static gboolean on_button_press(GtkStatusIcon*, GdkEventButton* ev, gpointer self_ptr) {
    auto* self = static_cast<GtkTray*>(self_ptr);
    // Any new press takes the place of a menu still waiting to open.
    self->cancel_popup();
    const auto button = button_of(ev->button);
    if (!button) return TRUE;
    if (ev->type == GDK_BUTTON_PRESS) {
      self->last_press_time_ = ev->time;
      self->emit(TrayIconEvent::Kind::Click, ev->x_root, ev->y_root, *button, MouseButtonState::Down);
    } else if (ev->type == GDK_2BUTTON_PRESS) {
      self->after_double_click_ = true;
      self->emit(TrayIconEvent::Kind::DoubleClick, ev->x_root, ev->y_root, *button);
    }
    return TRUE;
  }

  static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* ev, gpointer self_ptr) {
    auto* self = static_cast<GtkTray*>(self_ptr);
    const auto button = button_of(ev->button);
    if (!button) return TRUE;
    self->emit(TrayIconEvent::Kind::Click, ev->x_root, ev->y_root, *button, MouseButtonState::Up);
    if (std::exchange(self->after_double_click_, false)) return TRUE;
    if (*button == MouseButton::Right || (*button == MouseButton::Left && self->menu_on_left_click_))
      self->schedule_popup(ev);
    return TRUE;
  }

  // A menu opened on the first release would take the pointer grab and swallow
  // the second click of a double click, so it waits until no double click can
  // follow any more.
  void schedule_popup(GdkEventButton* ev) {
    cancel_popup();
    gint double_click_ms = 400;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &double_click_ms, nullptr);
    const guint32 held = ev->time >= last_press_time_ ? ev->time - last_press_time_ : 0;
    const guint delay =
        held >= static_cast<guint32>(double_click_ms) ? 0 : static_cast<guint>(double_click_ms) - held + 10;
    popup_trigger_.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(ev)));
    popup_timer_ = g_timeout_add(delay, &GtkTray::on_popup_timeout, this);
  }

  void cancel_popup() {
    if (popup_timer_) g_source_remove(popup_timer_);
    popup_timer_ = 0;
    popup_trigger_.reset();
  }

  static gboolean on_popup_timeout(gpointer self_ptr) {
    auto* self = static_cast<GtkTray*>(self_ptr);
    self->popup_timer_ = 0;
    const EventCopy trigger = std::move(self->popup_trigger_);
    if (self->menu_ && self->status_icon_) gtk_menu_popup_at_pointer(GTK_MENU(self->menu_.get()), trigger.get());
    return G_SOURCE_REMOVE;
  }

  static void on_item_activate(GtkMenuItem* item, gpointer self_ptr) {
    auto* self = static_cast<GtkTray*>(self_ptr);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kMenuIdKey));
    if (id) self->host_.menu_event(MenuEvent{id});
  }

  static void on_embedded_changed(GObject*, GParamSpec*, gpointer self_ptr) {
    static_cast<GtkTray*>(self_ptr)->hook_pointer_events();
  }

  // GtkStatusIcon reports no pointer crossings or moves; its tray window does.
  void hook_pointer_events() {
#ifdef GDK_WINDOWING_X11
    if (!status_icon_ || !GDK_IS_X11_DISPLAY(gdk_display_get_default())) return;
    const guint32 xid = gtk_status_icon_get_x11_window_id(status_icon_.get());
    if (!xid) return;
    GtkWidget* found = nullptr;
    const WidgetList toplevels(gtk_window_list_toplevels());
    for (GList* l = toplevels.get(); l; l = l->next) {
      GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(l->data));
      if (w && GDK_IS_X11_WINDOW(w) && gdk_x11_window_get_xid(w) == xid) {
        found = GTK_WIDGET(l->data);
        break;
      }
    }
    if (!found || found == hover_widget_) return;
    unhook_pointer_events();
    hover_widget_ = found;
    g_object_add_weak_pointer(G_OBJECT(found), reinterpret_cast<gpointer*>(&hover_widget_));
    gtk_widget_add_events(found, GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(found, "enter-notify-event", G_CALLBACK(&GtkTray::on_crossing), this);
    g_signal_connect(found, "leave-notify-event", G_CALLBACK(&GtkTray::on_crossing), this);
    g_signal_connect(found, "motion-notify-event", G_CALLBACK(&GtkTray::on_motion), this);
#endif
  }

  void unhook_pointer_events() {
    if (!hover_widget_) return;
    g_signal_handlers_disconnect_by_data(hover_widget_, this);
    g_object_remove_weak_pointer(G_OBJECT(hover_widget_), reinterpret_cast<gpointer*>(&hover_widget_));
    hover_widget_ = nullptr;
  }

  static gboolean on_crossing(GtkWidget*, GdkEventCrossing* ev, gpointer self_ptr) {
    // Crossings into and out of the icon's own child widgets are not the pointer leaving.
    if (ev->detail == GDK_NOTIFY_INFERIOR) return FALSE;
    static_cast<GtkTray*>(self_ptr)->emit(
        ev->type == GDK_ENTER_NOTIFY ? TrayIconEvent::Kind::Enter : TrayIconEvent::Kind::Leave, ev->x_root, ev->y_root);
    return FALSE;
  }

  static gboolean on_motion(GtkWidget*, GdkEventMotion* ev, gpointer self_ptr) {
    static_cast<GtkTray*>(self_ptr)->emit(TrayIconEvent::Kind::Move, ev->x_root, ev->y_root);
    return FALSE;
  }

#ifdef BREVALON_HAVE_APPINDICATOR
  static void on_connection_changed(AppIndicator*, gboolean connected, gpointer self_ptr) {
    static_cast<GtkTray*>(self_ptr)->sni_connected_ = connected;
  }

  // Registered with a watcher is not yet shown: a host must be there too.
  static bool sni_host_registered() {
    glib::ErrorSlot error;
    auto bus = glib::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return false;
    glib::Variant reply(g_dbus_connection_call_sync(
        bus.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, error.out()));
    if (!reply) return false;
    GVariant* raw_value = nullptr;
    g_variant_get(reply.get(), "(v)", &raw_value);
    const glib::Variant value(raw_value);
    return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value.get());
  }

  friend Status start_indicator(GtkTray& tray);
  glib::Object<AppIndicator> indicator_;
  bool sni_connected_ = false;
#endif

  BackendHost& host_;
  std::string id_;
  bool menu_on_left_click_;
  std::optional<std::string> title_, tooltip_;
  glib::Object<GdkPixbuf> pixbuf_;
  MenuRef menu_;
  glib::Object<GtkStatusIcon> status_icon_;
  GtkWidget* hover_widget_ = nullptr;  // the status icon's tray window, weak
  guint popup_timer_ = 0;
  EventCopy popup_trigger_;
  guint32 last_press_time_ = 0;
  bool after_double_click_ = false;
  std::string icon_dir_, icon_file_;
};

#ifdef BREVALON_HAVE_APPINDICATOR
namespace {

// An AppIndicator whose fallback is our own GtkStatusIcon: the library's own
// fallback opens the menu on every click and reports no events.
struct BrevalonIndicator {
  AppIndicator parent;
};
struct BrevalonIndicatorClass {
  AppIndicatorClass parent_class;
};

GtkTray* g_constructing = nullptr;  // main thread only

GtkTray* tray_of(AppIndicator* indicator) {
  auto* tray = static_cast<GtkTray*>(g_object_get_data(G_OBJECT(indicator), kTrayKey));
  return tray ? tray : g_constructing;
}

GtkStatusIcon* indicator_fallback(AppIndicator* indicator) {
  GtkTray* tray = tray_of(indicator);
  if (!tray) return nullptr;
  // The indicator keeps this reference; ours is the one drop_status_icon releases.
  return GTK_STATUS_ICON(g_object_ref(tray->make_status_icon()));
}

void indicator_unfallback(AppIndicator* indicator, GtkStatusIcon* icon) {
  if (GtkTray* tray = tray_of(indicator)) tray->drop_status_icon(icon);
}

G_DEFINE_TYPE(BrevalonIndicator, brevalon_indicator, APP_INDICATOR_TYPE)

void brevalon_indicator_class_init(BrevalonIndicatorClass* klass) {
  AppIndicatorClass* base = APP_INDICATOR_CLASS(klass);
  base->fallback = &indicator_fallback;
  base->unfallback = &indicator_unfallback;
}

void brevalon_indicator_init(BrevalonIndicator*) {}

}  // namespace

Status start_indicator(GtkTray& tray) {
  // SNI hosts load the icon by name from a folder: write ours to a private one.
  std::string dir = std::string(g_get_user_runtime_dir()) + "/brevalon-tray-XXXXXX";
  if (tray.pixbuf_ && g_mkdtemp_full(dir.data(), 0700)) {
    tray.icon_dir_ = dir;
    const std::string file = dir + "/" + kIconName + ".png";
    if (gdk_pixbuf_save(tray.pixbuf_.get(), file.c_str(), "png", nullptr, nullptr)) tray.icon_file_ = file;
  }
  g_constructing = &tray;
  const std::string id = item_id();
  tray.indicator_ = glib::adopt(
      APP_INDICATOR(g_object_new(brevalon_indicator_get_type(), "id", id.c_str(), "category", "ApplicationStatus",
                                 "icon-name", kIconName, "icon-theme-path", tray.icon_dir_.c_str(), nullptr)));
  AppIndicator* indicator = tray.indicator_.get();
  g_object_set_data(G_OBJECT(indicator), kTrayKey, &tray);
  g_constructing = nullptr;
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(&GtkTray::on_connection_changed),
                   &tray);
  if (tray.title_) app_indicator_set_title(indicator, tray.title_->c_str());
  if (tray.menu_) app_indicator_set_menu(indicator, GTK_MENU(tray.menu_.get()));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return {};
}
#endif

Status GtkTray::start() {
  // An empty menu until the program attaches its own: the indicator wants one.
  menu_ = new_menu();
#ifdef BREVALON_HAVE_APPINDICATOR
  return start_indicator(*this);
#else
  make_status_icon();
  return {};
#endif
}

Result<std::unique_ptr<NativeTray>> create_gtk_tray(const TrayConfig& config, BackendHost& host) {
  auto tray = std::make_unique<GtkTray>(config, host);
  if (Status s = tray->start(); !s) return make_error(s.error());
  return std::unique_ptr<NativeTray>(std::move(tray));
}

}  // namespace brevalon::shell

G_GNUC_END_IGNORE_DEPRECATIONS
