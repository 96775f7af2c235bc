// The WebKit calls of the backend go through stubs: before WebKit is opened a
// call ends the program naming the function; once it is, the same call reaches
// WebKit's own function.
#include "shell/gtk/webkit_library.hpp"

#include <glib-object.h>
#include <gtest/gtest.h>

#include <string>

extern "C" GType webkit_web_view_get_type();

namespace brevalon::shell {
namespace {

TEST(WebKitStubs, ACallBeforeTheLoadStopsWithTheFunctionsNameAndOneAfterReachesWebKit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(webkit_web_view_get_type(),
               "internal error: webkit_web_view_get_type was called before libwebkit2gtk-4.1.so.0 was loaded");
  const Status loaded = load_webkit();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(std::string(g_type_name(webkit_web_view_get_type())), "WebKitWebView");
}

}  // namespace
}  // namespace brevalon::shell
