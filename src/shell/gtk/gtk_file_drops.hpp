// Files dropped onto a web view, handed to its page.
#pragma once

#include <webkit2/webkit2.h>

namespace brevalon::shell {

// This WebKitGTK gives a page no files from a drop (dataTransfer.files stays
// empty). The view remembers the local files the user drops onto it and then
// tells the page with a "brevalon:file-drop" DOM event, detail {x, y, count}
// (the drop point in CSS pixels), run as the user's action. When the page opens
// a file chooser within a few seconds after such a drop, the chooser is
// answered with the dropped files instead of a dialog; so a page takes dropped
// files by opening its file input from that event.
void handle_file_drops(WebKitWebView* view);

}  // namespace brevalon::shell
