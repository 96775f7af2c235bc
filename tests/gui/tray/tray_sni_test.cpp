// The real program on a session bus with a StatusNotifierWatcher (a minimal
// one played by the test): the icon is offered as a StatusNotifierItem with
// its menu over com.canonical.dbusmenu, and close-to-tray asks the watcher
// whether a host shows the icon.
#include "gui/tray/desktop_session.hpp"

#include "gui/program.hpp"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace tray_gui;

constexpr const char* kWatcherXml = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// Owns org.kde.StatusNotifierWatcher on the session bus and records the items
// that register; its own thread runs the D-Bus dispatch.
class FakeWatcher {
 public:
  FakeWatcher(const std::string& address, bool host_registered) : host_registered_(host_registered) {
    thread_ = std::thread([this, address] { run(address); });
    std::unique_lock l(m_);
    cv_.wait_for(l, 10s, [&] { return ready_; });
  }
  ~FakeWatcher() {
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }

  bool owns_name() {
    std::lock_guard l(m_);
    return owned_;
  }
  // The registered item: its bus name and object path.
  std::optional<std::pair<std::string, std::string>> wait_item(std::chrono::milliseconds timeout = 15s) {
    std::unique_lock l(m_);
    cv_.wait_for(l, timeout, [&] { return item_.has_value(); });
    return item_;
  }
  GDBusConnection* connection() const { return conn_; }

 private:
  void run(const std::string& address) {
    GMainContext* ctx = g_main_context_new();
    g_main_context_push_thread_default(ctx);
    loop_ = g_main_loop_new(ctx, FALSE);
    GError* error = nullptr;
    conn_ = g_dbus_connection_new_for_address_sync(address.c_str(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &error);
    if (conn_) {
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
      static const GDBusInterfaceVTable vtable{&FakeWatcher::on_call, &FakeWatcher::on_get, nullptr, {}};
      g_dbus_connection_register_object(conn_, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this, nullptr,
                                        nullptr);
      g_dbus_node_info_unref(info);
      GVariant* r =
          g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (r) {
        guint32 code = 0;
        g_variant_get(r, "(u)", &code);
        g_variant_unref(r);
        std::lock_guard l(m_);
        owned_ = code == 1;  // primary owner
      }
    }
    g_clear_error(&error);
    {
      std::lock_guard l(m_);
      ready_ = true;
    }
    cv_.notify_all();
    if (conn_) g_main_loop_run(loop_);
    if (conn_) {
      g_dbus_connection_close_sync(conn_, nullptr, nullptr);
      g_object_unref(conn_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
  }

  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self_ptr) {
    auto* self = static_cast<FakeWatcher*>(self_ptr);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      g_variant_get(params, "(&s)", &service);
      // Items name either their bus name or their object path.
      std::pair<std::string, std::string> item =
          service[0] == '/' ? std::pair<std::string, std::string>{sender, service}
                            : std::pair<std::string, std::string>{service, "/StatusNotifierItem"};
      {
        std::lock_guard l(self->m_);
        self->item_ = item;
      }
      self->cv_.notify_all();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                          gpointer self_ptr) {
    auto* self = static_cast<FakeWatcher*>(self_ptr);
    std::lock_guard l(self->m_);
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
      return g_variant_new_boolean(self->host_registered_);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    if (self->item_) g_variant_builder_add(&b, "s", (self->item_->first + self->item_->second).c_str());
    return g_variant_builder_end(&b);
  }

  bool host_registered_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* conn_ = nullptr;
  std::mutex m_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool owned_ = false;
  std::optional<std::pair<std::string, std::string>> item_;
};

GVariant* call(GDBusConnection* c, const std::string& dest, const std::string& path, const char* iface,
               const char* method, GVariant* args, const char* reply_type) {
  GError* error = nullptr;
  GVariant* r = g_dbus_connection_call_sync(c, dest.c_str(), path.c_str(), iface, method, args,
                                            G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!r) ADD_FAILURE() << method << ": " << (error ? error->message : "?");
  g_clear_error(&error);
  return r;
}

std::string string_prop(GVariant* dict, const char* key) {
  const gchar* s = nullptr;
  return g_variant_lookup(dict, key, "&s", &s) ? s : (g_variant_lookup(dict, key, "&o", &s) ? s : "");
}

struct MenuEntry {
  int id;
  std::string label;
  bool plain;  // no separator, toggle or submenu
};

// The menu's top-level entries as the host would read them.
std::vector<MenuEntry> read_menu(GDBusConnection* c, const std::string& dest, const std::string& path) {
  std::vector<MenuEntry> out;
  const gchar* none[] = {nullptr};
  GVariant* r = call(c, dest, path, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, none),
                     "(u(ia{sv}av))");
  if (!r) return out;
  GVariant* layout = g_variant_get_child_value(r, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    g_variant_get_child(child, 0, "i", &id);
    GVariant* props = g_variant_get_child_value(child, 1);
    GVariant* sub = g_variant_get_child_value(child, 2);
    const bool plain = string_prop(props, "type").empty() && string_prop(props, "toggle-type").empty() &&
                       string_prop(props, "children-display").empty() && g_variant_n_children(sub) == 0;
    out.push_back({id, string_prop(props, "label"), plain});
    g_variant_unref(sub);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(r);
  return out;
}

void click_item(GDBusConnection* c, const std::string& dest, const std::string& path, int id) {
  if (GVariant* r = call(c, dest, path, "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), "()"))
    g_variant_unref(r);
}

class SniTray : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"openbox", "xdotool", "xwininfo", "dbus-daemon"})
      if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under xvfb-run -a";
    session_.emplace();
    session_->start({"openbox", "--sm-disable"});
  }

  // Starts the watcher and the program; reads the item's properties and menu. With
  // `test_host`, the program is reached through its test host (`program_`).
  void start(bool host_registered, bool test_host = false) {
    watcher_.emplace(session_->bus_address(), host_registered);
    ASSERT_TRUE(watcher_->owns_name());
    if (test_host) {
      brevalon::testing::Program::Options options;
      for (const auto& kv : session_->env()) {
        const auto eq = kv.find('=');
        options.env[kv.substr(0, eq)] = kv.substr(eq + 1);
      }
      program_.emplace(options);
      ASSERT_TRUE(program_->started());
    } else {
      app_.emplace(std::vector<std::string>{BREVALON_BINARY}, session_->env(), session_->log("app"));
    }
    auto item = watcher_->wait_item(30s);
    ASSERT_TRUE(item) << "the program registered no StatusNotifierItem";
    dest_ = item->first;
    GVariant* r = call(watcher_->connection(), dest_, item->second, "org.freedesktop.DBus.Properties", "GetAll",
                       g_variant_new("(s)", "org.kde.StatusNotifierItem"), "(a{sv})");
    ASSERT_TRUE(r);
    GVariant* props = g_variant_get_child_value(r, 0);
    item_id_ = string_prop(props, "Id");
    status_ = string_prop(props, "Status");
    icon_name_ = string_prop(props, "IconName");
    icon_path_ = string_prop(props, "IconThemePath");
    menu_path_ = string_prop(props, "Menu");
    g_variant_unref(props);
    g_variant_unref(r);
    ASSERT_FALSE(menu_path_.empty());
    // The program attaches its menu during setup, right after the item appears.
    ASSERT_TRUE(wait_until([&] { return read_menu(watcher_->connection(), dest_, menu_path_).size() == 3; }, 10s));
    menu_ = read_menu(watcher_->connection(), dest_, menu_path_);
    ASSERT_TRUE(wait_until(program_window_exists, 30s)) << "the program shows no window";
  }

  static bool main_viewable() {
    auto w = main_window();
    return w && viewable(w->id);
  }

  std::optional<Session> session_;
  std::optional<FakeWatcher> watcher_;
  std::optional<Child> app_;
  std::optional<brevalon::testing::Program> program_;
  std::string dest_, item_id_, status_, icon_name_, icon_path_, menu_path_;
  std::vector<MenuEntry> menu_;
};

TEST_F(SniTray, ItemShowsTheIconAndTheThreeItemMenu) {
  start(true);
  EXPECT_EQ(item_id_, "brevalon-desktop");
  EXPECT_EQ(status_, "Active");
  // The icon is the embedded 32x32 image, written where the host is told to look.
  const fs::path png = fs::path(icon_path_) / (icon_name_ + ".png");
  ASSERT_TRUE(fs::exists(png)) << png;
  EXPECT_EQ(png.parent_path().parent_path(), session_->runtime_dir());
  std::ifstream f(png, std::ios::binary);
  unsigned char head[24] = {};
  f.read(reinterpret_cast<char*>(head), sizeof head);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
  EXPECT_EQ((head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]), 32);
  EXPECT_EQ((head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23]), 32);

  ASSERT_EQ(menu_.size(), 3u);
  const char* labels[] = {"Show Brevalon", "Hide", "Quit"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(menu_[i].label, labels[i]);
    EXPECT_TRUE(menu_[i].plain) << labels[i];
  }

  // "Quit" chosen in the host's menu ends the program with 0 and removes the icon file.
  click_item(watcher_->connection(), dest_, menu_path_, menu_[2].id);
  EXPECT_EQ(app_->wait_exit(10s), 0);
  EXPECT_FALSE(fs::exists(png.parent_path()));
}

TEST_F(SniTray, MenuShowAndHideReachTheMainWindow) {
  start(true);
  click_item(watcher_->connection(), dest_, menu_path_, menu_[0].id);
  EXPECT_TRUE(wait_until([&] { return main_viewable(); }, 5s));
  click_item(watcher_->connection(), dest_, menu_path_, menu_[1].id);
  EXPECT_TRUE(wait_until([&] { return !main_viewable(); }, 5s));
}

TEST_F(SniTray, CloseHidesWhileAHostShowsTheIcon) {
  start(true);
  click_item(watcher_->connection(), dest_, menu_path_, menu_[0].id);
  ASSERT_TRUE(wait_until([&] { return main_viewable(); }, 5s));
  EXPECT_TRUE(close_main_until([&] { return !main_viewable(); }));
  EXPECT_TRUE(main_window().has_value()) << "the window was destroyed instead of hidden";
}

TEST_F(SniTray, CloseGoesAheadWhenNoHostShowsTheIcon) {
  start(false);
  click_item(watcher_->connection(), dest_, menu_path_, menu_[0].id);
  ASSERT_TRUE(wait_until([&] { return main_viewable(); }, 5s));
  EXPECT_TRUE(close_main_until([] { return !main_window().has_value(); }))
      << "a watcher without a host shows nothing: the window must not be hidden out of reach";
}

// A page that holds unsaved work (a "beforeunload" handler, as the editor sets one)
// is asked before the window goes: its leave prompt keeps the window, leaving closes it.
TEST_F(SniTray, CloseAsksAPageThatHoldsUnsavedWork) {
  start(false, true);
  click_item(watcher_->connection(), dest_, menu_path_, menu_[0].id);
  ASSERT_TRUE(wait_until([&] { return main_viewable(); }, 5s));
  auto w = main_window();
  ASSERT_TRUE(w);
  // Once the app's page is in (not the blank page before it, whose unload would ask).
  ASSERT_TRUE(wait_until(
      [&] {
        const auto r =
            program_->eval("main", "return location.protocol === 'brevalon:' && document.readyState === 'complete';");
        return r.value("ok", false);
      },
      20s));
  // As the editor holds it: the web view asks only when a return value is set.
  const auto held = program_->eval(
      "main", "addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; }); return true;");
  ASSERT_TRUE(held.value("ok", false)) << held.dump();
  // The web view prompts only on a page the user has used (a corner: the splash may sit in the middle).
  ASSERT_TRUE(wait_until(
      [&] {
        click_at(w->x + 40, w->y + w->height - 40, 1);
        return program_->eval("main", "return navigator.userActivation.hasBeenActive;").value("ok", false);
      },
      10s));
  xdo("windowactivate --sync " + w->id + " key --clearmodifiers alt+F4");
  // Longer than the web view is given to let go or prompt before a close goes ahead regardless.
  std::this_thread::sleep_for(12s);
  ASSERT_TRUE(main_viewable()) << "the window went without asking the page";
  xdo("key Escape");  // stay
  // The page stays in use, and its own navigations do not finish the close it refused.
  const auto moved = program_->eval("main", "location.hash = '#/settings'; return true;");
  EXPECT_TRUE(moved.value("ok", false)) << moved.dump();
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(main_viewable()) << "staying on the page did not keep the window";
  // A second close asks again; leaving (the prompt's default answer) closes the window.
  xdo("windowactivate --sync " + w->id + " key --clearmodifiers alt+F4");
  EXPECT_TRUE(wait_until(
      [&] {
        xdo("key Return");
        return !main_window().has_value();
      },
      20s))
      << "leaving did not close the window";
}

}  // namespace
