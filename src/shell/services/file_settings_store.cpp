#include "shell/services/file_settings_store.hpp"

#include "platform/atomic_file.hpp"
#include "platform/json_reader.hpp"
#include "platform/paths.hpp"
#include "platform/runtime.hpp"
#include "platform/utf8.hpp"

#include <boost/asio/post.hpp>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace brevalon::shell {

std::string render_store_file(const nlohmann::json& object) {
  // Two-space indent, "key": value per line, "{}" when empty, no final newline.
  return object.empty() ? std::string("{}") : object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool is_plain_store_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

namespace {

class FileStore : public Store {
 public:
  explicit FileStore(std::filesystem::path path) : path_(std::move(path)) { load(); }

  std::optional<nlohmann::json> get(std::string_view key) const override {
    std::lock_guard lock(m_);
    auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    return *it;
  }
  void set(std::string_view key, nlohmann::json value) override {
    std::lock_guard lock(m_);
    data_[std::string(key)] = std::move(value);
    unsaved_ = true;
  }
  bool remove(std::string_view key) override {
    std::lock_guard lock(m_);
    const bool was_there = data_.erase(std::string(key)) > 0;
    unsaved_ = unsaved_ || was_there;
    return was_there;
  }
  bool has(std::string_view key) const override {
    std::lock_guard lock(m_);
    return data_.contains(key);
  }
  std::vector<std::string> keys() const override {
    std::lock_guard lock(m_);
    std::vector<std::string> out;
    for (auto it = data_.begin(); it != data_.end(); ++it) out.push_back(it.key());
    return out;
  }
  std::vector<nlohmann::json> values() const override {
    std::lock_guard lock(m_);
    std::vector<nlohmann::json> out;
    for (const auto& v : data_) out.push_back(v);
    return out;
  }
  void clear() override {
    std::lock_guard lock(m_);
    unsaved_ = unsaved_ || !data_.empty();
    data_ = nlohmann::json::object();
  }
  Status save() override {
    // Held across the write: saves go out one at a time, each with the
    // content of its moment.
    std::lock_guard lock(m_);
    return save_locked();
  }
  Status set_and_save(std::string_view key, nlohmann::json value) override {
    std::lock_guard lock(m_);
    const std::string name(key);
    std::optional<nlohmann::json> earlier;
    if (auto it = data_.find(name); it != data_.end()) earlier = std::move(*it);
    const bool was_unsaved = unsaved_;
    data_[name] = std::move(value);
    unsaved_ = true;
    Status s = save_locked();
    if (!s) {
      if (earlier)
        data_[name] = std::move(*earlier);
      else
        data_.erase(name);
      unsaved_ = was_unsaved;
    }
    return s;
  }

  // The save when the application exits. A file that holds what this run last
  // read or wrote is left alone: another instance (one started for a login
  // link, say) may have written it since, and rewriting it from this run's
  // memory would lose that write.
  void save_at_exit() {
    std::lock_guard lock(m_);
    if (unsaved_ || (file_differs_ && read_file(path_) == loaded_text_)) (void)save_locked();
  }

 private:
  Status save_locked() {
    auto written = files::write_atomically(path_, render_store_file(data_));
    if (!written) return make_error(written.error().text());
    unsaved_ = file_differs_ = false;
    return {};
  }

  static std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    if (!in.good() && !in.eof()) return std::nullopt;
    return ss.str();
  }

  void load() {
    // Saves of an earlier run that was killed may have left their temporary files.
    files::sweep_stale_temporaries(path_);
    // Until a save, the file does not hold this store unless it loads cleanly.
    file_differs_ = true;
    loaded_text_ = read_file(path_);
    if (!loaded_text_) return;
    const std::string& text = *loaded_text_;
    // Strict JSON with bounded nesting: a hand-edited or damaged file opens
    // as an empty store instead of exhausting the stack now or at the save.
    if (!utf8::is_valid(text)) return;
    auto parsed = json::parse_text(text);
    if (parsed && parsed->is_object()) {
      data_ = std::move(parsed.value());
      file_differs_ = false;
    }
  }

  std::filesystem::path path_;
  mutable std::mutex m_;
  nlohmann::json data_ = nlohmann::json::object();
  bool unsaved_ = false;       // changed in memory since the last good save
  bool file_differs_ = false;  // the file was missing or unreadable at load
  std::optional<std::string> loaded_text_;
};

}  // namespace

FileSettingsStore::FileSettingsStore(std::string identifier, std::vector<std::string> known_files)
    : identifier_(std::move(identifier)), known_files_(std::move(known_files)) {}

Status FileSettingsStore::initialize(const AppHandle& app, const nlohmann::json&) {
  identifier_ = app.config().package.identifier;
  auto dir = data_dir();
  if (!dir || known_files_.empty()) return {};
  std::vector<std::filesystem::path> paths;
  for (const auto& name : known_files_)
    if (is_plain_store_name(name)) paths.push_back(*dir / name);
  // On the runtime: the start does not wait for the folder.
  boost::asio::post(app.runtime().executor(), [paths = std::move(paths)] {
    for (const auto& path : paths) files::sweep_stale_temporaries(path);
  });
  return {};
}

Result<std::filesystem::path> FileSettingsStore::data_dir() const {
  auto home = paths::data_home();
  if (!home) return make_error(home.error());
  return *home / identifier_;
}

Result<std::shared_ptr<Store>> FileSettingsStore::open(std::string_view file_name) {
  if (!is_plain_store_name(file_name)) return make_error("invalid store path: " + std::string(file_name));
  std::lock_guard lock(m_);
  if (auto it = stores_.find(file_name); it != stores_.end()) return it->second;
  auto dir = data_dir();
  if (!dir) return make_error(dir.error());
  auto store = std::make_shared<FileStore>(*dir / std::string(file_name));
  stores_.emplace(std::string(file_name), store);
  return std::shared_ptr<Store>(store);
}

void FileSettingsStore::on_exit() {
  std::map<std::string, std::shared_ptr<Store>, std::less<>> stores;
  {
    std::lock_guard lock(m_);
    stores = stores_;
  }
  // Every store here was made by open(); failures are not reported to anyone.
  for (auto& [name, store] : stores) static_cast<FileStore&>(*store).save_at_exit();
}

}  // namespace brevalon::shell
