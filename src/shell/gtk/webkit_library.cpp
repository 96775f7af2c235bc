#include "shell/gtk/webkit_library.hpp"

#include "platform/library_table.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <span>

// Defined by the generated stubs (cmake/WebKitStubs.cmake).
extern "C" {
extern void* brevalon_webkit_slots[];
extern const char* const brevalon_webkit_names[];
extern const unsigned int brevalon_webkit_count;

// Where a stub leads before WebKit is open: a fault of the program's start-up
// order, not of the machine.
[[noreturn]] void brevalon_webkit_unloaded(unsigned int index) {
  std::fprintf(stderr, "internal error: %s was called before %s was loaded\n", brevalon_webkit_names[index],
               brevalon::shell::kWebKitLibrary);
  std::fflush(stderr);
  std::abort();
}
}

namespace brevalon::shell {

Status load_webkit() {
  static std::once_flag once;
  static Status outcome;
  std::call_once(once, [] {
    outcome = process::open_library_table(kWebKitLibrary, std::span(brevalon_webkit_names, brevalon_webkit_count),
                                          std::span(brevalon_webkit_slots, brevalon_webkit_count));
  });
  return outcome;
}

}  // namespace brevalon::shell
