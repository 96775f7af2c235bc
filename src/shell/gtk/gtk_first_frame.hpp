// The native first frame of a window (see FirstFrame): a widget that draws the
// waiting screen with cairo and Pango until the page has painted.
#pragma once

#include "shell/config.hpp"

using GtkWidget = struct _GtkWidget;
using GtkOverlay = struct _GtkOverlay;
using WebKitUserContentManager = struct _WebKitUserContentManager;

namespace brevalon::shell {

GtkWidget* create_first_frame_widget(const FirstFrame& frame);

// The page's spinner, drawn natively above the overlay's content (the web
// view and the first frame) for as long as the overlay lives: its ring turns
// from the window's first frame on, where the first frame puts it until the
// page reports its own spinner's box (follow_page_spinner). False where it
// cannot be drawn (a display other than X11): the page then keeps its own.
bool add_native_spinner(GtkOverlay* overlay, const FirstFrame& frame);

// Has the pages of `ucm` hide their spinner's ring and report its box to the
// spinner of `overlay`, which then draws the ring there.
void follow_page_spinner(WebKitUserContentManager* ucm, GtkOverlay* overlay);

}  // namespace brevalon::shell
