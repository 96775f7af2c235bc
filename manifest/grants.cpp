// The page's access grants: the single capability "default", every record bound
// to the window "main" and to pages of the application's own origin.
#include "manifest/app_manifest.hpp"

#include <optional>
#include <string_view>

namespace brevalon::manifest {
namespace {

// Ties a record to its entry in the scope table: the group list refers to this number and
// build_grant_tables fills the scope under it.
constexpr int kBackendScope = 1;

// One line per group of commands that share their records. `records` lists
// the scope of each record a command gets: most have one, the commands that
// two permission sets grant have two.
struct GrantGroup {
  std::string_view service;
  std::string_view commands;  // separated by spaces
  // An initializer_list does not own its elements. It works here because the groups are
  // namespace-scope objects initialised straight from braced lists, so the arrays behind them last
  // as long as the groups do.
  std::initializer_list<std::optional<int>> records;
};

const std::optional<int> kNone = std::nullopt;

// Names must be separated by exactly one space, since a doubled one would produce a grant for an
// empty command name. Where a list runs over several literals, the space at the end of each
// literal keeps the last name from fusing with the first of the next.
const GrantGroup kGrantGroups[] = {
    {"app", "app_hide app_show", {kNone}},
    {"app",
     "bundle_type identifier name register_listener remove_listener supports_multiple_windows version shell_version",
     {kNone, kNone}},
    {"event", "emit emit_to listen unlisten", {kNone, kNone}},
    {"window", "close hide maximize minimize show start_dragging toggle_maximize", {kNone}},
    {"window",
     "activity_name available_monitors current_monitor cursor_position get_all_windows inner_position inner_size "
     "internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused is_fullscreen "
     "is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible monitor_from_point "
     "outer_position outer_size primary_monitor scale_factor scene_identifier theme title",
     {kNone, kNone}},
    {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size", {kNone}},
    {"image", "from_bytes from_path new rgba size", {kNone}},
    {"menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
     "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu set_as_windows_menu_for_nsapp "
     "set_checked set_enabled set_icon set_text text",
     {kNone}},
    {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory", {kNone}},
    {"resources", "close", {kNone}},
    {"tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
     "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible",
     {kNone, kNone}},
    {"deep-link", "get_current", {kNone}},
    {"http", "fetch", {kNone, kBackendScope}},
    {"http", "fetch_cancel fetch_cancel_body fetch_read_body fetch_send", {kNone}},
    {"shell", "open", {kNone}},
    {"store", "clear delete get has keys load save set values", {kNone}},
    {"vault", "get_store_record initialize remove_store_record save save_store_record", {kNone}},
    {"updater", "check download download_and_install install", {kNone}},
};

// Has to equal the label given to the main window in the manifest. The splash window has another
// label, and no record here names it.
constexpr std::string_view kWindowPattern = "main";

}  // namespace

// Expands the groups into one entry per command, keyed like "plugin:app|app_hide", with one record
// for each scope listed. http's fetch therefore gets two records, one without a scope and one with
// the backend scope.
shell::GrantTables build_grant_tables(std::string_view backend_url) {
  shell::GrantTables t;
  // The pattern is joined without further checks, so backend_url must not end in a slash.
  t.scopes[kBackendScope].allow.push_back({{"url", std::string(backend_url) + "/*"}});
  for (const GrantGroup& g : kGrantGroups) {
    std::string_view rest = g.commands;
    while (!rest.empty()) {
      const auto space = rest.find(' ');
      const std::string_view command = rest.substr(0, space);
      // The last name has no space after it and needs its own case: npos + 1 wraps to 0, so substr
      // would return the same text again and the loop would never end.
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
      // Creates the entry on first use. Records are appended, so a command listed in two groups
      // would collect the records of both.
      auto& records = t.grants["plugin:" + std::string(g.service) + "|" + std::string(command)];
      for (const auto& scope : g.records) {
        shell::GrantRecord r;
        r.windows = {std::string(kWindowPattern)};
        r.local_origin = true;
        r.scope = scope;
        records.push_back(std::move(r));
      }
    }
  }
  return t;
}

}  // namespace brevalon::manifest
