// The settings store's page commands: each names its file by "path", a plain
// file name in the data directory, and works on the store shared with the
// native side.
#include "shell/services/file_settings_store.hpp"

namespace brevalon::shell {
namespace {

// The two errors differ on purpose: an absent key is reported as missing, while a key that is
// present but null or a number fails as an invalid type.
Result<std::string> string_arg(const nlohmann::json& args, const char* key) {
  if (!args.contains(key)) return make_error(std::string("missing required key ") + key);
  if (!args[key].is_string()) return make_error(std::string("invalid type for key ") + key + ": expected a string");
  return args[key].get<std::string>();
}

}  // namespace

void FileSettingsStore::handle(PluginCall& call) {
  static const char* const kCommands[] = {"load", "get", "set", "has", "keys", "values", "delete", "clear", "save"};
  const std::string& cmd = call.command;
  auto& responder = *call.invocation.responder;
  // Names outside the list go to the base class before the arguments are looked at, so an unknown
  // command is not reported as bad arguments.
  if (std::find(std::begin(kCommands), std::end(kCommands), cmd) == std::end(kCommands)) return Plugin::handle(call);
  if (call.invocation.body.is_raw() || !call.invocation.body.json().is_object())
    return responder.reject("invalid args for command " + cmd);
  const auto& args = call.invocation.body.json();

  auto path = string_arg(args, "path");
  if (!path) return responder.reject(path.error());
  // Every command opens the store first, so a file that cannot be opened rejects even clear. The
  // shared pointer stays in scope for the whole call and keeps the reference below valid.
  auto store = open(*path);
  if (!store) return responder.reject(store.error());
  Store& s = **store;

  // The open above has already done the work of load.
  if (cmd == "load") return responder.resolve("null");
  if (cmd == "keys") return responder.resolve(nlohmann::json(s.keys()).dump());
  if (cmd == "values") return responder.resolve(nlohmann::json(s.values()).dump());
  if (cmd == "clear") {
    s.clear();
    return responder.resolve("null");
  }
  if (cmd == "save") {
    Status saved = s.save();
    return saved ? responder.resolve("null") : responder.reject(saved.error());
  }

  auto key = string_arg(args, "key");
  if (!key) return responder.reject(key.error());
  // An absent key answers null, just like a key that holds null; has tells the two apart.
  if (cmd == "get") return responder.resolve(s.get(*key).value_or(nullptr).dump());
  if (cmd == "has") return responder.resolve(s.has(*key) ? "true" : "false");
  if (cmd == "delete") return responder.resolve(s.remove(*key) ? "true" : "false");
  // set
  if (!args.contains("value")) return responder.reject("missing required key value");
  // A null value is accepted and stored, since the test above asks just for presence.
  s.set(*key, args["value"]);
  responder.resolve("null");
}

}  // namespace brevalon::shell
