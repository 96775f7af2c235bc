// The native first frame of a window (see FirstFrame): a widget that draws the
// waiting screen with cairo and Pango until the page has painted.
#pragma once

#include "shell/config.hpp"

typedef struct _GtkWidget GtkWidget;

namespace brevalon::shell {

GtkWidget* create_first_frame_widget(const FirstFrame& frame);

}  // namespace brevalon::shell
