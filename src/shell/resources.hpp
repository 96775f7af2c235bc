// Native objects a page holds by number (a fetch in flight, a found update).
// Each belongs to the page that made it: only that page can reach it, and it
// is released when the page closes it, reloads or goes away.
#pragma once

#include "shell/plugin.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace brevalon::shell {

using ResourceId = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
  // Called once, when the handle is released; ends whatever still runs.
  virtual void close() {}
};

// The shell's own "resources" service; its one command is "close" {rid}.
class ResourceTable : public Plugin {
 public:
  std::string_view name() const override { return "resources"; }

  ResourceId add(std::uint64_t owner, std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(std::uint64_t owner, ResourceId id) const;
  template <class T>
  std::shared_ptr<T> get_as(std::uint64_t owner, ResourceId id) const {
    return std::dynamic_pointer_cast<T>(get(owner, id));
  }
  // Removes and closes; false when the page holds no such handle.
  bool close(std::uint64_t owner, ResourceId id);
  // Removes without closing (the resource has ended by itself).
  void forget(std::uint64_t owner, ResourceId id);
  std::size_t size() const;

  void handle(PluginCall& call) override;
  void on_webview_gone(std::uint64_t owner) override;
  void on_exit() override;

 private:
  mutable std::mutex m_;
  ResourceId next_ = 1;
  std::map<std::pair<std::uint64_t, ResourceId>, std::shared_ptr<Resource>> items_;
};

// "resource id <n> is invalid"
std::string invalid_resource(ResourceId id);
// Reads the "rid" argument; an error text when it is missing or no id.
Result<ResourceId> rid_argument(const nlohmann::json& args);

}  // namespace brevalon::shell
