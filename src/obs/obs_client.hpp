// Our obs-websocket 5 client: a plain WebSocket connection to OBS Studio,
// identified (with authentication when OBS asks for it), version-checked, and
// able to list scenes and switch the program scene.
//
// Every failure is a display text from obs/obs_errors.hpp; none of them ever
// carries the password.
#pragma once

#include "platform/result.hpp"
#include "platform/runtime.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brevalon::obs {

namespace detail {
class Connection;
}

// Time limits of one connection.
struct Limits {
  // Name resolution, TCP connection and WebSocket upgrade together.
  std::chrono::milliseconds connect{std::chrono::seconds(30)};
  // From the upgrade to OBS's Hello.
  std::chrono::milliseconds hello{std::chrono::seconds(5)};
  // Each later wait for OBS: Identified, and every request from its sending
  // to its response. OBS answers these in milliseconds; the bound only keeps
  // an OBS that stopped answering (but kept the socket open) from holding
  // the caller, and with it the OBS record, forever.
  std::chrono::milliseconds reply{std::chrono::seconds(10)};
};

struct ConnectConfig {
  std::string host;  // the address is ws://host:port; an IPv6 address needs its brackets
  std::uint16_t port = 4455;
  std::string password;  // used only when OBS asks for authentication
  std::uint32_t event_subscriptions = 0;
  Limits limits;
};

class ObsClient {
 public:
  // Opens the connection, identifies, starts the receive task and checks the
  // versions (OBS Studio >=30.2, obs-websocket ^5.5, RPC version 1).
  static rt::Task<Result<std::unique_ptr<ObsClient>>> connect(ConnectConfig config);

  // Dropping the client ends its receive task and its connection at once;
  // nothing is sent to OBS and nothing is awaited.
  ~ObsClient();
  ObsClient(const ObsClient&) = delete;
  ObsClient& operator=(const ObsClient&) = delete;

  // "GetSceneList": the scenes' names in the order OBS lists them.
  rt::Task<Result<std::vector<std::string>>> scene_names();
  // "SetCurrentProgramScene" with the name exactly as given.
  rt::Task<Status> set_current_program_scene(std::string scene_name);

 private:
  explicit ObsClient(std::shared_ptr<detail::Connection> connection);
  std::shared_ptr<detail::Connection> connection_;
};

}  // namespace brevalon::obs
