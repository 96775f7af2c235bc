// Commands of the audio group: the player's session and settings in "audio.dat".
#pragma once

#include "lib/command_args.hpp"
#include "platform/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brevalon {

struct AudioSessionPayload {
  // An empty optional and an empty string are different values here, so test has_value() and not
  // the text.
  std::optional<std::string> playing_id;
  double audio_current_time = 0;
  std::vector<std::string> queue;
  // Unsigned, so -1 cannot stand for no selection. The defaults, an empty queue and index 0,
  // already name no element, so compare with queue.size() before indexing.
  std::uint64_t queue_index = 0;
  double volume = 0;
  bool is_muted = false;
  bool is_playing_state = false;
  std::string repeat_mode;
  bool shuffle = false;
  std::uint64_t timestamp = 0;
};

struct PlayerSettingsPayload {
  bool resume_playback_on_startup = false;
  bool auto_play_on_resume = false;
  bool restore_queue_on_startup = false;
};

inline constexpr const char* kAudioSessionKey = "audio_session";
inline constexpr const char* kPlayerSettingsKey = "player_settings";

const json::RecordSpec<AudioSessionPayload>& audio_session_spec();
const json::RecordSpec<PlayerSettingsPayload>& player_settings_spec();

std::string serialize_audio_session(const AudioSessionPayload& record);
std::string serialize_player_settings(const PlayerSettingsPayload& record);

Result<AudioSessionPayload> audio_session_from_command(const CommandArgs& args);
Result<PlayerSettingsPayload> player_settings_from_command(const CommandArgs& args);

// The commands take args by reference and run as tasks, so the caller must keep args alive until
// the task ends; run_command does so by holding it in its own coroutine frame.
rt::Task<CommandReply> cmd_load_audio_session(const CommandArgs& args);
rt::Task<CommandReply> cmd_store_audio_session(const CommandArgs& args);
rt::Task<CommandReply> cmd_load_player_settings(const CommandArgs& args);
rt::Task<CommandReply> cmd_store_player_settings(const CommandArgs& args);

}  // namespace brevalon
