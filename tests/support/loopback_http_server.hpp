// A tiny HTTP server on an ephemeral 127.0.0.1 port for tests: every request
// is answered with the raw text the responder returns (after an optional
// delay), then the connection is closed.
#pragma once

#include "support/loopback_socket.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brevalon::testing {

class LoopbackHttpServer {
 public:
  // Gets the request head; returns the whole raw response ("" closes without
  // a word), or nothing to leave the connection open and unanswered until the
  // server goes.
  using Responder = std::function<std::optional<std::string>(const std::string& request_head)>;

  explicit LoopbackHttpServer(Responder responder, std::chrono::milliseconds delay = {})
      : responder_(std::move(responder)), delay_(delay) {
    fd_ = listen_loopback();
    port_ = local_port(fd_);
    thread_ = std::thread([this] { serve(); });
  }

  // A fixed answer to every request.
  static std::string respond_with(int status, const std::string& reason, const std::string& body,
                                  const std::string& content_type = "text/plain") {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + content_type +
           "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  ~LoopbackHttpServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
    for (int c : held_) close(c);
  }

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The request heads, in the order they came.
  std::vector<std::string> requests() const {
    std::lock_guard lock(m_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) break;
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard lock(m_);
        requests_.push_back(head);
      }
      if (delay_.count()) std::this_thread::sleep_for(delay_);
      const std::optional<std::string> res = responder_(head);
      if (!res) {
        held_.push_back(c);
        continue;
      }
      send_all(c, *res);
      close(c);
    }
  }

  Responder responder_;
  std::chrono::milliseconds delay_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex m_;
  std::vector<std::string> requests_;
  std::vector<int> held_;  // only the serving thread touches it until it is joined
  std::thread thread_;
};

}  // namespace brevalon::testing
