// A small HTTPS server on 127.0.0.1 for tests, with a certificate authority
// made for the test run (trusted only by the clients the tests configure).
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brevalon::test {

// Test certificates: a CA and a server certificate for localhost and 127.0.0.1.
struct TestCerts {
  std::filesystem::path dir;
  std::filesystem::path ca;  // PEM of the CA certificate
  std::filesystem::path cert, key;
  // Made once per test process, removed when it ends.
  static const TestCerts& get();
};

struct SeenRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The connection's TLS handshake resumed an earlier session (no certificate sent).
  bool resumed_session = false;
  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

struct TestResponse {
  // Not explicit: handlers answer with a plain {status, headers, body}.
  TestResponse(int status = 200,  // NOLINT(google-explicit-constructor)
               std::vector<std::pair<std::string, std::string>> headers = {}, std::string body = {})
      : status(status), headers(std::move(headers)), body(std::move(body)) {}
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A response with "Connection: close" ends its connection once written.
  // Streams the body in chunks instead: called until it returns false or the
  // client goes away (then `client_gone` is set).
  std::function<bool(std::string& chunk)> stream;
};

class HttpsTestServer {
 public:
  using Handler = std::function<TestResponse(const SeenRequest&)>;
  explicit HttpsTestServer(Handler handler);
  ~HttpsTestServer();

  int port() const { return port_; }
  std::string base(const std::string& host = "localhost") const {
    return "https://" + host + ":" + std::to_string(port_);
  }
  std::vector<SeenRequest> requests() const;
  // Set when a streaming response found its client gone.
  bool client_gone() const { return client_gone_; }

 private:
  void serve(int fd);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Handler handler_;
  int port_ = 0;
  mutable std::mutex m_;
  std::vector<SeenRequest> seen_;
  std::atomic<bool> client_gone_{false};
};

}  // namespace brevalon::test
