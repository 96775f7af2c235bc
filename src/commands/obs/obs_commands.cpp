/*
 * Answers the page's OBS calls through the one ObsManager in the application state. Arguments are
 * parsed before the manager's lock is taken, so a bad call fails without waiting. The lock is held
 * across the awaited calls, so operations on the connection run one at a time and a slow one
 * delays the others, status queries included.
 */
#include "commands/obs/obs_commands.hpp"

#include "platform/json_reader.hpp"

#include <nlohmann/json.hpp>

namespace brevalon {
namespace {

struct ObsConnectPayload {
  std::string host;
  std::uint16_t port = 0;
  std::string password;
};

const json::RecordSpec<ObsConnectPayload>& connect_payload_spec() {
  using F = json::Field<ObsConnectPayload>;
  // Built once, on the first call. The field order matters, since a record argument may also
  // arrive as an array: host, port, password.
  static const json::RecordSpec<ObsConnectPayload> spec{
      "ObsConnectPayload",
      {F("host", &ObsConnectPayload::host), F("port", &ObsConnectPayload::port),
       F("password", &ObsConnectPayload::password)}};
  return spec;
}

struct ObsStatus {
  bool connected = false;
  std::string host;
  std::uint16_t port = 0;
};

const json::RecordSpec<ObsStatus>& status_spec() {
  using F = json::Field<ObsStatus>;
  static const json::RecordSpec<ObsStatus> spec{
      "ObsStatus", {F("connected", &ObsStatus::connected), F("host", &ObsStatus::host), F("port", &ObsStatus::port)}};
  return spec;
}

}  // namespace

rt::Task<CommandReply> cmd_get_obs_status(const CommandArgs& args) {
  AppState& state = args.state();
  ObsStatus status;
  {
    auto obs = co_await state.obs_manager->lock();
    // Connected means that a client object exists; the link itself is not probed here. From the
    // start state the reply is {"connected":false,"host":"localhost","port":4455}.
    status = ObsStatus{obs->client != nullptr, obs->host, obs->port};
  }
  co_return json::write_record(status, status_spec());
}

rt::Task<CommandReply> cmd_connect_obs(const CommandArgs& args) {
  auto payload = args.record("payload", connect_payload_spec());
  if (!payload) co_return make_error(payload.error());
  AppState& state = args.state();
  auto obs = co_await state.obs_manager->lock();
  // The new target is written before the attempt and is not put back here when connect fails.
  obs->host = std::move(payload->host);
  obs->port = payload->port;
  obs->password = std::move(payload->password);
  Status connected = co_await obs->connect();
  obs.unlock();
  if (!connected) co_return make_error(connected.error());
  co_return json_null_reply();
}

rt::Task<CommandReply> cmd_disconnect_obs(const CommandArgs& args) {
  AppState& state = args.state();
  auto obs = co_await state.obs_manager->lock();
  obs->disconnect();
  obs.unlock();
  co_return json_null_reply();
}

rt::Task<CommandReply> cmd_get_obs_scenes(const CommandArgs& args) {
  AppState& state = args.state();
  auto obs = co_await state.obs_manager->lock();
  auto scenes = co_await obs->get_scenes();
  obs.unlock();
  if (!scenes) co_return make_error(scenes.error());
  // By default dump throws on invalid UTF-8; the replace handler puts U+FFFD there instead. The
  // indent of -1 keeps the text compact.
  co_return nlohmann::json(scenes.value()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

rt::Task<CommandReply> cmd_set_obs_scene(const CommandArgs& args) {
  auto scene_name = args.string("sceneName");
  if (!scene_name) co_return make_error(scene_name.error());
  AppState& state = args.state();
  auto obs = co_await state.obs_manager->lock();
  Status switched = co_await obs->set_scene(std::move(scene_name.value()));
  obs.unlock();
  if (!switched) co_return make_error(switched.error());
  co_return json_null_reply();
}

}  // namespace brevalon
