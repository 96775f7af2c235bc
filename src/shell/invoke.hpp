// One call from a page (or from the test host) through the command bridge.
#pragma once

#include "shell/app.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace brevalon::shell {

// The arguments: a JSON value (normally an object) or a raw byte payload.
struct InvokeBody {
  std::variant<nlohmann::json, std::vector<std::uint8_t>> value = nlohmann::json::object();

  bool is_raw() const { return value.index() == 1; }
  const nlohmann::json& json() const { return std::get<0>(value); }
  const std::vector<std::uint8_t>& raw() const { return std::get<1>(value); }
};

// Where the answer goes. Exactly one answer is sent; later ones are dropped.
// Safe to call from any thread.
class InvokeResponder {
 public:
  virtual ~InvokeResponder() = default;
  // A JSON value, as JSON text.
  void resolve(std::string json_text) {
    if (!answered_.exchange(true)) send_ok(std::move(json_text));
  }
  // Binary reply (fetch bodies); defaults to an array of numbers.
  void resolve_bytes(std::vector<std::uint8_t> bytes) {
    if (!answered_.exchange(true)) send_bytes(std::move(bytes));
  }
  // An error; the page's call rejects with this text as a JSON string.
  void reject(std::string error_text) {
    if (!answered_.exchange(true)) send_error(std::move(error_text));
  }
  bool answered() const { return answered_.load(); }

 protected:
  virtual void send_ok(std::string json_text) = 0;
  virtual void send_error(std::string error_text) = 0;
  virtual void send_bytes(std::vector<std::uint8_t> bytes);

 private:
  std::atomic<bool> answered_{false};
};

// Who called: the window, and whether the caller is a top-level page served
// from the application's own origin (checked by the bridge, never by the page).
struct Caller {
  std::string window_label;
  bool app_origin = false;
  std::uint64_t webview_id = 0;  // resources are released when this page goes away
};

struct Invocation {
  std::string command;
  InvokeBody body;
  std::shared_ptr<InvokeResponder> responder;
  Caller caller;
  AppHandle app;
};

// The program's command handler: returns true when it took the call over.
// A false answer makes the bridge reply "Command {} not found".
using CommandHandler = std::function<bool(Invocation&)>;

}  // namespace brevalon::shell
