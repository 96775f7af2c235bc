// What a command task reads its arguments through, and the reply it gives.
#pragma once

#include "lib/app_state.hpp"
#include "platform/json_reader.hpp"
#include "platform/result.hpp"
#include "platform/runtime.hpp"
#include "shell/invoke.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace brevalon {

// A command's answer: the reply as JSON text, or the error text.
using CommandReply = Result<std::string>;

inline CommandReply json_null_reply() { return std::string("null"); }

class CommandArgs {
 public:
  explicit CommandArgs(const shell::Invocation& invocation) : inv_(invocation) {}

  const std::string& command() const { return inv_.command; }

  // The JSON value under key, or the bridge's error text: the missing-key
  // detail, or the raw-bytes detail when the page sent bytes.
  Result<const nlohmann::json*> value(std::string_view key) const;

  // Reads key with a reader returning Result<T> whose error is the JSON
  // reader's text; failures become "invalid args `key` for command `cmd`: …".
  template <class T, class Reader>
  Result<T> read(std::string_view key, Reader&& reader) const {
    auto v = value(key);
    if (!v) return make_error(v.error());
    Result<T> r = reader(**v);
    if (!r) return make_error(invalid_args(key, r.error()));
    return r;
  }

  // A JSON string argument.
  Result<std::string> string(std::string_view key) const;

  // A record argument (an object, or an array in field order) read with spec.
  template <class T>
  Result<T> record(std::string_view key, const json::RecordSpec<T>& spec) const {
    return read<T>(key, [&spec](const nlohmann::json& v) -> Result<T> {
      auto r = json::read_record(v, spec);
      if (!r) return make_error(r.error().display());
      return std::move(r.value());
    });
  }

  // "state": the registered AppState (present in a running program).
  AppState& state() const;
  // "appHandle"
  const shell::AppHandle& app_handle() const { return inv_.app; }

  std::string invalid_args(std::string_view key, std::string_view detail) const;

 private:
  const shell::Invocation& inv_;
};

using CommandBody = rt::Task<CommandReply> (*)(const CommandArgs&);

}  // namespace brevalon
