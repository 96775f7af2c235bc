// Preloaded (LD_PRELOAD) into a web-view program by the bridge benchmark: stamps
// the time of every reply to a page's script message, and of every arrival,
// into the file named by BENCH_REPLY_CLOCK: two series, each a count and then
// CLOCK_MONOTONIC nanoseconds. With the page calling one message after the
// other, the gap between two replies is one whole round trip, timed to the
// microsecond (the page's own clock only has milliseconds), and arrival to
// reply is the time the native side held the call.
//
// An arrival is the handler's first jsc_value_get_context() on the message,
// which both the program's handler and the bare one call once per message.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

extern "C" {
using WebKitScriptMessageReply = struct _WebKitScriptMessageReply;
using JSCValue = struct _JSCValue;
}

namespace {

constexpr std::size_t kSlots = std::size_t{1} << 20;
enum Series { kReplies = 0, kArrivals = 1 };

std::uint64_t* stamps() {
  static std::uint64_t* const map = []() -> std::uint64_t* {
    const char* path = std::getenv("BENCH_REPLY_CLOCK");
    if (!path) return nullptr;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    const std::size_t bytes = 2 * (kSlots + 1) * sizeof(std::uint64_t);
    void* m = ftruncate(fd, static_cast<off_t>(bytes)) == 0
                  ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
    close(fd);
    return m == MAP_FAILED ? nullptr : static_cast<std::uint64_t*>(m);
  }();
  return map;
}

void stamp(Series series) {
  std::uint64_t* s = stamps();
  if (!s) return;
  s += series * (kSlots + 1);
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  const std::uint64_t n = s[0];  // on the main thread only
  if (n < kSlots) s[1 + n] = static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
  __atomic_store_n(&s[0], n + 1, __ATOMIC_RELEASE);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void webkit_script_message_reply_return_value(
    WebKitScriptMessageReply* reply, JSCValue* value) {
  using Fn = void (*)(WebKitScriptMessageReply*, JSCValue*);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value"));
  stamp(kReplies);
  real(reply, value);
}

extern "C" __attribute__((visibility("default"))) void* jsc_value_get_context(JSCValue* value) {
  using Fn = void* (*)(JSCValue*);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "jsc_value_get_context"));
  stamp(kArrivals);
  return real(value);
}
