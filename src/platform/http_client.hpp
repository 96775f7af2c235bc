// Outbound HTTP(S) on libcurl: one engine thread drives every transfer through
// a curl multi handle, so no task blocks a thread while it waits on the
// network. Transfers stream: the response head, then body chunks, then the
// end; a consumer that cannot keep up pauses the transfer and resumes it later.
#pragma once

#include "platform/result.hpp"
#include "platform/runtime.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevalon::http {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  // The request body, sent as it is; empty and no reader = no body.
  std::string body;
  // Streaming body instead of `body`: fills buf, returns the bytes written,
  // 0 at the end, or kReadPause when nothing is there yet (resume() goes on).
  // Runs on the engine thread.
  std::function<std::size_t(char* buf, std::size_t len)> body_reader;
  std::optional<std::uint64_t> body_size;        // for body_reader; unknown → chunked
  std::chrono::milliseconds timeout{0};          // whole transfer; 0 = none
  std::chrono::milliseconds connect_timeout{0};  // 0 = curl's default
  // Abort when slower than low_speed_bytes per second for low_speed_time.
  long low_speed_bytes = 0;
  std::chrono::seconds low_speed_time{0};
  bool follow_redirects = false;
};

struct ResponseHead {
  long status = 0;
  std::string reason;  // as the server sent it (empty for HTTP/2)
  std::vector<Header> headers;
  std::string effective_url;
};

struct Response {
  ResponseHead head;
  std::string body;
};

using TransferId = std::uint64_t;

// Special answers of a body_reader (libcurl's values).
inline constexpr std::size_t kReadPause = 0x10000001;
inline constexpr std::size_t kReadAbort = 0x10000000;

struct Callbacks {
  // The final response head (after any followed redirects).
  std::function<void(const ResponseHead&)> on_head;
  // A piece of the body. Return false to pause the transfer; resume() goes on.
  std::function<bool(std::string_view chunk)> on_data;
  // The end: success, or the transfer's error text. Always called once.
  std::function<void(const Status&)> on_done;
};

class Client {
 public:
  // The process-wide engine (started on first use, stopped at exit).
  static Client& shared();

  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Starts a transfer. Callbacks run on the engine thread, one at a time.
  TransferId start(Request request, Callbacks callbacks);
  // Ends a transfer early; on_done gets "request cancelled".
  void cancel(TransferId id);
  void resume(TransferId id);

  // Waits for the response head only; the body is never read.
  rt::Task<Result<ResponseHead>> head(Request request);
  // Waits for the whole response.
  rt::Task<Result<Response>> fetch(Request request);

  // Trusted in addition to the system store (development builds).
  void set_extra_ca_file(std::string path);

 private:
  void start_with_id(TransferId id, Request request, Callbacks callbacks);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The standard reason phrase of a status code, or empty when it has none.
std::string_view canonical_reason(int status);

}  // namespace brevalon::http
