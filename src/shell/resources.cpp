/*
 * Keeps native objects alive in a table keyed by owner and number, and releases them when the page
 * asks, when its web view goes or at exit. One mutex guards the table and the id counter. The
 * paths that close objects take them out under the lock and call close() after releasing it, so
 * close() may come back into the table.
 */
#include "shell/resources.hpp"

#include <vector>

namespace brevalon::shell {

std::string invalid_resource(ResourceId id) { return "resource id " + std::to_string(id) + " is invalid"; }

Result<ResourceId> rid_argument(const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("rid")) return make_error("missing required key rid");
  const auto& v = args["rid"];
  // 4294967295 is the largest id taken; 4294967296, -1 and 1.0 are refused, so the cast below
  // loses nothing.
  if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > UINT32_MAX)
    return make_error("invalid resource id");
  return static_cast<ResourceId>(v.get<std::int64_t>());
}

ResourceId ResourceTable::add(std::uint64_t owner, std::shared_ptr<Resource> resource) {
  std::lock_guard lock(m_);
  ResourceId id = next_++;
  // After 4294967295 the counter wraps to 0 and is moved on to 1, so 0 is never handed out.
  if (next_ == 0) next_ = 1;
  items_[{owner, id}] = std::move(resource);
  return id;
}

std::shared_ptr<Resource> ResourceTable::get(std::uint64_t owner, ResourceId id) const {
  std::lock_guard lock(m_);
  auto it = items_.find({owner, id});
  return it == items_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint64_t owner, ResourceId id) {
  std::shared_ptr<Resource> r;
  {
    std::lock_guard lock(m_);
    auto it = items_.find({owner, id});
    if (it == items_.end()) return false;
    r = std::move(it->second);
    items_.erase(it);
  }
  r->close();  // outside the lock: closing may answer pending calls
  return true;
}

void ResourceTable::forget(std::uint64_t owner, ResourceId id) {
  std::shared_ptr<Resource> r;  // released after the lock
  std::lock_guard lock(m_);
  if (auto it = items_.find({owner, id}); it != items_.end()) {
    r = std::move(it->second);
    items_.erase(it);
  }
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(m_);
  return items_.size();
}

void ResourceTable::handle(PluginCall& call) {
  auto& inv = call.invocation;
  if (call.command != "close") return Plugin::handle(call);
  if (inv.body.is_raw()) return inv.responder->reject("invalid args for command close");
  auto rid = rid_argument(inv.body.json());
  if (!rid) return inv.responder->reject(rid.error());
  // Looked up under the caller's own web view, so the number of another page's object is answered
  // as invalid.
  if (!close(inv.caller.webview_id, *rid)) return inv.responder->reject(invalid_resource(*rid));
  inv.responder->resolve("null");
}

void ResourceTable::on_webview_gone(std::uint64_t owner) {
  std::vector<std::shared_ptr<Resource>> gone;
  {
    std::lock_guard lock(m_);
    // Keys sort by owner, then id, so an owner's entries lie side by side, starting at the lower
    // bound of {owner, 0}.
    for (auto it = items_.lower_bound({owner, 0}); it != items_.end() && it->first.first == owner;) {
      gone.push_back(std::move(it->second));
      it = items_.erase(it);
    }
  }
  for (auto& r : gone) r->close();
}

void ResourceTable::on_exit() {
  std::map<std::pair<std::uint64_t, ResourceId>, std::shared_ptr<Resource>> all;
  {
    std::lock_guard lock(m_);
    all.swap(items_);
  }
  for (auto& [key, r] : all) r->close();
}

}  // namespace brevalon::shell
