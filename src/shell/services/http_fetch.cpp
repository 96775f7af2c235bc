/*
 * Carries HTTP requests for a page in steps: create() checks the arguments and scope and returns a
 * handle, send() starts the transfer, push_body() feeds the request body and read_body() takes the
 * response piece by piece. Each request is a resource shared between page calls and engine
 * callbacks, with one mutex over its state. Both directions are buffered with limits: a full
 * upload buffer delays the answer to a push, a full response buffer pauses the engine. Redirects
 * are followed here, one transfer per hop, so that every new address is checked against the scope.
 */
#include "shell/services/http_fetch.hpp"

#include "shell/resources.hpp"
#include "shell/url_scope.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

namespace brevalon::shell {
namespace {

using Responder = std::shared_ptr<InvokeResponder>;

// The unsigned char parameter matters: std::tolower is undefined for the negative values that a
// plain char above 0x7F can have.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    // strchr also finds the terminating zero of its string, so a NUL byte has to be ruled out
    // before the search.
    const bool ok = std::isalnum(c) || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
    if (!ok) return false;
  }
  return true;
}

std::string_view trim_ws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Framing and connection headers are the engine's business; a page value
// there could desynchronise the request.
bool engine_owned_header(const std::string& lower_name) {
  static const char* const kNames[] = {
      "host", "content-length", "transfer-encoding", "connection", "keep-alive", "expect", "te", "trailer", "upgrade"};
  for (const char* n : kNames)
    if (lower_name == n) return true;
  return false;
}

bool body_header(const std::string& lower_name) {
  return lower_name == "content-type" || lower_name == "content-encoding" || lower_name == "content-language" ||
         lower_name == "content-location";
}

void remove_headers(std::vector<http::Header>& headers, bool (*pred)(const std::string&)) {
  headers.erase(
      std::remove_if(headers.begin(), headers.end(), [pred](const http::Header& h) { return pred(lower(h.name)); }),
      headers.end());
}

// Answers collected under a lock and sent after it is released.
struct Outbox {
  // A Responder may call back into the program, so the methods below only queue their answers here
  // while they hold the mutex.
  std::vector<std::pair<Responder, std::string>> ok;
  std::vector<std::pair<Responder, std::string>> err;
  std::vector<std::pair<Responder, std::vector<std::uint8_t>>> bytes;
  std::function<void()> before;  // runs ahead of the answers
  // Sends the answers when the scope ends. Users declare the Outbox before the lock_guard: locals
  // are destroyed in reverse order, so the mutex is already free here. Swapping the two
  // declarations would send answers under the lock.
  ~Outbox() {
    if (before) before();
    for (auto& [r, v] : ok) r->resolve(std::move(v));
    for (auto& [r, v] : err) r->reject(std::move(v));
    for (auto& [r, v] : bytes) r->resolve_bytes(std::move(v));
  }
};

void reject_later(Outbox& out, Responder r, std::string why) { out.err.emplace_back(std::move(r), std::move(why)); }

// One request with its redirects, from creation to the last body byte. Page calls wait as stored
// responders, at most one for send() and one for read() but several for push(); engine callbacks
// take them out again and answer them. The mutex guards both sides, and the callbacks hold only
// weak references, so a running transfer does not keep a released request alive.
class FetchRequest : public Resource, public std::enable_shared_from_this<FetchRequest> {
 public:
  FetchRequest(http::Client& client, const FetchLimits& limits, std::vector<const ScopeEntry*> scopes)
      : client_(client), limits_(limits), scopes_(std::move(scopes)) {}

  // These fields are filled before the request is shared; from then on redirects rewrite them
  // under the mutex.
  std::string method;
  WebUrl url;
  std::vector<http::Header> headers;
  bool has_body = false;
  // Empty when the page gave no length; the engine is then started without a body size.
  std::optional<std::uint64_t> body_length;

  // A separate step because the id exists only once the table has taken the object. The table owns
  // the request, so the request points back weakly; a strong pointer would form a cycle.
  void bind(std::weak_ptr<ResourceTable> table, std::uint64_t owner, ResourceId rid) {
    table_ = std::move(table);
    owner_ = owner;
    rid_ = rid;
  }

  // Starts the transfer, once per request. The answer waits until on_head() has the final response
  // head, or until a failure or close() rejects it.
  void send(Responder r) {
    Outbox out;
    std::lock_guard lock(m_);
    if (closed_) return reject_later(out, std::move(r), "request cancelled");
    if (state_ != State::Created) return reject_later(out, std::move(r), "the request was already sent");
    state_ = State::Sending;
    send_waiter_ = std::move(r);
    // Started with the mutex held: a callback on the engine thread has to wait, and so finds
    // transfer_ already stored.
    start_hop_locked();
  }

  // Queues one piece of the request body. Pieces may come before send(); they wait in upload_
  // until the engine asks. The answer is the page's cue to push more, so holding it back is what
  // limits the memory used.
  void push(std::string_view bytes, bool last, Responder r) {
    Outbox out;
    std::lock_guard lock(m_);
    if (!has_body) return reject_later(out, std::move(r), "the request has no body");
    if (closed_ || upload_closed_) return reject_later(out, std::move(r), "the request body is no longer wanted");
    if (upload_end_) return reject_later(out, std::move(r), "the request body has already ended");
    // An empty piece is not queued: read_upload() would return 0 for it, the same value that ends
    // the body. It can still carry the last flag.
    if (!bytes.empty()) {
      upload_.emplace_back(bytes);
      upload_bytes_ += bytes.size();
      if (replay_ok_) {
        replay_.append(bytes);
        // A body beyond the limit is no longer kept for a second sending. The upload itself goes
        // on; only a redirect that needs the same body again will fail.
        if (replay_.size() > limits_.replay_limit) {
          replay_ok_ = false;
          replay_.clear();
          replay_.shrink_to_fit();
        }
      }
    }
    if (last) upload_end_ = true;
    // The engine paused because it found nothing to send; new data or the end of the body wakes
    // it. Without this the upload would stay paused.
    if (reader_waiting_ && transfer_running_) {
      reader_waiting_ = false;
      client_.resume(transfer_);
    }
    // With an upload_buffer of 100, 60 bytes are answered at once; 50 more make 110, so that
    // answer waits until the engine has taken at least 10.
    if (upload_bytes_ <= limits_.upload_buffer)
      out.ok.emplace_back(r, "null");
    else
      push_waiters_.push_back(std::move(r));
  }

  // Asks for the next part of the response body. The waiter is stored first and then served from
  // the buffer if possible; otherwise on_data() or on_done() serves it later.
  void read(Responder r) {
    Outbox out;
    std::lock_guard lock(m_);
    if (closed_) return reject_later(out, std::move(r), "request cancelled");
    if (state_ == State::Created || state_ == State::Sending)
      return reject_later(out, std::move(r), "the response has not arrived yet");
    if (read_waiter_) return reject_later(out, std::move(r), "a read of this body is already waiting");
    read_waiter_ = std::move(r);
    serve_read_locked(out);
  }

  // Ends the request whatever its state; a second call does nothing. closed_ makes callbacks still
  // under way return without effect, and the waiting page calls are rejected once the lock is
  // released.
  void close() override {
    Outbox out;
    std::lock_guard lock(m_);
    if (closed_) return;
    closed_ = true;
    if (transfer_running_) client_.cancel(transfer_);
    transfer_running_ = false;
    fail_waiters_locked(out, "request cancelled");
    body_.clear();
    upload_.clear();
    replay_.clear();
  }

 private:
  // A followed redirect stays in Sending. A transfer that fails before its head goes from Sending
  // straight to Done, where read() is allowed and reports the error.
  enum class State { Created, Sending, Receiving, Done };

  void start_hop_locked() {
    // Each transfer carries its own number. Callbacks compare it with hop_, so that a late one
    // from a transfer left behind by a redirect cannot touch the state of the new one.
    const int hop = ++hop_;
    std::weak_ptr<FetchRequest> weak = weak_from_this();
    http::Request req;
    req.method = method;
    req.url = url.href;
    req.headers = headers;
    if (has_body) {
      req.body_reader = [weak, hop](char* buf, std::size_t len) -> std::size_t {
        auto self = weak.lock();
        return self ? self->read_upload(hop, buf, len) : http::kReadAbort;
      };
      // A replayed body is complete, so its exact size is known even when the page gave no length.
      req.body_size = replaying_ ? std::optional<std::uint64_t>(replay_.size()) : body_length;
    }
    req.follow_redirects = false;  // each hop is checked against the scope here
    req.connect_timeout = limits_.connect_timeout;
    req.low_speed_bytes = limits_.low_speed_bytes;
    req.low_speed_time = limits_.low_speed_time;
    http::Callbacks cb;
    cb.on_head = [weak, hop](const http::ResponseHead& h) {
      if (auto self = weak.lock()) self->on_head(hop, h);
    };
    cb.on_data = [weak, hop](std::string_view chunk) {
      auto self = weak.lock();
      // True takes the chunk as consumed; false would ask for it again, though nobody is left to
      // resume the transfer.
      return self ? self->on_data(hop, chunk) : true;
    };
    cb.on_done = [weak, hop](const Status& s) {
      if (auto self = weak.lock()) self->on_done(hop, s);
    };
    transfer_running_ = true;
    transfer_ = client_.start(std::move(req), std::move(cb));
  }

  // Engine thread.
  std::size_t read_upload(int hop, char* buf, std::size_t len) {
    Outbox out;
    std::lock_guard lock(m_);
    if (closed_ || hop != hop_) return http::kReadAbort;
    // Once replay_pos_ reaches the end, n is 0, which tells the engine that the body is complete.
    if (replaying_) {
      const std::size_t n = std::min(len, replay_.size() - replay_pos_);
      std::memcpy(buf, replay_.data() + replay_pos_, n);
      replay_pos_ += n;
      return n;
    }
    if (upload_.empty()) {
      if (upload_end_) return 0;
      // Remembered so that the next push() resumes the transfer.
      reader_waiting_ = true;
      return http::kReadPause;
    }
    std::string& front = upload_.front();
    const std::size_t n = std::min(len, front.size() - upload_offset_);
    std::memcpy(buf, front.data() + upload_offset_, n);
    upload_offset_ += n;
    upload_bytes_ -= n;
    // A piece larger than len stays in front with its offset moved on; only a used-up piece is
    // dropped.
    if (upload_offset_ == front.size()) {
      upload_.pop_front();
      upload_offset_ = 0;
    }
    // All held pushes are answered together as soon as the buffer is back within its limit, not
    // one per piece.
    if (upload_bytes_ <= limits_.upload_buffer) {
      for (auto& w : push_waiters_) out.ok.emplace_back(std::move(w), "null");
      push_waiters_.clear();
    }
    return n;
  }

  // Handles the response head of one hop: a redirect is followed without telling the page, any
  // other head answers the waiting send().
  void on_head(int hop, const http::ResponseHead& h) {
    Outbox out;
    std::lock_guard lock(m_);
    if (closed_ || hop != hop_) return;
    const std::string* location = nullptr;
    for (const auto& hd : h.headers)
      if (lower(hd.name) == "location") {
        location = &hd.value;
        break;
      }
    // A redirect status without a Location header cannot be followed and is given to the page as
    // an ordinary response.
    if (is_redirect(h.status) && location) return follow_locked(out, h.status, *location);

    state_ = State::Receiving;
    if (send_waiter_) {
      nlohmann::json head_headers = nlohmann::json::array();
      for (const auto& hd : h.headers) head_headers.push_back(nlohmann::json::array({hd.name, hd.value}));
      // The url is that of the last hop, not the one first asked for; rid is the handle under
      // which the body is read.
      nlohmann::json reply = {{"status", h.status},
                              {"statusText", h.reason},
                              {"url", url.href},
                              {"redirected", redirected_},
                              {"headers", std::move(head_headers)},
                              {"rid", rid_}};
      // Header bytes may not be UTF-8, on which dump() would throw by default; the replace handler
      // puts a substitute character instead.
      out.ok.emplace_back(std::move(send_waiter_),
                          reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
  }

  // Checks the target of a redirect, adapts method, body and headers, and starts the next hop. The
  // checks come before the new transfer starts, so nothing is sent to an address outside the
  // scope.
  void follow_locked(Outbox& out, long status, const std::string& location) {
    // Stops the transfer and rejects whoever waits. The reason is also kept in error_, so a later
    // read() gets it too.
    auto fail = [&](const std::string& why) {
      client_.cancel(transfer_);
      transfer_running_ = false;
      state_ = State::Done;
      fail_waiters_locked(out, why);
    };
    // With max_redirects at 5, the fifth redirect is followed and the sixth fails.
    if (++redirects_ > limits_.max_redirects) return fail("too many redirects");
    // Location may be relative, so it is resolved against the URL of the current hop before the
    // scope sees it.
    auto next = resolve_web_url(url, location);
    if (!next) return fail(next.error());
    if (!scopes_allow(scopes_, *next)) return fail(scope_refusal(next->href));

    // The web's rules: 303 turns anything but HEAD into GET; 301 and 302 turn POST into GET.
    const bool to_get = (status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST");
    // A POST answered with 302 goes on as GET without a body; a PUT answered with 302 stays a PUT
    // and needs its body again, while 303 turns it into GET.
    if (to_get) {
      method = "GET";
      if (has_body) {
        has_body = false;
        // Without has_body the next hop gets no body reader, so pieces still held would never be
        // taken: their pushes are rejected here, and later ones by push().
        upload_closed_ = true;
        for (auto& w : push_waiters_) out.err.emplace_back(std::move(w), "the request body is no longer wanted");
        push_waiters_.clear();
        upload_.clear();
      }
      remove_headers(headers, &body_header);
    } else if (has_body) {
      // 307 and 308 send the same body again: only one kept whole can be.
      if (!upload_end_ || !replay_ok_) return fail("the request body cannot be sent again to follow a redirect");
      // From now on read_upload() serves replay_, from its start on each further hop. It holds all
      // that was pushed, so the pieces left in upload_ are not needed.
      replaying_ = true;
      replay_pos_ = 0;
      upload_.clear();
    }
    // Credentials meant for one origin must not reach another. The comparison needs the old url,
    // so it comes before url is replaced; once removed, the header stays away even if a later hop
    // returns to the first origin.
    if (!same_origin(url, *next)) remove_headers(headers, [](const std::string& n) { return n == "authorization"; });

    // Cancelled before start_hop_locked() overwrites transfer_, the only record of the old
    // transfer. The new hop number shuts out its late callbacks.
    client_.cancel(transfer_);
    url = std::move(*next);
    redirected_ = true;
    start_hop_locked();
  }

  // Buffers a chunk of the response body. False leaves the chunk with the engine, which pauses
  // until serve_read_locked() resumes it.
  bool on_data(int hop, std::string_view chunk) {
    Outbox out;
    std::lock_guard lock(m_);
    if (closed_ || hop != hop_) return true;  // an abandoned hop: discard
    // Tested before the chunk is added, so the buffer may pass its limit by one chunk: with a
    // limit of 100 and 90 held, a chunk of 30 is taken and the next one refused.
    if (body_bytes_ >= limits_.body_buffer) {
      paused_ = true;  // the page has not read yet; the engine offers this chunk again on resume
      return false;
    }
    body_.emplace_back(chunk);
    body_bytes_ += chunk.size();
    if (read_waiter_) serve_read_locked(out);
    return true;
  }

  // Ends the current hop, well or badly. Body data already buffered remains readable; an error is
  // reported to read() only after that data is used up.
  void on_done(int hop, const Status& s) {
    Outbox out;
    std::lock_guard lock(m_);
    if (closed_ || hop != hop_) return;
    transfer_running_ = false;
    state_ = State::Done;
    if (!s) {
      if (send_waiter_) out.err.emplace_back(std::move(send_waiter_), s.error());
      error_ = s.error();
    }
    body_end_ = true;
    upload_closed_ = true;
    for (auto& w : push_waiters_) out.err.emplace_back(std::move(w), "the request has ended");
    push_waiters_.clear();
    if (read_waiter_) serve_read_locked(out);
  }

  // Answers the waiting read with data, with the end or with the error, in that order of
  // preference; with none of these the waiter stays. Callers make sure that read_waiter_ is set.
  void serve_read_locked(Outbox& out) {
    if (!body_.empty()) {
      std::vector<std::uint8_t> data;
      data.reserve(std::min(body_bytes_, limits_.read_chunk));
      // With a read_chunk of 10 and chunks of 6 and 8 bytes, the answer takes 6 and 4;
      // body_offset_ is then 4, and the next read starts with the remaining 4 bytes.
      while (!body_.empty() && data.size() < limits_.read_chunk) {
        std::string& front = body_.front();
        const std::size_t n = std::min(limits_.read_chunk - data.size(), front.size() - body_offset_);
        data.insert(data.end(), front.begin() + static_cast<std::ptrdiff_t>(body_offset_),
                    front.begin() + static_cast<std::ptrdiff_t>(body_offset_ + n));
        body_offset_ += n;
        if (body_offset_ == front.size()) {
          body_.pop_front();
          body_offset_ = 0;
        }
      }
      body_bytes_ -= data.size();
      // Room again: the engine may offer the refused chunk once more. Without the resume the body
      // would stop here for good.
      if (paused_ && body_bytes_ < limits_.body_buffer && transfer_running_) {
        paused_ = false;
        client_.resume(transfer_);
      }
      out.bytes.emplace_back(std::move(read_waiter_), std::move(data));
      return;
    }
    if (!body_end_) return;  // the waiter stays until data or the end arrives
    // A body that ended well is marked by an empty byte answer, a failed one by the stored error
    // text.
    if (error_)
      out.err.emplace_back(std::move(read_waiter_), *error_);
    else
      out.bytes.emplace_back(std::move(read_waiter_), std::vector<std::uint8_t>{});
    // Everything is delivered: the handle has nothing left to hold.
    out.before = [table = table_, owner = owner_, rid = rid_] {
      // Runs from the Outbox, without this request's mutex and ahead of the answer, so the handle
      // is gone before the page hears of the end. The caller's own reference keeps this object
      // alive until then.
      if (auto t = table.lock()) t->forget(owner, rid);
    };
  }

  // Rejects every waiting page call. Moving a responder out leaves its member null, so none is
  // answered twice.
  void fail_waiters_locked(Outbox& out, const std::string& why) {
    if (send_waiter_) out.err.emplace_back(std::move(send_waiter_), why);
    if (read_waiter_) out.err.emplace_back(std::move(read_waiter_), why);
    for (auto& w : push_waiters_) out.err.emplace_back(std::move(w), why);
    push_waiters_.clear();
    upload_closed_ = true;
    body_end_ = true;
    // The first reason is kept; a later close() does not replace the error that really ended the
    // request.
    if (!error_) error_ = why;
  }

  // Held by reference, so the client has to outlive each request made with it.
  http::Client& client_;
  const FetchLimits limits_;
  // Plain pointers without ownership: the scope entries must stay in place as long as the request
  // may follow redirects.
  const std::vector<const ScopeEntry*> scopes_;
  std::weak_ptr<ResourceTable> table_;
  std::uint64_t owner_ = 0;
  ResourceId rid_ = 0;

  std::mutex m_;
  State state_ = State::Created;
  bool closed_ = false;
  int hop_ = 0;
  int redirects_ = 0;
  bool redirected_ = false;
  http::TransferId transfer_ = 0;
  bool transfer_running_ = false;
  Responder send_waiter_;

  // Request body: pieces from the page, taken by the engine.
  std::deque<std::string> upload_;
  // Bytes of upload_.front() that the engine has already taken.
  std::size_t upload_offset_ = 0;
  // Bytes still to be taken over all pieces; compared with upload_buffer to hold or release
  // pushes.
  std::size_t upload_bytes_ = 0;
  // The page has sent its last piece, whereas upload_closed_ means that no further piece is
  // wanted.
  bool upload_end_ = false;
  bool upload_closed_ = false;
  bool reader_waiting_ = false;
  std::vector<Responder> push_waiters_;
  // Copy of everything pushed so far, complete only while replay_ok_ is true.
  std::string replay_;
  bool replay_ok_ = true;
  bool replaying_ = false;
  std::size_t replay_pos_ = 0;

  // Response body: chunks from the engine, taken by the page.
  std::deque<std::string> body_;
  std::size_t body_offset_ = 0;
  std::size_t body_bytes_ = 0;
  bool body_end_ = false;
  // Set when on_data() refused a chunk; only then does a read have to resume the transfer.
  bool paused_ = false;
  std::optional<std::string> error_;
  Responder read_waiter_;
};

// Turns the page's [name, value] pairs into headers, in their order and with repeated names kept.
// Null gives an empty list; one malformed pair rejects the whole list.
Result<std::vector<http::Header>> read_headers(const nlohmann::json& list) {
  std::vector<http::Header> out;
  if (list.is_null()) return out;
  if (!list.is_array()) return make_error("invalid headers");
  for (const auto& pair : list) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return make_error("invalid headers");
    const std::string name = pair[0].get<std::string>();
    const std::string value = pair[1].get<std::string>();
    if (!is_token(name))
      return make_error("invalid header name: " +
                        nlohmann::json(name).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
    // Never echo the value: it may be a credential.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return make_error("invalid header value for " + name);
    // Dropped without an error, so a page that sets such a header still gets its request through.
    if (engine_owned_header(lower(name))) continue;
    out.push_back({name, std::string(trim_ws(value))});
  }
  return out;
}

}  // namespace

// A null client is allowed here; initialize() then puts the shared one in its place.
HttpFetchBridge::HttpFetchBridge(http::Client* client, FetchLimits limits) : client_(client), limits_(limits) {}

Status HttpFetchBridge::initialize(const AppHandle& app, const nlohmann::json&) {
  resources_ = app.service<ResourceTable>();
  // Without the table no handle could be given out, so start-up fails here instead of at the first
  // fetch.
  if (!resources_) return make_error("the resource table is missing");
  if (!client_) client_ = &http::Client::shared();
  return {};
}

void HttpFetchBridge::handle(PluginCall& call) {
  auto& inv = call.invocation;
  // The same command has two forms: a raw body is a piece of the request body, a JSON body starts
  // the transfer. The raw form has to be picked out first, since the next check refuses raw
  // bodies.
  if (call.command == "fetch_send" && inv.body.is_raw()) return push_body(call);
  if (inv.body.is_raw() || !inv.body.json().is_object())
    return inv.responder->reject("invalid args for command " + call.command);
  if (call.command == "fetch") return create(call);
  if (call.command == "fetch_send") return send(call);
  if (call.command == "fetch_read_body") return read_body(call);
  if (call.command == "fetch_cancel" || call.command == "fetch_cancel_body") return cancel(call);
  Plugin::handle(call);
}

// Checks everything the page asked for and registers the request; nothing goes out until
// fetch_send. The answer is the handle as a JSON number.
void HttpFetchBridge::create(PluginCall& call) {
  auto& inv = call.invocation;
  const auto& args = inv.body.json();
  if (!args.contains("clientConfig") || !args["clientConfig"].is_object())
    return inv.responder->reject("missing required key clientConfig");
  const auto& cfg = args["clientConfig"];

  std::string method = "GET";
  if (cfg.contains("method") && !cfg["method"].is_null()) {
    if (!cfg["method"].is_string() || !is_token(cfg["method"].get<std::string>()))
      return inv.responder->reject("invalid method");
    method = cfg["method"].get<std::string>();
  }
  // Only the six names below are put into upper case: "post" becomes "POST", while "patch" goes
  // out as written. The refused methods are compared in upper case, so "trace" is caught as well.
  const std::string up = upper(method);
  if (up == "CONNECT" || up == "TRACE" || up == "TRACK") return inv.responder->reject("method not allowed: " + method);
  for (const char* m : {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"})
    if (up == m) method = up;

  if (!cfg.contains("url") || !cfg["url"].is_string()) return inv.responder->reject("missing required key url");
  const std::string url_text = cfg["url"].get<std::string>();
  auto url = parse_web_url(url_text);
  // A text that is no URL and a URL outside the scope get the same kind of refusal.
  if (!url || !scopes_allow(call.scopes, *url)) return inv.responder->reject(scope_refusal(url_text));

  auto headers = read_headers(cfg.contains("headers") ? cfg["headers"] : nlohmann::json());
  if (!headers) return inv.responder->reject(headers.error());

  auto req = std::make_shared<FetchRequest>(*client_, limits_, call.scopes);
  if (cfg.contains("body") && !cfg["body"].is_null()) {
    const auto& body = cfg["body"];
    if (!body.is_object()) return inv.responder->reject("invalid body");
    // Works on the adjusted method, so "get" with a body is refused too.
    if (method == "GET" || method == "HEAD") return inv.responder->reject("a GET or HEAD request cannot have a body");
    req->has_body = true;
    if (body.contains("length") && !body["length"].is_null()) {
      // Takes 0 and 5; refuses -1, 5.0 and "5".
      if (!body["length"].is_number_unsigned()) return inv.responder->reject("invalid body length");
      req->body_length = body["length"].get<std::uint64_t>();
    }
  }
  req->method = std::move(method);
  req->url = std::move(*url);
  req->headers = std::move(*headers);
  // The request is complete before it enters the table, where other calls can find it.
  const ResourceId rid = resources_->add(inv.caller.webview_id, req);
  req->bind(resources_, inv.caller.webview_id, rid);
  inv.responder->resolve(std::to_string(rid));
}

void HttpFetchBridge::send(PluginCall& call) {
  auto& inv = call.invocation;
  auto rid = rid_argument(inv.body.json());
  if (!rid) return inv.responder->reject(rid.error());
  auto req = resources_->get_as<FetchRequest>(inv.caller.webview_id, *rid);
  if (!req) return inv.responder->reject(invalid_resource(*rid));
  req->send(inv.responder);
}

// Reads a binary piece: four bytes of handle, lowest byte first, one flag byte whose lowest bit
// marks the last piece, then the data. Bytes 2, 1, 0, 0, 1 mean handle 258 (2 + 256), last piece,
// no data.
void HttpFetchBridge::push_body(PluginCall& call) {
  auto& inv = call.invocation;
  const auto& raw = inv.body.raw();
  // Exactly five bytes are valid: an empty piece, which can end the body.
  if (raw.size() < 5) return inv.responder->reject("invalid request body piece");
  const ResourceId rid = static_cast<ResourceId>(raw[0]) | static_cast<ResourceId>(raw[1]) << 8 |
                         static_cast<ResourceId>(raw[2]) << 16 | static_cast<ResourceId>(raw[3]) << 24;
  const bool last = (raw[4] & 1) != 0;
  auto req = resources_->get_as<FetchRequest>(inv.caller.webview_id, rid);
  if (!req) return inv.responder->reject(invalid_resource(rid));
  req->push(std::string_view(reinterpret_cast<const char*>(raw.data()) + 5, raw.size() - 5), last, inv.responder);
}

void HttpFetchBridge::read_body(PluginCall& call) {
  auto& inv = call.invocation;
  auto rid = rid_argument(inv.body.json());
  if (!rid) return inv.responder->reject(rid.error());
  auto req = resources_->get_as<FetchRequest>(inv.caller.webview_id, *rid);
  if (!req) return inv.responder->reject(invalid_resource(*rid));
  req->read(inv.responder);
}

void HttpFetchBridge::cancel(PluginCall& call) {
  auto& inv = call.invocation;
  auto rid = rid_argument(inv.body.json());
  if (!rid) return inv.responder->reject(rid.error());
  // The lookup by type comes first, so this command cannot close another kind of resource that the
  // page holds.
  if (!resources_->get_as<FetchRequest>(inv.caller.webview_id, *rid))
    return inv.responder->reject(invalid_resource(*rid));
  // The result is not needed: if the handle went away since the lookup, the request is over, which
  // is what was asked for.
  resources_->close(inv.caller.webview_id, *rid);
  inv.responder->resolve("null");
}

}  // namespace brevalon::shell
