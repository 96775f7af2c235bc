/*
 * Answers a page's file chooser with the files last dropped on its view. Each drag's data
 * refreshes the offered list, the drop copies that list and stamps the time, and a delayed script
 * call tells the page. A chooser request then takes the files, if it comes in time. All handlers
 * share one DropState, which the view owns.
 */
#include "shell/gtk/gtk_file_drops.hpp"

#include "platform/glib_ptr.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace brevalon::shell {
namespace {

// How long after a drop the page may still take its files.
constexpr std::chrono::seconds kDropWindow{5};

// The page hears of the drop after its own drop event has run.
constexpr guint kTellPageAfterMs = 150;

struct DropState {
  std::vector<std::string> offered;  // local files of the drag now over the view
  std::vector<std::string> dropped;  // local files of the last drop
  std::chrono::steady_clock::time_point dropped_at;
};

std::vector<std::string> local_files(GtkSelectionData* data) {
  std::vector<std::string> files;
  const glib::Strv uris(data ? gtk_selection_data_get_uris(data) : nullptr);
  // Without data, or with data that holds no URIs, the array is null and the result is empty. A
  // URI that is not a local file gives a null path and is skipped, as are folders.
  for (gchar** u = uris.get(); u && *u; ++u) {
    const glib::Text path(g_filename_from_uri(*u, nullptr, nullptr));
    if (path && g_file_test(path.get(), G_FILE_TEST_IS_REGULAR)) files.emplace_back(path.get());
  }
  return files;
}

void on_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer state) {
  static_cast<DropState*>(state)->offered = local_files(data);
}

// Holds its own reference on the view, which so outlives the delay.
struct DropNotice {
  glib::Object<WebKitWebView> view;
  gint x, y;
  gsize count;
};

gboolean tell_page(gpointer data) {
  const std::unique_ptr<DropNotice> notice(static_cast<DropNotice*>(data));
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  // The dictionary keys become the variables x, y and count that the script body reads.
  g_variant_dict_insert(&args, "x", "i", notice->x);
  g_variant_dict_insert(&args, "y", "i", notice->y);
  g_variant_dict_insert(&args, "count", "i", static_cast<gint>(notice->count));
  static constexpr const char* kBody =
      "window.dispatchEvent(new CustomEvent('brevalon:file-drop', {detail: {x, y, count}}));";
  webkit_web_view_call_async_javascript_function(notice->view.get(), kBody, -1, g_variant_dict_end(&args), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext*, gint x, gint y, guint, gpointer state_ptr) {
  auto* state = static_cast<DropState*>(state_ptr);
  // Copied even when empty, so a drop without files also discards those of an earlier drop.
  state->dropped = state->offered;
  state->dropped_at = std::chrono::steady_clock::now();
  if (!state->dropped.empty()) {
    g_timeout_add(kTellPageAfterMs, tell_page,
                  new DropNotice{glib::ref(WEBKIT_WEB_VIEW(widget)), x, y, state->dropped.size()});
  }
  return FALSE;  // the view handles the drop as usual
}

gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer state_ptr) {
  auto* state = static_cast<DropState*>(state_ptr);
  // A chooser opened 4 seconds after the drop gets the files; after 6 seconds FALSE leaves it to
  // the default dialog.
  if (state->dropped.empty() || std::chrono::steady_clock::now() - state->dropped_at > kDropWindow) return FALSE;
  std::vector<std::string> files = std::move(state->dropped);
  // One drop answers one chooser: the next request finds the list empty.
  state->dropped.clear();
  // Three files dropped for a single-file input leave just the first. The list is not empty here,
  // so this only shrinks it.
  if (!webkit_file_chooser_request_get_select_multiple(request)) files.resize(1);
  std::vector<const gchar*> names;
  names.reserve(files.size() + 1);
  for (const auto& f : files) names.push_back(f.c_str());
  // The array must end in null; its pointers borrow from files.
  names.push_back(nullptr);
  webkit_file_chooser_request_select_files(request, names.data());
  return TRUE;
}

}  // namespace

void handle_file_drops(WebKitWebView* view) {
  auto* state = new DropState();
  // Freed with the view. Call this once per view, since setting the key again deletes the state
  // the connected handlers point to.
  g_object_set_data_full(G_OBJECT(view), "brevalon-file-drops", state,
                         [](gpointer p) { delete static_cast<DropState*>(p); });
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), state);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), state);
}

}  // namespace brevalon::shell
