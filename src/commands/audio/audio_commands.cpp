/*
 * Saves and restores the audio session and the player settings, two records kept in one store file
 * under separate keys. Each record has a field specification that drives reading the command's
 * payload, writing the saved text and reading it back. The four commands only choose a
 * specification and a key; the two templates do the work. A record is stored as a string of JSON
 * text, not as a nested object, so loading parses that string again.
 */
#include "commands/audio/audio_commands.hpp"

#include "commands/store_files.hpp"

namespace brevalon {

// Built on the first call and kept for the life of the program, so the tasks below can hold a
// reference to it. The field names are also those of the saved text, so renaming one affects
// records already on disk.
const json::RecordSpec<AudioSessionPayload>& audio_session_spec() {
  using F = json::Field<AudioSessionPayload>;
  static const json::RecordSpec<AudioSessionPayload> spec{
      "AudioSessionPayload",
      {F("playing_id", &AudioSessionPayload::playing_id),
       F("audio_current_time", &AudioSessionPayload::audio_current_time), F("queue", &AudioSessionPayload::queue),
       F("queue_index", &AudioSessionPayload::queue_index).usize(), F("volume", &AudioSessionPayload::volume),
       F("is_muted", &AudioSessionPayload::is_muted), F("is_playing_state", &AudioSessionPayload::is_playing_state),
       F("repeat_mode", &AudioSessionPayload::repeat_mode), F("shuffle", &AudioSessionPayload::shuffle),
       F("timestamp", &AudioSessionPayload::timestamp)}};
  return spec;
}

const json::RecordSpec<PlayerSettingsPayload>& player_settings_spec() {
  using F = json::Field<PlayerSettingsPayload>;
  static const json::RecordSpec<PlayerSettingsPayload> spec{
      "PlayerSettingsPayload",
      {F("resume_playback_on_startup", &PlayerSettingsPayload::resume_playback_on_startup),
       F("auto_play_on_resume", &PlayerSettingsPayload::auto_play_on_resume),
       F("restore_queue_on_startup", &PlayerSettingsPayload::restore_queue_on_startup)}};
  return spec;
}

// Gives the same form of text that the store command saves, as both write through the same
// specification.
std::string serialize_audio_session(const AudioSessionPayload& r) {
  return json::write_record(r, audio_session_spec());
}
std::string serialize_player_settings(const PlayerSettingsPayload& r) {
  return json::write_record(r, player_settings_spec());
}

namespace {

// The twins: one store algorithm and one load algorithm for both records.
template <class T>
rt::Task<CommandReply> store_record(const CommandArgs& args, const json::RecordSpec<T>& spec, const char* key) {
  // The payload is parsed before the store is opened, so a malformed one leaves the file
  // untouched.
  auto record = args.record("payload", spec);
  if (!record) co_return make_error(record.error());
  auto store = open_store(args.app_handle(), kAudioFile);
  if (!store) co_return make_error(store.error());
  (*store)->set(key, json::write_record(*record, spec));
  // The null reply is sent only after a successful save; a failed one reaches the caller as an
  // error.
  if (Status s = (*store)->save(); !s) co_return make_error(s.error());
  co_return json_null_reply();
}

template <class T>
rt::Task<CommandReply> load_record(const CommandArgs& args, const json::RecordSpec<T>& spec, const char* key) {
  auto store = open_store(args.app_handle(), kAudioFile);
  if (!store) co_return make_error(store.error());
  auto value = (*store)->get(key);
  // Nothing saved yet is a normal case, answered with null and not with an error.
  if (!value) co_return json_null_reply();
  // This check must come before get_ref below, which requires the value to be a string.
  if (!value->is_string()) co_return make_error(json::invalid_type(json::describe(*value), "a string"));
  auto record = json::read_record_text(value->get_ref<const std::string&>(), spec);
  if (!record) co_return make_error(record.error().display());
  // The parsed record is written out afresh, so the reply follows the specification and is not a
  // plain copy of the stored text.
  co_return json::write_record(*record, spec);
}

}  // namespace

// Reads the same argument as the store command but leaves the store alone.
Result<AudioSessionPayload> audio_session_from_command(const CommandArgs& args) {
  return args.record("payload", audio_session_spec());
}
Result<PlayerSettingsPayload> player_settings_from_command(const CommandArgs& args) {
  return args.record("payload", player_settings_spec());
}

// Not a coroutine itself: it hands on the template's task, which refers to args, so the caller
// must keep args alive until that task has finished.
rt::Task<CommandReply> cmd_load_audio_session(const CommandArgs& args) {
  return load_record(args, audio_session_spec(), kAudioSessionKey);
}
rt::Task<CommandReply> cmd_store_audio_session(const CommandArgs& args) {
  return store_record(args, audio_session_spec(), kAudioSessionKey);
}
rt::Task<CommandReply> cmd_load_player_settings(const CommandArgs& args) {
  return load_record(args, player_settings_spec(), kPlayerSettingsKey);
}
rt::Task<CommandReply> cmd_store_player_settings(const CommandArgs& args) {
  return store_record(args, player_settings_spec(), kPlayerSettingsKey);
}

}  // namespace brevalon
