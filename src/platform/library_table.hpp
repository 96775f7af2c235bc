// A shared library opened at run time, its functions resolved into a table.
#pragma once

#include "platform/result.hpp"

#include <span>

namespace brevalon::process {

// Opens `library` (its symbols join the process's global scope, as a library
// linked at start would) and resolves each of `names` into the slot of the same
// index, looked up the way the dynamic linker binds a call (a preloaded
// library still comes first). All or nothing: on failure the slots keep what
// they held, the library is closed again and the error names the library or
// the missing function with the loader's own text. `slots` holds as many
// entries as `names`.
Status open_library_table(const char* library, std::span<const char* const> names, std::span<void*> slots);

}  // namespace brevalon::process
