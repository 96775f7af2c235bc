/*
 * Puts each download started in a web context into the user's download folder under a free name,
 * and tells the page how it ended. A start handler connects three more to the download: one picks
 * the destination, one reports failure, and one releases the path and reports success. They share
 * state through data attached to the download object and through a process-wide set of reserved
 * paths.
 */
#include "shell/gtk/gtk_downloads.hpp"

#include "platform/glib_ptr.hpp"
#include "shell/downloads.hpp"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace brevalon::shell {
namespace {

constexpr const char* kNameKey = "brevalon-download-name";
constexpr const char* kFailedKey = "brevalon-download-failed";
constexpr const char* kPathKey = "brevalon-download-path";

// Destinations of downloads still running: taken, although no file is there yet.
std::set<std::string>& in_flight() {
  static std::set<std::string> paths;
  return paths;
}

// GLib gives null when no download folder is configured; a home of /home/ana then yields
// /home/ana/Downloads.
std::filesystem::path downloads_folder() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir && *dir) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// The page learns the outcome through a DOM event; the texts travel as arguments.
void tell_page(WebKitDownload* download, bool ok, const std::string& error) {
  // Without a view there is no page to notify, so the outcome is dropped.
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return;
  const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kNameKey));
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  // Arguments may be texts and numbers only.
  g_variant_dict_insert(&args, "ok", "i", ok ? 1 : 0);
  g_variant_dict_insert(&args, "name", "s", name ? name : "");
  g_variant_dict_insert(&args, "error", "s", error.c_str());
  static constexpr const char* kBody =
      "window.dispatchEvent(new CustomEvent('brevalon:download', {detail: {ok: ok === 1, name, error}}));";
  // The arguments become variables of the script body, so quotes in a file name cannot alter the
  // script.
  webkit_web_view_call_async_javascript_function(view, kBody, -1, g_variant_dict_end(&args), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  const std::filesystem::path folder = downloads_folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string name = safe_download_name(suggested ? suggested : "");
  // Set before the search for a path, so that a failure there can still be reported with a name.
  g_object_set_data_full(G_OBJECT(download), kNameKey, g_strdup(name.c_str()), g_free);
  auto path = free_download_path(folder, name, [](const std::filesystem::path& p) {
    std::error_code e;
    // symlink_status does not follow links, so a dangling link also counts as taken.
    return in_flight().contains(p.string()) || std::filesystem::exists(std::filesystem::symlink_status(p, e));
  });
  if (!path) {
    // Marked before cancelling, so that on_failed and on_finished stay silent and the page gets a
    // single event.
    g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
    tell_page(download, false, path.error());
    webkit_download_cancel(download);
    return TRUE;
  }
  // Replaces the earlier name, so the page hears the one actually used on disk.
  g_object_set_data_full(G_OBJECT(download), kNameKey, g_strdup(path->filename().c_str()), g_free);
  g_object_set_data_full(G_OBJECT(download), kPathKey, g_strdup(path->c_str()), g_free);
  in_flight().insert(path->string());
  // A file that appears there meanwhile fails the download rather than being replaced.
  webkit_download_set_allow_overwrite(download, FALSE);
  const glib::Text uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  if (g_object_get_data(G_OBJECT(download), kFailedKey)) return;
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
  tell_page(download, false, error && error->message ? error->message : "download failed");
}

void on_finished(WebKitDownload* download, gpointer) {
  // WebKit emits "finished" after "failed" too, so the reservation is released either way; the
  // failed mark keeps success from being reported. No path is stored if none was chosen.
  if (const char* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kPathKey)))
    in_flight().erase(path);
  if (!g_object_get_data(G_OBJECT(download), kFailedKey)) tell_page(download, true, "");
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

// Call once per context: a second connection would double the handlers and the success events.
void handle_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace brevalon::shell
