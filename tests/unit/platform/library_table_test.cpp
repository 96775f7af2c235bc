// Opening a library at run time: the table is filled only when the library and
// every function in it are found, and a failure says which one was missing.
#include "platform/library_table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace brevalon::process {
namespace {

TEST(LibraryTable, FillsEverySlotWithTheFunction) {
  const std::array<const char*, 2> names{"cos", "sqrt"};
  std::array<void*, 2> slots{};
  ASSERT_TRUE(open_library_table("libm.so.6", names, slots));
  EXPECT_EQ(reinterpret_cast<double (*)(double)>(slots[0])(0.0), 1.0);
  EXPECT_EQ(reinterpret_cast<double (*)(double)>(slots[1])(16.0), 4.0);
}

TEST(LibraryTable, AFailureNamesWhatIsMissingAndLeavesTheTable) {
  struct Case {
    const char* library;
    std::vector<const char*> names;
    std::string prefix;  // of the error text; the loader's own words follow
  };
  const Case cases[] = {
      {"libbrevalon-missing.so.0", {"cos"}, "cannot load libbrevalon-missing.so.0: "},
      {"libm.so.6", {"cos", "brevalon_no_such_function", "sqrt"}, "libm.so.6 lacks brevalon_no_such_function: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    int marker = 0;
    std::vector<void*> slots(c.names.size(), &marker);
    const Status s = open_library_table(c.library, c.names, slots);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().rfind(c.prefix, 0), 0u) << s.error();
    EXPECT_GT(s.error().size(), c.prefix.size()) << s.error();
    for (void* slot : slots) EXPECT_EQ(slot, &marker);
  }
}

}  // namespace
}  // namespace brevalon::process
