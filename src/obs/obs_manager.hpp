// The OBS connection record: the last connect's target and the open client.
// It sits behind AppState's obs_manager mutex; every operation here runs
// while the caller holds that lock.
#pragma once

#include "obs/obs_client.hpp"
#include "platform/result.hpp"
#include "platform/runtime.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brevalon {

inline constexpr std::string_view kObsLogTarget = "brevalon_desktop_lib::obs";

struct ObsManager {
  std::string host = "localhost";
  std::uint16_t port = 4455;
  std::string password;                    // read only by connect; never shown or logged
  std::unique_ptr<obs::ObsClient> client;  // none while not connected
  obs::Limits limits;                      // time limits of the next connect (tests shorten them)

  // Connects with host, port and password. On success the new client
  // replaces the held one, which is dropped first; on failure the held
  // client stays. Error: "Failed to connect to OBS: {client error}".
  rt::Task<Status> connect();
  // Drops the client, if any; nothing is sent to OBS.
  void disconnect();
  rt::Task<Result<std::vector<std::string>>> get_scenes();
  rt::Task<Status> set_scene(std::string scene_name);
};

}  // namespace brevalon
