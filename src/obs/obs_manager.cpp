/*
 * Puts the OBS client behind four operations that hand back either a value or a display-ready
 * error. Each client failure gets a prefix naming the operation that failed, and the scene calls
 * need an earlier successful connect(), since they answer kNotConnected while no client is held.
 */
#include "obs/obs_manager.hpp"

#include "platform/log.hpp"

namespace brevalon {

namespace {
constexpr const char* kNotConnected = "Not connected to OBS";
}

rt::Task<Status> ObsManager::connect() {
  obs::ConnectConfig config{host, port, password, 0, limits};
  auto opened = co_await obs::ObsClient::connect(std::move(config));
  if (!opened) co_return make_error("Failed to connect to OBS: " + opened.error());
  // Assigning over a held unique_ptr destroys the old client only after the new pointer is stored;
  // this reset ends the old one first.
  client.reset();
  client = std::move(opened.value());
  log::info(kObsLogTarget, "Connected to OBS WebSocket at " + host + ":" + std::to_string(port));
  co_return Status{};
}

void ObsManager::disconnect() {
  client.reset();
  log::info(kObsLogTarget, "Disconnected from OBS WebSocket");
}

rt::Task<Result<std::vector<std::string>>> ObsManager::get_scenes() {
  if (!client) co_return make_error(kNotConnected);
  auto names = co_await client->scene_names();
  if (!names) co_return make_error("Failed to get scenes: " + names.error());
  co_return std::move(names.value());
}

rt::Task<Status> ObsManager::set_scene(std::string scene_name) {
  if (!client) co_return make_error(kNotConnected);
  Status switched = co_await client->set_current_program_scene(std::move(scene_name));
  if (!switched) co_return make_error("Failed to set scene: " + switched.error());
  co_return Status{};
}

}  // namespace brevalon
