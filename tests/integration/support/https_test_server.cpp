/*
 * Runs a small blocking HTTPS server for tests. The constructor loads the shared test
 * certificates, binds a free loopback port and starts an accept thread, which gives each
 * connection a thread of its own running serve. There each request is recorded, passed to the
 * handler and answered whole or in chunks, until either side ends the connection. Impl::m guards
 * the lists of threads and descriptors, while m_ guards the recorded requests. Shutdown works by
 * waking blocked threads through their sockets and then joining them.
 */
#include "integration/support/https_test_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <strings.h>
#include <unistd.h>
#include <cstdlib>
#include <stdexcept>

namespace brevalon::test {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

const TestCerts& TestCerts::get() {
  static const TestCerts certs = [] {
    TestCerts c;
    // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a string
    // literal.
    char tmpl[] = "/tmp/brevalon-test-certs-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    c.dir = tmpl;
    c.ca = c.dir / "ca.pem";
    c.cert = c.dir / "server.pem";
    c.key = c.dir / "server-key.pem";
    const std::string d = c.dir.string();
    // The CA comes first because its key signs the server certificate, and set -e stops at the
    // first step that fails. The text is later wrapped in double quotes for sh -c, so it may use
    // only single quotes inside.
    const std::string script =
        "set -e; cd '" + d +
        "'; "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj '/CN=Brevalon Test CA' -keyout ca-key.pem -out ca.pem "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign; "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost "
        "-keyout server-key.pem -out server.csr; "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > server.ext; "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 2 "
        "-extfile server.ext -out server.pem";
    const std::string cmd = "sh -c \"" + script + "\" >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("could not make the test certificates");
    return c;
  }();
  // They go when the process that made them ends (not a forked child).
  static const struct RemoveAtExit {
    std::filesystem::path dir;
    pid_t owner = ::getpid();
    ~RemoveAtExit() {
      // With an error code, a failed removal is ignored instead of throwing out of a destructor at
      // process exit.
      std::error_code ec;
      if (::getpid() == owner) std::filesystem::remove_all(dir, ec);
    }
  } remove_at_exit{certs.dir};
  return certs;
}

// Returns the first match, so a repeated header shows only its earliest value here; the headers
// vector keeps them all.
std::optional<std::string> SeenRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (boost::beast::iequals(k, name)) return v;
  return std::nullopt;
}

struct HttpsTestServer::Impl {
  asio::io_context io;
  asio::ssl::context ssl{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::thread accept_thread;
  std::mutex m;
  std::vector<std::thread> connections;
  // Descriptors of the connections still being served, kept so that the destructor can wake
  // threads blocked in a read or write.
  std::vector<int> fds;
  std::atomic<bool> stopping{false};
};

HttpsTestServer::HttpsTestServer(Handler handler) : impl_(std::make_unique<Impl>()), handler_(std::move(handler)) {
  const auto& certs = TestCerts::get();
  impl_->ssl.use_certificate_chain_file(certs.cert.string());
  impl_->ssl.use_private_key_file(certs.key.string(), asio::ssl::context::pem);
  // Port 0 lets the system pick a free port, which is read back into port_ after the bind, so
  // servers in parallel tests don't collide.
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  impl_->accept_thread = std::thread([this] {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket s(impl_->io);
      impl_->acceptor.accept(s, ec);
      // An error here is normally the destructor's shutdown of the listener; the flag also covers
      // a client accepted just as the server stops.
      if (ec || impl_->stopping) return;
      // The socket is detached from the shared io_context and passed on as a bare descriptor,
      // which serve wraps in an io_context of its own.
      const int fd = s.release();
      std::lock_guard lock(impl_->m);
      impl_->fds.push_back(fd);
      impl_->connections.emplace_back([this, fd] { serve(fd); });
    }
  });
}

HttpsTestServer::~HttpsTestServer() {
  // The flag is set before any shutdown, so that woken accept and streaming loops see it and
  // leave.
  impl_->stopping = true;
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  // Once the accept thread has ended, no further connection can be added to the lists taken below.
  impl_->accept_thread.join();
  std::vector<std::thread> threads;
  {
    // Only the shutdowns and the swap happen under the lock. Joining under it would deadlock,
    // because each connection thread takes the same mutex in ~Forget before it ends.
    std::lock_guard lock(impl_->m);
    for (int fd : impl_->fds) ::shutdown(fd, SHUT_RDWR);
    threads.swap(impl_->connections);
  }
  for (auto& t : threads) t.join();
}

std::vector<SeenRequest> HttpsTestServer::requests() const {
  std::lock_guard lock(m_);
  return seen_;
}

void HttpsTestServer::serve(int fd) {
  asio::io_context io;
  beast::ssl_stream<tcp::socket> stream(tcp::socket(io, tcp::v4(), fd), impl_->ssl);
  // Forgets the descriptor before the stream closes it, so the destructor never
  // shuts down a number the system has handed out again.
  struct Forget {
    Impl* impl;
    int fd;
    // Runs before the stream's destructor because forget is declared after stream, and locals are
    // destroyed in reverse order.
    ~Forget() {
      std::lock_guard lock(impl->m);
      std::erase(impl->fds, fd);
    }
  } forget{impl_.get(), fd};
  boost::system::error_code ec;
  stream.handshake(asio::ssl::stream_base::server, ec);
  if (ec) return;
  // Resumption belongs to the handshake, so every request on this connection gets the same flag.
  const bool resumed = SSL_session_reused(stream.native_handle()) == 1;
  // Lives across requests, since one read may already take in the start of the next request.
  beast::flat_buffer buffer;
  for (;;) {
    bhttp::request_parser<bhttp::string_body> parser;
    // Lifts Beast's default limit on request bodies, so tests can send large uploads.
    parser.body_limit(boost::none);
    bhttp::read(stream, buffer, parser, ec);
    if (ec) return;
    const auto& req = parser.get();
    SeenRequest seen;
    seen.method = std::string(req.method_string());
    seen.target = std::string(req.target());
    for (const auto& f : req) seen.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    seen.body = req.body();
    seen.resumed_session = resumed;
    {
      // The request is recorded before the handler runs, so it is already in requests() when the
      // client gets its answer. The lock is released first, which lets a handler call requests()
      // itself.
      std::lock_guard lock(m_);
      seen_.push_back(seen);
    }
    TestResponse r = handler_(seen);
    if (r.stream) {
      bhttp::response<bhttp::empty_body> head{static_cast<bhttp::status>(r.status), 11};
      for (const auto& [k, v] : r.headers) head.set(k, v);
      head.chunked(true);
      bhttp::response_serializer<bhttp::empty_body> sr{head};
      bhttp::write_header(stream, sr, ec);
      if (ec) return;
      std::string chunk;
      // The flag is looked at only between chunks, so a callback that blocks also holds up the
      // destructor.
      while (!impl_->stopping) {
        chunk.clear();
        // When the callback returns false, whatever it put into chunk is dropped.
        if (!r.stream(chunk)) break;
        asio::write(stream, bhttp::make_chunk(asio::buffer(chunk)), ec);
        if (ec) {
          client_gone_ = true;
          return;
        }
      }
      // The zero-length last chunk tells the client that the body is complete and not cut off.
      asio::write(stream, bhttp::make_chunk_last(), ec);
      if (ec) return;
    } else {
      bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(r.status), 11};
      for (const auto& [k, v] : r.headers) res.set(k, v);
      res.body() = std::move(r.body);
      // An answer to HEAD keeps the Content-Length the handler gave; prepare_payload would replace
      // it with the size of the body set here.
      if (seen.method != "HEAD") res.prepare_payload();
      bhttp::write(stream, res, ec);
      if (ec) return;
    }
    bool close = false;
    for (const auto& [k, v] : r.headers)
      close = close || (strcasecmp(k.c_str(), "connection") == 0 && strcasecmp(v.c_str(), "close") == 0);
    if (!req.keep_alive() || close) return;
  }
}

}  // namespace brevalon::test
