// The settings store: named JSON key-value files in the application's data
// directory, one shared store per file name per run.
#pragma once

#include "platform/result.hpp"
#include "shell/plugin.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevalon::shell {

class Store {
 public:
  virtual ~Store() = default;
  virtual std::optional<nlohmann::json> get(std::string_view key) const = 0;
  virtual void set(std::string_view key, nlohmann::json value) = 0;
  // Tells whether the key was there.
  virtual bool remove(std::string_view key) = 0;
  virtual bool has(std::string_view key) const = 0;
  virtual std::vector<std::string> keys() const = 0;
  virtual std::vector<nlohmann::json> values() const = 0;
  virtual void clear() = 0;
  // Writes the whole store to its file; the error text is the OS text
  // followed by " (os error N)".
  virtual Status save() = 0;
  // Sets the key and saves, as one step: when the save fails, the key holds
  // its earlier value again (or is absent again), in memory as in the file.
  virtual Status set_and_save(std::string_view key, nlohmann::json value) = 0;
};

class SettingsStore : public Plugin {
 public:
  std::string_view name() const override { return "store"; }
  // The one store of this file for the run, loaded at its first open.
  virtual Result<std::shared_ptr<Store>> open(std::string_view file_name) = 0;
};

}  // namespace brevalon::shell
