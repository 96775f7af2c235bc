// Shared pieces of the local server's integration tests: the program without
// its start-up tasks, a libcurl client and a raw socket client.
#pragma once

#include "platform/curl_handles.hpp"
#include "server/local_server.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_socket.hpp"
#include "support/running_program.hpp"
#include "support/user_dirs.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brevalon::server_test {

using testing::connect_loopback;
using testing::listen_loopback;
using testing::local_port;
using testing::LogCapture;
using testing::ProgramOptions;
using testing::read_all;
using testing::RunningProgram;
using testing::send_all;
using testing::UserDirs;

// The local server's log target.
inline constexpr const char* kServerLog = "brevalon_desktop_lib::server";

// The program without its start-up tasks, in folders of its own, with its
// local server on a port the system picks.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<RunningProgram>(ProgramOptions::without_start_up(default_desktop_config()));
    const shell::AppHandle app = app_->app();
    Status started = app.runtime().block_on(server::start_local_server(app, 0));
    ASSERT_TRUE(started.ok()) << started.error();
    port_ = server::last_bound_port();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    if (!app_) return;  // a test that ended the program itself
    app_->app().runtime().block_on(server::stop_local_server());
    app_.reset();
  }

  UserDirs dirs_;
  std::unique_ptr<RunningProgram> app_;
  std::uint16_t port_ = 0;
};

struct HttpReply {
  long status = 0;  // 0: the request failed (see error)
  std::string error;
  std::map<std::string, std::string> headers;  // lower-case names, last value
  std::vector<std::string> header_names;       // in order, as sent
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool has(const std::string& name) const { return headers.contains(name); }
};

// One request with libcurl; no "Expect: 100-continue" unless asked for.
inline HttpReply curl_request(const std::string& method, const std::string& url,
                              const std::vector<std::string>& headers = {}, const std::string* body = nullptr,
                              long timeout_ms = 10000) {
  HttpReply reply;
  http::HeaderList list;
  const http::EasyHandle easy(curl_easy_init());
  CURL* c = easy.get();
  bool has_expect = false;
  for (const auto& h : headers) {
    http::append(list, h.c_str());
    if (h.starts_with("Expect:")) has_expect = true;
  }
  if (!has_expect) http::append(list, "Expect:");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (method == "HEAD")
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  else
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  auto on_body = +[](char* d, size_t s, size_t n, void* p) {
    static_cast<HttpReply*>(p)->body.append(d, s * n);
    return s * n;
  };
  auto on_header = +[](char* d, size_t s, size_t n, void* p) {
    auto* r = static_cast<HttpReply*>(p);
    std::string line(d, s * n);
    if (line.starts_with("HTTP/")) {
      r->headers.clear();
      r->header_names.clear();
    }
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::string value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
      r->header_names.push_back(name);
      for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      r->headers[name] = value;
    }
    return s * n;
  };
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply);
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK)
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  else
    reply.error = curl_easy_strerror(rc);
  return reply;
}

inline std::string base_url(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

// Sends raw bytes and returns everything the server answers before closing.
inline std::string raw_exchange(std::uint16_t port, std::string_view request) {
  const int fd = connect_loopback(port);
  if (fd < 0) return {};
  send_all(fd, request);
  std::string out = read_all(fd);
  ::close(fd);
  return out;
}

// Reads one response from a connection: its head, and a body of
// content-length bytes (none when it answers a HEAD request, or for a 101
// answer); what came before the connection ended if it ended first.
inline std::string read_response(int fd, bool answers_head = false) {
  std::string out;
  char buf[8192];
  std::size_t need = std::string::npos;
  for (;;) {
    const auto end = out.find("\r\n\r\n");
    if (need == std::string::npos && end != std::string::npos) {
      std::string lower = out.substr(0, end);
      for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      std::size_t length = 0;
      const auto cl = lower.find("content-length: ");
      if (cl != std::string::npos && !answers_head) length = std::stoul(lower.substr(cl + 16));
      need = end + 4 + length;
    }
    if (need != std::string::npos && out.size() >= need) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Sends raw bytes and returns the first response (read_response).
inline std::string raw_request(std::uint16_t port, std::string_view request) {
  const int fd = connect_loopback(port);
  if (fd < 0) return {};
  send_all(fd, request);
  std::string out = read_response(fd, request.starts_with("HEAD "));
  ::close(fd);
  return out;
}

// Waits until pred holds or the timeout passes; returns pred().
inline bool eventually(const std::function<bool()>& pred,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

}  // namespace brevalon::server_test
