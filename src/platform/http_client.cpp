/*
 * Runs HTTP transfers on one engine thread around a curl multi handle. Starting, cancelling and
 * resuming only queue a closure, which the engine loop runs between rounds of curl work, so the
 * transfer map and the easy handles need no lock. Curl calls back into Transfer, which assembles
 * the response head, passes body chunks on and supplies the request body. When a transfer ends,
 * for whatever reason, finish takes it out of the engine and reports the outcome; head and fetch
 * wrap this callback flow in awaitable tasks.
 */
#include "platform/http_client.hpp"

#include "build_config.hpp"
#include "platform/curl_handles.hpp"

#include <curl/curl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <climits>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace brevalon::http {
namespace {

// The public header repeats these two libcurl values without including curl; a mismatch stops the
// build here. It matters because on_read hands a reader's answer to curl unchanged.
static_assert(kReadPause == CURL_READFUNC_PAUSE && kReadAbort == CURL_READFUNC_ABORT);

// Made as a function-local static in the Client constructor, so it runs once, before the first
// curl handle exists.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Header lines arrive from curl with their line ending, hence CR and LF at this end only.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// One request in flight. Curl holds its raw address as callback data and as the handle's private
// pointer, so the object must neither move nor go away while its easy handle is in use; the entry
// in Impl::transfers keeps it alive.
struct Transfer {
  TransferId id = 0;
  HeaderList header_list;  // declared before the easy handle, which uses it, so it goes after it
  EasyHandle easy;
  Request req;
  Callbacks cb;
  ResponseHead head;
  bool in_headers = false;
  bool head_sent = false;
  // Shared by both directions: on_write and on_read set it, Client::resume clears it.
  bool paused = false;
  bool finished = false;
  std::size_t body_pos = 0;
  // Curl writes its detailed failure text here. While it is empty, run falls back to the general
  // text of the result code.
  char error[CURL_ERROR_SIZE] = {0};

  // Reached at the end of the headers, at the first body bytes and on a successful finish.
  // Whichever comes first delivers the head; the others find head_sent set, so on_head runs at
  // most once.
  void send_head() {
    if (head_sent) return;
    head_sent = true;
    char* url = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) head.effective_url = url;
    if (cb.on_head) cb.on_head(head);
  }

  static size_t on_header(char* data, size_t size, size_t n, void* self_ptr) {
    auto* t = static_cast<Transfer*>(self_ptr);
    const std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
      // A new response block (after 1xx or a followed redirect).
      t->head = ResponseHead{};
      t->in_headers = true;
      const auto sp1 = line.find(' ');
      if (sp1 != std::string_view::npos) {
        // For "HTTP/1.1 404 Not Found" rest is "404 Not Found" plus the line ending: the first
        // three characters give the status, the text from offset 4 the reason. HTTP/2 sends no
        // reason, and what remains trims to nothing.
        const auto rest = line.substr(sp1 + 1);
        t->head.status = std::strtol(std::string(rest.substr(0, 3)).c_str(), nullptr, 10);
        if (rest.size() > 4) t->head.reason = trim(rest.substr(4));
      }
      return line.size();
    }
    if (line == "\r\n" || line == "\n") {
      t->in_headers = false;
      const long s = t->head.status;
      // An interim 1xx block or a redirect about to be followed is not the final head, and
      // delivering it would use up the single on_head call. With follow_redirects set, a 302 with
      // a Location header waits for the next block, while a 302 without one is delivered.
      const bool more_follows = s < 200 || (t->req.follow_redirects && is_redirect(s) && [&] {
                                  for (const auto& h : t->head.headers)
                                    if (strcasecmp(h.name.c_str(), "location") == 0) return true;
                                  return false;
                                }());
      if (!more_follows) t->send_head();
      return line.size();
    }
    // A line without a colon is skipped but still counted as consumed, because curl treats any
    // other return value as a failure and ends the transfer.
    if (auto colon = line.find(':'); colon != std::string_view::npos)
      t->head.headers.push_back({trim(line.substr(0, colon)), trim(line.substr(colon + 1))});
    return line.size();
  }

  static size_t on_write(char* data, size_t size, size_t n, void* self_ptr) {
    auto* t = static_cast<Transfer*>(self_ptr);
    // Makes sure the consumer has the head before any body byte, also when on_header expected
    // another block.
    t->send_head();
    if (t->cb.on_data && !t->cb.on_data(std::string_view(data, size * n))) {
      // Client::resume ignores a transfer without this flag. A resume called from another thread
      // while on_data is still running is not lost: it is queued, and runs on this thread only
      // after the flag is set.
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;  // the same data is offered again on resume
    }
    return size * n;
  }

  static size_t on_read(char* buf, size_t size, size_t n, void* self_ptr) {
    auto* t = static_cast<Transfer*>(self_ptr);
    const size_t cap = size * n;
    if (t->req.body_reader) {
      const size_t n = t->req.body_reader(buf, cap);
      // Noted so that a later resume acts on this transfer; the answer itself, pause and abort
      // included, goes to curl as it is.
      if (n == CURL_READFUNC_PAUSE) t->paused = true;
      return n;
    }
    const size_t left = t->req.body.size() - t->body_pos;
    // With a 100000-byte body and room for 65536, the first call copies 65536 bytes and the second
    // the other 34464. With nothing left k is 0, which tells curl the body has ended.
    const size_t k = std::min(cap, left);
    std::memcpy(buf, t->req.body.data() + t->body_pos, k);
    t->body_pos += k;
    return k;
  }
};

// What callers and the engine share. The mutex m guards ops and stopping, next_id is atomic, and
// curl_multi_wakeup may be called from other threads; the running transfers and their handles
// belong to the engine thread.
struct Client::Impl {
  CURLM* multi = nullptr;
  // TLS sessions of earlier connections, offered again on new ones: a server that
  // closed an idle connection (the backend does after a few seconds, so every
  // health check connects anew) resumes the session instead of sending and having
  // its certificate chain verified again. Used on the engine thread only.
  CURLSH* share = nullptr;
  std::thread thread;
  std::mutex m;
  std::deque<std::function<void()>> ops;
  bool stopping = false;
  std::atomic<TransferId> next_id{1};
  std::map<TransferId, std::shared_ptr<Transfer>> transfers;  // engine thread only
  // The certificate bundle as a file name, so that curl parses it once and keeps the
  // parsed store in the multi handle (it keeps none for a bundle handed over in memory,
  // nor while a certificate directory is set): about 40 ms of CPU on every new TLS
  // connection otherwise, for the health check every 10 s once the server has closed
  // the idle connection.
  std::string ca_file;  // engine thread only
  int ca_fd = -1;       // holds the combined bundle when an extra certificate is trusted
  // The system's bundle file, when its trust comes as one: curl's default certificate
  // directory (the same certificates, one per file) is then left out. Without a bundle
  // it stays.
  std::string system_bundle;

  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(m);
      ops.push_back(std::move(fn));
    }
    // Comes after the push, so the engine finds the operation once awake. A wakeup sent while
    // nobody is polling stays pending and ends the next curl_multi_poll at once, which covers work
    // queued between the engine's swap and its sleep.
    curl_multi_wakeup(multi);
  }

  // The one way out for a transfer, whether it completed, failed, was cancelled or never got
  // started. Must run on the engine thread and outside curl's callbacks, since it removes the easy
  // handle.
  void finish(Transfer* t, const Status& status) {
    if (t->finished) return;
    t->finished = true;
    const TransferId id = t->id;
    if (status) t->send_head();
    // The handle has to leave the multi handle before erase can free it, and on_done has to be
    // moved out before the Transfer holding it is destroyed.
    curl_multi_remove_handle(multi, t->easy.get());
    auto cb = std::move(t->cb.on_done);
    transfers.erase(id);  // t is gone from here on, with its handle and header list
    if (cb) cb(status);
  }

  // Configures the easy handle and hands it to curl, on the engine thread. Failures on the way are
  // not handled one by one: a null handle or an incomplete header list is caught in the final
  // check, so on_done still gets its call.
  void add(std::shared_ptr<Transfer> t) {
    t->easy.reset(curl_easy_init());
    CURL* e = t->easy.get();
    const Request& r = t->req;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    // Keeps curl from using signals for its timeouts, which would not suit a process with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // The first URL may be plain http, but a redirect target may not: following one to http fails
    // the transfer.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.follow_redirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    // Lets run get from a finished easy handle back to its Transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    if (share) curl_easy_setopt(e, CURLOPT_SHARE, share);
    if (r.timeout.count() > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout.count()));
    if (r.connect_timeout.count() > 0)
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connect_timeout.count()));
    if (r.low_speed_bytes > 0) {
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, r.low_speed_bytes);
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(r.low_speed_time.count()));
    }
    if (!ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
    if (!system_bundle.empty()) curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    const bool has_body = !r.body.empty() || static_cast<bool>(r.body_reader);
    if (r.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (has_body) {
      // POST mode makes curl fetch the body through on_read. Another method, such as PUT, keeps
      // this mode and only has its verb replaced below.
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::on_read);
      curl_easy_setopt(e, CURLOPT_READDATA, t.get());
      // A reader without body_size leaves the length unset, so curl cannot announce one in
      // advance.
      if (!r.body_reader)
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      else if (r.body_size)
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(*r.body_size));
      if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    } else if (r.method != "GET") {
      // A DELETE without a body, for example, runs as curl's default GET with the verb exchanged.
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    bool has_expect = false;
    bool headers_set = true;
    for (const auto& h : r.headers) {
      if (strcasecmp(h.name.c_str(), "expect") == 0) has_expect = true;
      // Curl takes "Name:" with nothing behind it as an order to leave that header out; "Name;" is
      // its form for sending the header with an empty value.
      const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
      headers_set = headers_set && append(t->header_list, line.c_str());
    }
    // No "Expect: 100-continue" round trip before large bodies.
    if (!has_expect) headers_set = headers_set && append(t->header_list, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list.get());

    // Fetched before the move below empties t.
    Transfer* raw = t.get();
    // Entered in the map before curl sees the handle, so that finish finds the entry and can erase
    // it when the start fails.
    transfers.emplace(t->id, std::move(t));
    if (!e || !headers_set || curl_multi_add_handle(multi, e) != CURLM_OK)
      finish(raw, make_error("could not start the request"));
  }

  // The engine loop: take over the queued operations, run them, let curl work, report what has
  // finished, then sleep. Everything that touches a running transfer happens in here.
  void run() {
    for (;;) {
      std::deque<std::function<void()>> pending;
      bool stop = false;
      {
        std::lock_guard lock(m);
        // The operations run after the lock is released. Callbacks they trigger may therefore call
        // post again without deadlock; what they add waits for the next round.
        pending.swap(ops);
        stop = stopping;
        // A stop takes effect only with an empty queue, so operations queued before it still run;
        // a start among them gets its on_done when the remaining transfers are cancelled.
        if (stop && pending.empty()) break;
      }
      for (auto& op : pending) op();
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        if (!t) continue;
        // Copied out because msg is no longer valid once finish has removed its easy handle.
        const CURLcode rc = msg->data.result;
        if (rc == CURLE_OK) {
          finish(t, {});
        } else {
          std::string text = t->error[0] ? t->error : curl_easy_strerror(rc);
          finish(t, make_error(text));
        }
      }
      // Sleeps until a socket, curl's own next timeout or a posted operation
      // (curl_multi_wakeup) needs the engine: no periodic tick while idle. Not
      // once the end was seen with operations beside it: its wakeup may have
      // been used up by theirs.
      if (!stop) curl_multi_poll(multi, nullptr, 0, INT_MAX, nullptr);
    }
    // Whatever is still running ends with the engine.
    while (!transfers.empty()) finish(transfers.begin()->second.get(), make_error("request cancelled"));
  }
};

Client& Client::shared() {
  static Client client;
  return client;
}

Client::Client() : impl_(std::make_unique<Impl>()) {
  static CurlGlobal global;
  impl_->multi = curl_multi_init();
  impl_->share = curl_share_init();
  // A share that cannot hold TLS sessions is dropped, and add then simply leaves it out. No lock
  // functions are installed, which is right only as long as a single thread uses the share.
  if (impl_->share && curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
    curl_share_cleanup(impl_->share);
    impl_->share = nullptr;
  }
  // A short-lived handle, made only to ask curl for its default bundle path. If curl names none,
  // system_bundle stays empty.
  if (const EasyHandle probe{curl_easy_init()}) {
    char* path = nullptr;
    if (curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &path) == CURLE_OK && path) impl_->system_bundle = path;
  }
  // This only queues the work. As the queue keeps its order and nobody can start a transfer before
  // the constructor returns, the bundle is dealt with before the first transfer.
  if (*build::kExtraCaFile) set_extra_ca_file(build::kExtraCaFile);
  // Last, because the engine reads the handles and system_bundle set up above.
  impl_->thread = std::thread([this] { impl_->run(); });
}

Client::~Client() {
  {
    std::lock_guard lock(impl_->m);
    impl_->stopping = true;
  }
  curl_multi_wakeup(impl_->multi);
  // Joined before any cleanup: on its way out the engine still removes transfers from the multi
  // handle and calls their on_done.
  if (impl_->thread.joinable()) impl_->thread.join();
  curl_multi_cleanup(impl_->multi);
  if (impl_->share) curl_share_cleanup(impl_->share);  // after every transfer's handle
  if (impl_->ca_fd >= 0) close(impl_->ca_fd);
}

// Counts for transfers started after this call, since add reads ca_file when a transfer begins. A
// further call replaces the earlier extra certificate instead of adding to it.
void Client::set_extra_ca_file(std::string path) {
  impl_->post([impl = impl_.get(), path = std::move(path)] {
    // curl takes one bundle: the system's followed by the extra certificate.
    std::string bundle = impl->system_bundle.empty() ? std::string() : read_file(impl->system_bundle);
    // The newline keeps the certificate's first line from sticking to a system bundle that lacks a
    // final line break.
    bundle += "\n" + read_file(path);
    // An anonymous file in memory, named through /proc.
    const int fd = memfd_create("brevalon-ca-bundle", MFD_CLOEXEC);
    if (fd < 0) return;
    // A write may take fewer bytes than offered, so it is repeated from where it stopped. On
    // failure the function leaves without touching ca_fd and ca_file, and an earlier bundle stays
    // in use.
    for (std::size_t done = 0; done < bundle.size();) {
      const ssize_t n = write(fd, bundle.data() + done, bundle.size() - done);
      if (n <= 0) {
        close(fd);
        return;
      }
      done += static_cast<std::size_t>(n);
    }
    // The former bundle goes only now that the new one is complete.
    if (impl->ca_fd >= 0) close(impl->ca_fd);
    impl->ca_fd = fd;
    impl->ca_file = "/proc/self/fd/" + std::to_string(fd);
  });
}

// Returns before the engine has set up the transfer. The id can be used at once all the same: a
// later cancel or resume queues up behind the start.
TransferId Client::start(Request request, Callbacks callbacks) {
  const TransferId id = impl_->next_id++;
  start_with_id(id, std::move(request), std::move(callbacks));
  return id;
}

// Takes the id from outside because head needs it inside its callbacks before the transfer is
// started.
void Client::start_with_id(TransferId id, Request request, Callbacks callbacks) {
  auto t = std::make_shared<Transfer>();
  t->id = id;
  t->req = std::move(request);
  t->cb = std::move(callbacks);
  impl_->post([impl = impl_.get(), t]() mutable { impl->add(std::move(t)); });
}

void Client::cancel(TransferId id) {
  // Queued even when called from a callback on the engine thread, since finishing there would
  // destroy the transfer while curl is still working with it. An id that has already ended is not
  // found, and nothing happens.
  impl_->post([impl = impl_.get(), id] {
    auto it = impl->transfers.find(id);
    if (it != impl->transfers.end()) impl->finish(it->second.get(), make_error("request cancelled"));
  });
}

void Client::resume(TransferId id) {
  impl_->post([impl = impl_.get(), id] {
    auto it = impl->transfers.find(id);
    if (it == impl->transfers.end() || !it->second->paused) return;
    // Cleared first: curl_easy_pause may deliver the held data before it returns, and on_write may
    // then pause again. Clearing afterwards would wipe out that new pause, and the next resume
    // would be ignored.
    it->second->paused = false;
    curl_easy_pause(it->second->easy.get(), CURLPAUSE_CONT);
  });
}

rt::Task<Result<ResponseHead>> Client::head(Request request) {
  // Behind a shared pointer so that the starter, a const closure, can still move the request out.
  // The starter is therefore good for one run.
  auto req = std::make_shared<Request>(std::move(request));
  return rt::await_external<Result<ResponseHead>>(
      [this, req](const std::function<void(Result<ResponseHead>)>& resolve) {
        const TransferId id = impl_->next_id++;
        Callbacks cb;
        cb.on_head = [this, resolve, id](const ResponseHead& h) {
          // After the cancel, on_done calls resolve a second time, with an error; this flow relies
          // on the first answer counting.
          resolve(Result<ResponseHead>(h));
          cancel(id);  // the body is not wanted
        };
        // Chunks that arrive before the queued cancel runs are accepted and dropped.
        cb.on_data = [](std::string_view) { return true; };
        cb.on_done = [resolve](const Status& s) {
          resolve(s ? Result<ResponseHead>(make_error("the response ended without a head"))
                    : Result<ResponseHead>(make_error(s.error())));
        };
        start_with_id(id, std::move(*req), std::move(cb));
      });
}

rt::Task<Result<Response>> Client::fetch(Request request) {
  auto req = std::make_shared<Request>(std::move(request));
  return rt::await_external<Result<Response>>([this, req](const std::function<void(Result<Response>)>& resolve) {
    auto resp = std::make_shared<Response>();
    Callbacks cb;
    cb.on_head = [resp](const ResponseHead& h) { resp->head = h; };
    cb.on_data = [resp](std::string_view chunk) {
      resp->body.append(chunk);
      return true;
    };
    // Success means the transfer completed, not that the server agreed: a 404 arrives here as a
    // Response, so callers must look at head.status. The response can be moved out because no
    // callback follows on_done.
    cb.on_done = [resolve, resp](const Status& s) {
      if (s)
        resolve(Result<Response>(std::move(*resp)));
      else
        resolve(Result<Response>(make_error(s.error())));
    };
    start(std::move(*req), std::move(cb));
  });
}

std::string_view canonical_reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // Unlisted codes, such as 299, get an empty view, which callers must be ready for.
    default: return {};
  }
}

}  // namespace brevalon::http
