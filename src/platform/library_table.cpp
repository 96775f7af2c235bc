/*
 * Loads a shared library and resolves names into a scratch table, copied to the caller's slots
 * only once all are found.
 */
#include "platform/library_table.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brevalon::process {

Status open_library_table(const char* library, std::span<const char* const> names, std::span<void*> slots) {
  if (names.size() != slots.size())
    return make_error("the table of " + std::string(library) + " has no room for its names");
  void* handle = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
  if (!handle) {
    const char* why = dlerror();
    return make_error("cannot load " + std::string(library) + ": " + (why ? why : "unknown error"));
  }
  std::vector<void*> found(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Clears an older error, so the text read below belongs to this lookup.
    dlerror();
    found[i] = dlsym(RTLD_DEFAULT, names[i]);
    if (!found[i]) {
      const char* why = dlerror();
      // Copied before dlclose(), which may overwrite the loader's text.
      std::string error = std::string(library) + " lacks " + names[i] + ": " + (why ? why : "no such function");
      dlclose(handle);
      return make_error(std::move(error));
    }
  }
  // The handle stays open on success, so the addresses remain valid.
  std::copy(found.begin(), found.end(), slots.begin());
  return {};
}

}  // namespace brevalon::process
