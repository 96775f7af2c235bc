#include "obs/obs_client.hpp"

#include "obs/obs_errors.hpp"
#include "obs/obs_protocol.hpp"
#include "obs/semver.hpp"
#include "platform/async_mutex.hpp"
#include "platform/url.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace brevalon::obs {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using Strand = asio::strand<asio::any_io_executor>;

namespace {

constexpr std::uint64_t kRpcVersion = 1;
constexpr std::string_view kObsStudioRequirement = ">=30.2";
constexpr std::string_view kObsWebSocketRequirement = "^5.5";

constexpr int kOpHello = 0;
constexpr int kOpIdentify = 1;
constexpr int kOpIdentified = 2;
constexpr int kOpRequest = 6;
constexpr int kOpRequestResponse = 7;

Error fail(std::string_view text) { return make_error(std::string(text)); }

auto with_ec(beast::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// The server address is ws://host:port. It has to parse as a URL naming
// exactly that host and port: a host that brings a path, user info or a
// port of its own, or an IPv6 address without brackets, makes the address
// malformed rather than pointing somewhere else. Gives the parsed host.
std::optional<std::string> address_host(std::string_view host, std::uint16_t port) {
  const auto address = url::parse("ws://" + std::string(host) + ":" + std::to_string(port));
  if (!address || !address->host || address->host->empty()) return std::nullopt;
  if (!address->username.empty() || !address->password.empty() || address->query || address->fragment)
    return std::nullopt;
  if (address->path() != "/" || address->port.value_or(80) != port) return std::nullopt;
  return address->host;
}

// The resolver takes an IPv6 address without its brackets.
std::string resolver_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[') return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

int op_of(const json& message) {
  const auto op = message.find("op");
  if (op == message.end() || !op->is_number_unsigned() || op->get<std::uint64_t>() > 255) return -1;
  return static_cast<int>(op->get<std::uint64_t>());
}

const json* data_of(const json& message) {
  const auto d = message.find("d");
  return d != message.end() && d->is_object() ? &*d : nullptr;
}

std::optional<std::string> string_field(const json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::uint64_t> u32_field(const json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  const auto v = it->get<std::uint64_t>();
  if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return v;
}

// What a RequestResponse's data says: the response data on success, else the
// failure's display text.
Result<json> response_outcome(const json& d) {
  const auto status = d.find("requestStatus");
  if (status == d.end() || !status->is_object()) return fail(errors::kDeserialize);
  const auto result = status->find("result");
  const auto code = status->find("code");
  if (result == status->end() || !result->is_boolean() || code == status->end() || !code->is_number_integer())
    return fail(errors::kDeserialize);
  if (!result->get<bool>()) {
    // A code the protocol does not name cannot be read as a status.
    const auto name = request_status_name(code->get<std::int64_t>());
    if (!name) return fail(errors::kDeserialize);
    return make_error(errors::api(*name));
  }
  const auto data = d.find("responseData");
  return data == d.end() ? json() : *data;
}

// Calls on_expiry on the strand once the time point has passed, unless the
// Deadline was destroyed first. Create and destroy it on that strand.
class Deadline {
 public:
  Deadline(const Strand& strand, Clock::time_point at, std::function<void()> on_expiry)
      : state_(std::make_shared<State>()), timer_(strand, at) {
    state_->on_expiry = std::move(on_expiry);
    timer_.async_wait([s = state_](const beast::error_code& ec) {
      if (ec || s->disarmed) return;
      s->expired = true;
      s->on_expiry();
    });
  }
  // NOLINTNEXTLINE(bugprone-exception-escape): a timer's cancel fails only on a broken reactor; ending there is right
  ~Deadline() {
    state_->disarmed = true;
    state_->on_expiry = nullptr;  // lets go of what it captured at once
    timer_.cancel();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  bool expired() const { return state_->expired; }

 private:
  struct State {
    bool disarmed = false;
    bool expired = false;
    std::function<void()> on_expiry;
  };
  std::shared_ptr<State> state_;
  asio::steady_timer timer_;
};

// co_spawn needs a default-constructible result, which Result<T> is not.
template <class T>
rt::Task<std::optional<T>> as_optional(rt::Task<T> task) {
  co_return co_await std::move(task);
}

template <class T>
rt::Task<T> on_strand(Strand strand, rt::Task<T> task) {
  auto result = co_await asio::co_spawn(strand, as_optional(std::move(task)), asio::use_awaitable);
  co_return std::move(*result);
}

}  // namespace

namespace detail {

// One connection to OBS. Everything in it runs on its strand: the opening,
// the identification, the receive task and the requests.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  explicit Connection(Strand strand)
      : strand_(std::move(strand)), resolver_(strand_), ws_(asio::any_io_executor(strand_)) {}

  const Strand& strand() const { return strand_; }

  rt::Task<Status> establish(ConnectConfig config) {
    reply_limit_ = config.limits.reply;
    if (Status s = co_await open(config); !s) {
      abort();
      co_return s;
    }
    if (Status s = co_await identify(config); !s) {
      abort();
      co_return s;
    }
    asio::co_spawn(strand_, receive(shared_from_this()), asio::detached);
    if (Status s = co_await check_versions(); !s) {
      abort();
      co_return s;
    }
    co_return Status{};
  }

  // Sends one request and waits for its response, for at most the reply
  // limit from now. The result is the response data, or the failure text.
  rt::Task<Result<json>> request(std::string type, json data) {
    const auto deadline_at = Clock::now() + reply_limit_;
    const std::string id = std::to_string(++next_request_id_);
    json d{{"requestType", std::move(type)}, {"requestId", id}};
    if (!data.is_null()) d["requestData"] = std::move(data);
    std::string text;
    try {
      text = json{{"op", kOpRequest}, {"d", std::move(d)}}.dump();
    } catch (const json::exception&) {
      co_return fail(errors::kSerializeMessage);
    }
    if (closed_) co_return fail(errors::kReceiveClosed);

    auto waiter = std::make_shared<Waiter>(strand_);
    pending_.emplace(id, waiter);
    // A write can report failure after its bytes left, when the receive task
    // has just seen the connection end; the request then counts as waiting
    // when the connection ended.
    if (co_await write_text(std::move(text), deadline_at) && !waiter->outcome) {
      pending_.erase(id);
      co_return fail(errors::kSend);
    }
    if (!waiter->outcome) {
      waiter->wake.expires_at(deadline_at);
      beast::error_code ignored;
      co_await waiter->wake.async_wait(with_ec(ignored));
    }
    pending_.erase(id);
    // Nothing came within the limit: the slot for the answer is given up,
    // just as when the connection ends. A late answer is dropped.
    if (!waiter->outcome) co_return fail(errors::kReceiveClosed);
    co_return std::move(*waiter->outcome);
  }

  // Ends the connection without a close frame; the receive task then ends
  // and fails whatever still waits.
  void abort() {
    closed_ = true;
    resolver_.cancel();
    close_transport();
  }

 private:
  struct Waiter {
    explicit Waiter(const Strand& s) : wake(s, Clock::time_point::max()) {}
    asio::steady_timer wake;  // cancelled when the outcome is set
    std::optional<Result<json>> outcome;
  };

  rt::Task<Status> open(const ConnectConfig& c) {
    const auto host = address_host(c.host, c.port);
    if (!host) co_return fail(errors::kConnect);
    auto self = shared_from_this();
    Deadline deadline(strand_, Clock::now() + c.limits.connect, [self] {
      self->resolver_.cancel();
      self->close_transport();
    });
    beast::error_code ec;
    const auto endpoints = co_await resolver_.async_resolve(resolver_host(*host), std::to_string(c.port), with_ec(ec));
    if (!ec) co_await beast::get_lowest_layer(ws_).async_connect(endpoints, with_ec(ec));
    if (!ec) co_await ws_.async_handshake(*host + ":" + std::to_string(c.port), "/", with_ec(ec));
    if (deadline.expired()) co_return fail(errors::kConnectTimeout);
    if (ec) co_return fail(errors::kConnect);
    co_return Status{};
  }

  rt::Task<Status> identify(const ConnectConfig& c) {
    const auto hello = co_await read_message(Clock::now() + c.limits.hello);
    const json* hello_data = hello ? data_of(*hello) : nullptr;
    if (!hello || op_of(*hello) != kOpHello || !hello_data) co_return fail(errors::kHandshake);

    json identify{{"rpcVersion", kRpcVersion}, {"eventSubscriptions", c.event_subscriptions}};
    if (const auto auth = hello_data->find("authentication"); auth != hello_data->end()) {
      const auto challenge = string_field(*auth, "challenge");
      const auto salt = string_field(*auth, "salt");
      if (!challenge || !salt) co_return fail(errors::kHandshake);
      identify["authentication"] = authentication_string(c.password, *salt, *challenge);
    }
    std::string text = json{{"op", kOpIdentify}, {"d", std::move(identify)}}.dump();
    if (co_await write_text(std::move(text), Clock::now() + reply_limit_)) co_return fail(errors::kHandshake);

    // A refused authentication shows as OBS closing the connection here.
    const auto identified = co_await read_message(Clock::now() + reply_limit_);
    if (!identified || op_of(*identified) != kOpIdentified) co_return fail(errors::kHandshake);
    co_return Status{};
  }

  rt::Task<Status> check_versions() {
    auto response = co_await request("GetVersion", nullptr);
    if (!response) co_return make_error(response.error());
    const json& data = response.value();
    const auto obs_version = string_field(data, "obsVersion");
    const auto ws_version = string_field(data, "obsWebSocketVersion");
    const auto rpc_version = u32_field(data, "rpcVersion");
    if (!obs_version || !ws_version || !rpc_version) co_return fail(errors::kDeserialize);
    const auto obs = parse_semver(*obs_version);
    const auto ws = parse_semver(*ws_version);
    if (!obs || !ws) co_return fail(errors::kDeserialize);

    if (!satisfies_at_least(*obs, 30, 2))
      co_return make_error(errors::obs_studio_version(*obs_version, kObsStudioRequirement));
    if (!satisfies_caret(*ws, 5, 5))
      co_return make_error(errors::obs_websocket_version(*ws_version, kObsWebSocketRequirement));
    if (*rpc_version != kRpcVersion) co_return make_error(errors::rpc_version(kRpcVersion, *rpc_version));
    co_return Status{};
  }

  // One whole message within the deadline, as a JSON object; none on any
  // failure (the connection is then closed if the deadline passed).
  rt::Task<std::optional<json>> read_message(Clock::time_point deadline_at) {
    auto self = shared_from_this();
    Deadline deadline(strand_, deadline_at, [self] { self->close_transport(); });
    beast::flat_buffer buffer;
    beast::error_code ec;
    co_await ws_.async_read(buffer, with_ec(ec));
    if (ec || deadline.expired() || !ws_.got_text()) co_return std::nullopt;
    json message = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    if (message.is_discarded() || !message.is_object()) co_return std::nullopt;
    co_return message;
  }

  // A stream allows one write at a time; a write that cannot finish by the
  // deadline ends the connection.
  rt::Task<beast::error_code> write_text(std::string text, Clock::time_point deadline_at) {
    co_await write_lock_.async_acquire(asio::use_awaitable);
    struct Release {
      rt::AsyncMutexCore& lock;
      ~Release() { lock.release(); }
    } release{write_lock_};
    auto self = shared_from_this();
    Deadline deadline(strand_, deadline_at, [self] { self->close_transport(); });
    beast::error_code ec;
    ws_.text(true);
    co_await ws_.async_write(asio::buffer(text), with_ec(ec));
    if (!ec && deadline.expired()) ec = asio::error::timed_out;
    co_return ec;
  }

  static rt::Task<void> receive(std::shared_ptr<Connection> self) {
    beast::flat_buffer buffer;
    for (;;) {
      beast::error_code ec;
      co_await self->ws_.async_read(buffer, with_ec(ec));
      if (ec) break;
      if (self->ws_.got_text()) {
        const json message = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
        if (message.is_object()) self->deliver(message);
      }
      buffer.consume(buffer.size());
    }
    self->closed_ = true;
    for (auto& [id, waiter] : self->pending_) {
      waiter->outcome = fail(errors::kReceiveClosed);
      waiter->wake.cancel();
    }
    self->pending_.clear();
  }

  // Hands a response to the request waiting for it. Events (none are
  // subscribed) and answers nobody waits for any more are dropped.
  void deliver(const json& message) {
    if (op_of(message) != kOpRequestResponse) return;
    const json* d = data_of(message);
    if (!d) return;
    const auto id = d->find("requestId");
    if (id == d->end() || !id->is_string()) return;
    const auto it = pending_.find(id->get_ref<const std::string&>());
    if (it == pending_.end()) return;
    it->second->outcome = response_outcome(*d);
    it->second->wake.cancel();
    pending_.erase(it);
  }

  void close_transport() { beast::get_lowest_layer(ws_).close(); }

  Strand strand_;
  tcp::resolver resolver_;
  websocket::stream<beast::tcp_stream> ws_;
  rt::AsyncMutexCore write_lock_;
  std::map<std::string, std::shared_ptr<Waiter>> pending_;
  std::uint64_t next_request_id_ = 0;
  bool closed_ = false;
  std::chrono::milliseconds reply_limit_{};
};

}  // namespace detail

ObsClient::ObsClient(std::shared_ptr<detail::Connection> connection) : connection_(std::move(connection)) {}

// NOLINTNEXTLINE(bugprone-exception-escape): posting throws only when out of memory; ending there is right
ObsClient::~ObsClient() {
  if (!connection_) return;
  auto connection = std::move(connection_);
  const Strand strand = connection->strand();
  asio::post(strand, [connection = std::move(connection)] { connection->abort(); });
}

rt::Task<Result<std::unique_ptr<ObsClient>>> ObsClient::connect(ConnectConfig config) {
  auto connection = std::make_shared<detail::Connection>(asio::make_strand(co_await asio::this_coro::executor));
  Status status = co_await on_strand(connection->strand(), connection->establish(std::move(config)));
  if (!status) co_return make_error(status.error());
  co_return std::unique_ptr<ObsClient>(new ObsClient(std::move(connection)));
}

rt::Task<Result<std::vector<std::string>>> ObsClient::scene_names() {
  auto connection = connection_;
  auto response = co_await on_strand(connection->strand(), connection->request("GetSceneList", nullptr));
  if (!response) co_return make_error(response.error());
  const json& data = response.value();
  const auto scenes = data.is_object() ? data.find("scenes") : data.end();
  if (scenes == data.end() || !scenes->is_array()) co_return fail(errors::kDeserialize);
  std::vector<std::string> names;
  names.reserve(scenes->size());
  for (const json& scene : *scenes) {
    auto name = scene.is_object() ? string_field(scene, "sceneName") : std::nullopt;
    if (!name) co_return fail(errors::kDeserialize);
    names.push_back(std::move(*name));
  }
  co_return names;
}

rt::Task<Status> ObsClient::set_current_program_scene(std::string scene_name) {
  auto connection = connection_;
  json data = json::object();
  data["sceneName"] = std::move(scene_name);
  auto response =
      co_await on_strand(connection->strand(), connection->request("SetCurrentProgramScene", std::move(data)));
  if (!response) co_return make_error(response.error());
  co_return Status{};
}

}  // namespace brevalon::obs
