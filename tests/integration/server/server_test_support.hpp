// Shared pieces of the local server's integration tests: a headless shell with
// AppState registered, a libcurl client, a raw socket client and a log capture.
#pragma once

#include "lib/app_state.hpp"
#include "lib/commands.hpp"
#include "platform/log.hpp"
#include "shell/headless/headless_backend.hpp"
#include "shell/services/file_settings_store.hpp"
#include "shell/shell.hpp"
#include "support/loopback_socket.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brevalon::server_test {

using testing::connect_loopback;
using testing::listen_loopback;
using testing::local_port;
using testing::read_all;
using testing::send_all;

// Temporary HOME and XDG directories for the whole test process.
class TempHome {
 public:
  TempHome() {
    char tmpl[] = "/tmp/brevalon-server-test-XXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

inline constexpr const char* kTestAppId = "com.brevalon.servertest";

// A headless application: windows "main" (hidden) and "splash" (visible), the
// settings store, the real command dispatcher and AppState built from config.
class TestApp {
 public:
  explicit TestApp(DesktopConfig config = default_desktop_config()) {
    auto backend = std::make_unique<shell::HeadlessBackend>();
    backend_ = backend.get();
    shell::ShellBuilder builder;
    builder.backend(std::move(backend))
        .plugin<shell::SettingsStore>(std::make_shared<shell::FileSettingsStore>())
        .runtime_threads(4)
        .invoke_handler(&dispatch_command)
        .setup([this, config](const shell::AppHandle& app) {
          app.manage(std::make_shared<AppState>(build_app_state(app, config)));
          std::lock_guard l(m_);
          app_ = app;
          return Status{};
        });
    shell::AppConfig cfg;
    cfg.package.identifier = kTestAppId;
    shell::WindowConfig main;
    main.label = "main";
    main.page = "index.html";
    main.visible = false;
    shell::WindowConfig splash;
    splash.label = "splash";
    splash.page = "splash.html";
    cfg.windows = {main, splash};
    thread_ = std::thread([b = std::move(builder), cfg]() mutable { (void)b.run(std::move(cfg)); });
    EXPECT_TRUE(backend_->wait_ready());
  }
  ~TestApp() {
    app().exit(0);
    thread_.join();
  }

  shell::AppHandle app() {
    std::lock_guard l(m_);
    return app_;
  }
  shell::HeadlessBackend& backend() { return *backend_; }
  AppState& state() { return *app().try_state<AppState>(); }

  // A command as the page in "main" would call it.
  shell::HeadlessReply invoke(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    auto f = backend_->invoke("main", command, shell::InvokeBody{std::move(args)});
    if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {false, {}, "no reply"};
    return f.get();
  }

 private:
  std::mutex m_;
  shell::AppHandle app_;
  shell::HeadlessBackend* backend_ = nullptr;
  std::thread thread_;
};

struct HttpReply {
  long status = 0;  // 0: the request failed (see error)
  std::string error;
  std::map<std::string, std::string> headers;  // lower-case names, last value
  std::vector<std::string> header_names;        // in order, as sent
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool has(const std::string& name) const { return headers.count(name) != 0; }
};

// One request with libcurl; no "Expect: 100-continue" unless asked for.
inline HttpReply curl_request(const std::string& method, const std::string& url,
                              const std::vector<std::string>& headers = {}, const std::string* body = nullptr,
                              long timeout_ms = 10000) {
  HttpReply reply;
  CURL* c = curl_easy_init();
  curl_slist* list = nullptr;
  bool has_expect = false;
  for (const auto& h : headers) {
    list = curl_slist_append(list, h.c_str());
    if (h.rfind("Expect:", 0) == 0) has_expect = true;
  }
  if (!has_expect) list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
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
    if (line.rfind("HTTP/", 0) == 0) {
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
  curl_slist_free_all(list);
  curl_easy_cleanup(c);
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

// Sends raw bytes and returns the first response: its head, and a body of
// content-length bytes (none for HEAD requests and 101 answers).
inline std::string raw_request(std::uint16_t port, std::string_view request) {
  const int fd = connect_loopback(port);
  if (fd < 0) return {};
  send_all(fd, request);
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
      if (cl != std::string::npos && request.rfind("HEAD ", 0) != 0) length = std::stoul(lower.substr(cl + 16));
      need = end + 4 + length;
    }
    if (need != std::string::npos && out.size() >= need) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Collects the log events of one target while alive.
class LogCapture {
 public:
  explicit LogCapture(std::string target = "brevalon_desktop_lib::server") : target_(std::move(target)) {
    log::set_sink([this](const log::Event& e) {
      if (e.target != target_) return;
      std::lock_guard l(m_);
      events_.push_back(std::string(log::level_name(e.level)) + " " + std::string(e.message));
    });
  }
  ~LogCapture() { log::set_sink({}); }
  std::vector<std::string> events() {
    std::lock_guard l(m_);
    return events_;
  }
  bool wait_for(const std::string& event, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& e : events())
        if (e == event) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  std::string target_;
  std::mutex m_;
  std::vector<std::string> events_;
};

// Waits until pred holds or the timeout passes; returns pred().
inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

}  // namespace brevalon::server_test
