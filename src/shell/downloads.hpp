// Where a file the page downloads is saved: a safe name in the user's
// Downloads folder, never over an existing file.
#pragma once

#include "platform/result.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace brevalon::shell {

// A file name from the name a page suggests: path separators become "_",
// control and direction-override characters go, ill-formed UTF-8 is replaced,
// leading dots and blanks and trailing dots and blanks are trimmed, and the
// name is cut to 255 bytes keeping its extension. "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// dir/name when that is free, else "stem (1).ext", "stem (2).ext", … — the first
// one `taken` says is free. Fails after 9999 taken names.
Result<std::filesystem::path> free_download_path(const std::filesystem::path& dir, const std::string& name,
                                                 const std::function<bool(const std::filesystem::path&)>& taken);

}  // namespace brevalon::shell
