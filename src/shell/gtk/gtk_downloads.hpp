// Downloads started by a page of the web context.
#pragma once

#include <webkit2/webkit2.h>

namespace brevalon::shell {

// Saves every download in the user's Downloads folder under a safe name that no
// file has yet, and tells the page how it ended with a "brevalon:download"
// DOM event: detail {ok, name} on success, {ok: false, name, error} on failure.
void handle_downloads(WebKitWebContext* context);

}  // namespace brevalon::shell
