// WebKitGTK is opened at run time rather than linked: the program starts and
// shows its first window without loading it (with JavaScriptCore, libsoup,
// GStreamer and the rest it pulls in, several times what GTK needs). Calls of
// the backend reach it through stubs built from webkit_symbols.txt.
#pragma once

#include "platform/result.hpp"

namespace brevalon::shell {

inline constexpr const char* kWebKitLibrary = "libwebkit2gtk-4.1.so.0";

// Opens WebKit once and fills the stubs' table; later calls (from any thread)
// wait for that and give its outcome. Until it has succeeded, a WebKit call
// ends the program with the function's name.
Status load_webkit();

}  // namespace brevalon::shell
