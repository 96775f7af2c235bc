/*
 * Gives commands typed access to the arguments of one invocation and words the failures they
 * report. A value is looked up in the invocation's JSON and then passed through a reader; failures
 * of both steps name the key and the command.
 */
#include "lib/command_args.hpp"

#include "platform/json_reader.hpp"

namespace brevalon {

std::string CommandArgs::invalid_args(std::string_view key, std::string_view detail) const {
  return "invalid args `" + std::string(key) + "` for command `" + inv_.command + "`: " + std::string(detail);
}

Result<const nlohmann::json*> CommandArgs::value(std::string_view key) const {
  if (inv_.body.is_raw()) {
    return make_error(invalid_args(key, "command " + inv_.command + " expected a value for key " + std::string(key) +
                                            " but the IPC call used a bytes payload"));
  }
  const nlohmann::json& args = inv_.body.json();
  if (args.is_object()) {
    // A key that is present with null counts as found, and the reader decides about it. The
    // pointer leads into the invocation's JSON and must not outlive it.
    if (auto it = args.find(key); it != args.end()) return &*it;
  }
  return make_error(invalid_args(key, "command " + inv_.command + " missing required key " + std::string(key)));
}

Result<std::string> CommandArgs::string(std::string_view key) const {
  return read<std::string>(key, [](const nlohmann::json& v) -> Result<std::string> {
    auto r = json::read_string(v);
    if (!r) return make_error(r.error().display());
    return std::move(r.value());
  });
}

AppState& CommandArgs::state() const {
  auto s = inv_.app.try_state<AppState>();
  // Commands are delivered only after setup registered the state.
  if (!s) throw std::logic_error("AppState is not registered");
  // The reference stays valid after s is gone, since setup gave the app its own shared pointer to
  // the state.
  return *s;
}

}  // namespace brevalon
