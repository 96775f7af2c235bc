// A small obs-websocket 5 server on 127.0.0.1 (ephemeral port) for tests:
// Hello with or without authentication, Identify checked like OBS does
// (close code 4009 on a refused password), GetVersion, GetSceneList and
// SetCurrentProgramScene, plus the misbehaviours the client must survive.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brevalon::obstest {

enum class UpgradeMode {
  Accept,  // a WebSocket server
  Ignore,  // accepts the TCP connection, never answers the upgrade
  Refuse,  // answers the upgrade with HTTP 404
};

enum class HelloMode { Normal, Never, EventFirst };

enum class CloseMode {
  Frame,   // a close frame (1001), as OBS sends when it exits
  Abrupt,  // the TCP connection just ends
};

struct FakeObsOptions {
  std::optional<std::string> password;  // authentication required when set
  UpgradeMode upgrade = UpgradeMode::Accept;
  HelloMode hello = HelloMode::Normal;
  bool answer_identify = true;
  std::string obs_version = "30.2.0";
  std::string ws_version = "5.5.0";
  nlohmann::json rpc_version = 1;
  std::vector<std::string> scenes{"Scene"};
  int set_scene_code = 100;
  std::set<std::string> silent;               // request types never answered
  std::set<std::string> held;                 // answered only after release_held()
  std::map<std::string, CloseMode> close_on;  // request types answered by ending the connection
};

struct ConnectionRecord {
  std::vector<nlohmann::json> received;  // every message the client sent, in order
  bool ended = false;
  bool client_sent_close = false;  // the client started a close handshake
  std::optional<int> server_close_code;

  std::vector<std::string> request_types() const;
};

class FakeObsServer {
 public:
  explicit FakeObsServer(FakeObsOptions options = {});
  ~FakeObsServer();
  FakeObsServer(const FakeObsServer&) = delete;
  FakeObsServer& operator=(const FakeObsServer&) = delete;

  std::uint16_t port() const { return port_; }
  // Applies to connections accepted from now on.
  void set_options(FakeObsOptions options);
  // Answers every held request, now and later.
  void release_held();

  std::vector<ConnectionRecord> connections() const;
  // Waits until pred holds for the connection records; false on timeout.
  bool wait_until(const std::function<bool(const std::vector<ConnectionRecord>&)>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // Waits until some connection has received a request of this type.
  bool wait_for_request(const std::string& type, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  static constexpr const char* kSalt = "lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI=";
  static constexpr const char* kChallenge = "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=";

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
std::uint16_t closed_loopback_port();

}  // namespace brevalon::obstest
