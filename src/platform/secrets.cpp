#include "platform/secrets.hpp"

#include "platform/atomic_file.hpp"
#include "platform/glib_ptr.hpp"
#include "platform/paths.hpp"
#include "platform/utf8.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sodium.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace brevalon::secrets {
namespace {

using Key = std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES>;

constexpr const char* kFolder = "com.brevalon.desktop";  // the application identifier
constexpr const char* kKeyFile = "storage.key";
// Present while the key lives in the Secret Service.
constexpr const char* kKeyringMarker = "storage.keyring";
constexpr auto kKeyringDeadline = std::chrono::seconds(3);
constexpr const char* kCannotKeep = "cannot keep the storage key: ";

const char* associated_data(Purpose p) {
  switch (p) {
    case Purpose::LoginToken: return "auth.dat/token";
    case Purpose::ObsPassword: return "config.bin/desktop_config/obs_password";
  }
  return "";
}

bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// --- Secret Service ---------------------------------------------------------------

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "com.brevalon.desktop.StorageKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

void free_items(GList* items) { g_list_free_full(items, g_object_unref); }
using ItemList = glib::Owned<GList, free_items>;
using Attributes = glib::Owned<GHashTable, g_hash_table_unref>;
using SecretText = glib::Owned<SecretValue, secret_value_unref>;

// The session bus address without autolaunching a bus.
std::optional<std::string> session_bus_address() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return std::string(a);
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r == '/') {
    const std::string socket = std::string(r) + "/bus";
    struct stat st {};
    // GLib, and so libsecret, falls back to the same socket.
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
  }
  return std::nullopt;
}

bool decode_key(const char* b64, Key& out) {
  std::size_t len = 0;
  return sodium_base642bin(out.data(), out.size(), b64, std::strlen(b64), nullptr, &len, nullptr,
                           sodium_base64_VARIANT_ORIGINAL) == 0 &&
         len == out.size();
}

// What the keyring said about the key.
struct KeyringAnswer {
  enum class Kind {
    Found,      // key holds the key
    NoService,  // no Secret Service on the bus (none running, none to start)
    NotMade,    // the keyring has no key and could not keep a new one
    Unusable,   // no answer in time, locked, or an error: a key may be there
  } kind;
  Key key{};
  std::string problem;  // NotMade, Unusable
};

// Asks the keyring for the key and, when it definitely has none, has it keep a
// new one. Everything runs under one cancellable that a watchdog cancels at
// the deadline, so a silent or prompting keyring cannot hold the caller.
class KeyringSession {
 public:
  KeyringSession() : cancel_(g_cancellable_new()), watchdog_([this] { watch(); }) {}
  ~KeyringSession() {
    {
      std::lock_guard lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    watchdog_.join();
  }

  KeyringAnswer ask(const std::string& address) {
    if (auto present = service_present(address); !present) return present.error();
    glib::ErrorSlot error;
    auto service = glib::adopt(secret_service_get_sync(SECRET_SERVICE_NONE, cancel_.get(), error.out()));
    if (!service) return unusable(error);
    const Attributes attributes(secret_attributes_build(key_schema(), "purpose", "storage-key", nullptr));

    // Locked items are listed too (and no prompt comes up): one that cannot
    // be opened is still a key that must not be replaced.
    auto found = find(service.get(), attributes.get());
    if (found.kind != KeyringAnswer::Kind::NotMade) return found;

    Key fresh{};
    randombytes_buf(fresh.data(), fresh.size());
    char b64[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, fresh.data(), fresh.size(), sodium_base64_VARIANT_ORIGINAL);
    const SecretText value(secret_value_new(b64, -1, "text/plain"));
    sodium_memzero(b64, sizeof b64);
    sodium_memzero(fresh.data(), fresh.size());
    if (!secret_service_store_sync(service.get(), key_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                   "Brevalon Desktop storage key", value.get(), cancel_.get(), error.out())) {
      // Cancelled at the deadline the item may still have been made; then it
      // is found next time, and nothing was sealed with it yet.
      return KeyringAnswer{KeyringAnswer::Kind::NotMade, {}, describe(error)};
    }
    // Another process may have stored its key at the same moment: use what is there.
    return find(service.get(), attributes.get());
  }

 private:
  void watch() {
    std::unique_lock lock(m_);
    if (!cv_.wait_for(lock, kKeyringDeadline, [&] { return done_; })) g_cancellable_cancel(cancel_.get());
  }

  std::string describe(const glib::ErrorSlot& error) const {
    if (g_cancellable_is_cancelled(cancel_.get())) return "the keyring did not answer in time";
    return "the keyring failed: " + error.message("unknown error");
  }
  KeyringAnswer unusable(const glib::ErrorSlot& error) const {
    return KeyringAnswer{KeyringAnswer::Kind::Unusable, {}, describe(error)};
  }

  // Whether org.freedesktop.secrets is on the bus or can be started there.
  Result<std::monostate, KeyringAnswer> service_present(const std::string& address) {
    glib::ErrorSlot error;
    auto bus = glib::adopt(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel_.get(), error.out()));
    if (!bus) {
      if (g_cancellable_is_cancelled(cancel_.get())) return unusable(error);
      return KeyringAnswer{KeyringAnswer::Kind::NoService, {}, {}};
    }
    const auto ask_bus = [&](const char* method, GVariant* args) {
      return glib::Variant(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", method, args, nullptr,
                                                       G_DBUS_CALL_FLAGS_NONE, 1000, cancel_.get(), error.out()));
    };
    if (auto r = ask_bus("NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"))) {
      gboolean owned = FALSE;
      g_variant_get(r.get(), "(b)", &owned);
      if (owned) return std::monostate{};
    } else {
      return unusable(error);
    }
    if (auto r = ask_bus("ListActivatableNames", nullptr)) {
      GVariantIter* raw_iter = nullptr;
      const gchar* name = nullptr;
      g_variant_get(r.get(), "(as)", &raw_iter);
      const glib::VariantIter names(raw_iter);
      while (g_variant_iter_loop(names.get(), "&s", &name))
        if (std::strcmp(name, "org.freedesktop.secrets") == 0) return std::monostate{};
    } else {
      return unusable(error);
    }
    return KeyringAnswer{KeyringAnswer::Kind::NoService, {}, {}};
  }

  // The stored key; NotMade when the keyring holds none (or only a damaged one).
  KeyringAnswer find(SecretService* service, GHashTable* attributes) {
    glib::ErrorSlot error;
    const ItemList items(
        secret_service_search_sync(service, key_schema(), attributes, SECRET_SEARCH_ALL, cancel_.get(), error.out()));
    if (error) return unusable(error);
    if (!items) return KeyringAnswer{KeyringAnswer::Kind::NotMade, {}, "the keyring holds no key"};
    auto* item = static_cast<SecretItem*>(items.get()->data);
    if (secret_item_get_locked(item)) {
      GList one{item, nullptr, nullptr};
      const gint unlocked = secret_service_unlock_sync(service, &one, cancel_.get(), nullptr, error.out());
      if (unlocked < 1 || secret_item_get_locked(item)) {
        if (error) return unusable(error);
        return KeyringAnswer{KeyringAnswer::Kind::Unusable, {}, "the keyring is locked"};
      }
    }
    if (!secret_item_load_secret_sync(item, cancel_.get(), error.out())) return unusable(error);
    const SecretText value(secret_item_get_secret(item));
    const gchar* text = value ? secret_value_get_text(value.get()) : nullptr;
    if (!value) return KeyringAnswer{KeyringAnswer::Kind::Unusable, {}, "the keyring is locked"};
    KeyringAnswer answer{KeyringAnswer::Kind::Found, {}, {}};
    // A damaged item sealed nothing that can still be opened: replaced like a damaged file.
    if (!text || !decode_key(text, answer.key)) return KeyringAnswer{KeyringAnswer::Kind::NotMade, {}, "damaged key"};
    return answer;
  }

  glib::Object<GCancellable> cancel_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watchdog_;
};

// --- key file -----------------------------------------------------------------------

Result<std::filesystem::path> key_path() {
  auto home = paths::config_home();
  if (!home) return make_error(home.error());
  return *home / kFolder / kKeyFile;
}

std::optional<Key> read_key_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Key k{};
  unsigned char extra = 0;
  const ssize_t n = ::read(fd, k.data(), k.size());
  const ssize_t more = ::read(fd, &extra, 1);
  ::close(fd);
  if (n != static_cast<ssize_t>(k.size()) || more != 0) return std::nullopt;
  return k;
}

// Writes a new key file; when `replace` is false and another process made
// one first, that one wins.
Result<Key> create_key_file(const std::filesystem::path& path, bool replace) {
  Key k{};
  randombytes_buf(k.data(), k.size());
  files::AtomicWrite how;
  how.replace = replace;
  auto written =
      files::write_atomically(path, std::string_view(reinterpret_cast<const char*>(k.data()), k.size()), how);
  sodium_memzero(k.data(), k.size());
  if (!written) {
    if (!replace && written.error().code == EEXIST) {
      if (auto other = read_key_file(path)) return *other;
    }
    return make_error(written.error().text());
  }
  if (auto kept = read_key_file(path)) return *kept;
  return make_error("the key file cannot be read back");
}

// Holds the key folder's lock, so that processes of the user settle where the
// key lives one at a time. Best effort: without the folder, nobody is locked out.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Another process holds it for at most its keyring deadline.
    for (int i = 0; i < 300 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// The key, or why there is none for this run.
struct KeyState {
  std::optional<Key> key;
  std::string problem;
};

KeyState from_file(const std::filesystem::path& path, bool replace) {
  auto made = create_key_file(path, replace);
  if (!made) return KeyState{std::nullopt, made.error()};
  return KeyState{*made, {}};
}

// Where the key lives is settled once and kept: the key file, once there, is
// used from then on; a key in the keyring leaves a marker beside it, so that a
// keyring that is slow, locked or not running makes the key unavailable for a
// while instead of making a second key. A new key is made only where no key
// can exist: no keyring and no marker, or a keyring that answered it has none.
KeyState resolve_key(const std::filesystem::path& path) {
  const std::filesystem::path marker = path.parent_path() / kKeyringMarker;
  FolderLock lock(path.parent_path());
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    // A damaged file: what it sealed is lost anyway.
    if (auto key = read_key_file(path)) return KeyState{key, {}};
    return from_file(path, true);
  }
  const bool marked = std::filesystem::exists(marker, ec);
  const auto address = session_bus_address();
  KeyringAnswer answer{KeyringAnswer::Kind::NoService, {}, {}};
  if (address) answer = KeyringSession().ask(*address);
  switch (answer.kind) {
    case KeyringAnswer::Kind::Found:
      if (!marked) {
        files::AtomicWrite how;
        (void)files::write_atomically(marker, "The storage key is kept in the Secret Service.\n", how);
      }
      return KeyState{answer.key, {}};
    case KeyringAnswer::Kind::NoService:
      if (marked) return KeyState{std::nullopt, "it is kept in a Secret Service keyring, and none is running"};
      return from_file(path, false);
    case KeyringAnswer::Kind::NotMade: {
      // The keyring has no key: nothing sealed so far can be opened, and the
      // file takes over.
      KeyState state = from_file(path, false);
      if (state.key) std::filesystem::remove(marker, ec);
      return state;
    }
    case KeyringAnswer::Kind::Unusable: break;
  }
  return KeyState{std::nullopt, answer.problem};
}

std::mutex g_key_mutex;
// By key-file path, so a changed config home gets its own key. A key that
// was unavailable stays so for the run: readers see no value, writers fail.
std::map<std::string, KeyState> g_keys;

Result<Key> current_key() {
  if (!sodium_ready()) return make_error("the cryptography library failed to start");
  auto path = key_path();
  if (!path) return make_error(path.error());
  std::lock_guard lock(g_key_mutex);
  auto it = g_keys.find(path->string());
  if (it == g_keys.end()) it = g_keys.emplace(path->string(), resolve_key(*path)).first;
  if (!it->second.key) return make_error(kCannotKeep + it->second.problem);
  return *it->second.key;
}

}  // namespace

bool is_protected(std::string_view stored) { return stored.starts_with(kProtectedPrefix); }

Result<std::string> protect(std::string_view plain, Purpose purpose) {
  auto key = current_key();
  if (!key) return make_error(key.error());
  const std::string ad = associated_data(purpose);
  std::vector<unsigned char> box(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() +
                                 crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  unsigned long long clen = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(box.data() + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &clen,
                                             reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                             reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nullptr,
                                             nonce, key->data());
  std::string b64(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.resize(std::strlen(b64.c_str()));
  return std::string(kProtectedPrefix) + b64;
}

std::optional<std::string> unprotect(std::string_view stored, Purpose purpose) {
  if (!is_protected(stored)) return std::string(stored);
  const std::string_view b64 = stored.substr(kProtectedPrefix.size());
  if (b64.empty()) return std::nullopt;  // libsodium takes no null buffers
  std::vector<unsigned char> box(b64.size());
  std::size_t len = 0;
  if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  constexpr std::size_t overhead =
      crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;
  if (len < overhead) return std::nullopt;
  auto key = current_key();
  if (!key) return std::nullopt;
  const std::string ad = associated_data(purpose);
  std::string plain(len - overhead, '\0');
  unsigned long long plen = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &plen, nullptr,
          box.data() + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, len - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
          reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), box.data(), key->data()) != 0)
    return std::nullopt;
  plain.resize(plen);
  if (!utf8::is_valid(plain)) return std::nullopt;
  return plain;
}

Status check_key_not_withheld() {
  auto path = key_path();
  if (!path) return {};
  std::lock_guard lock(g_key_mutex);
  if (auto it = g_keys.find(path->string()); it != g_keys.end() && !it->second.key)
    return make_error(kCannotKeep + it->second.problem);
  return {};
}

Result<std::string> key_file_path() {
  auto p = key_path();
  if (!p) return make_error(p.error());
  return p->string();
}

}  // namespace brevalon::secrets
