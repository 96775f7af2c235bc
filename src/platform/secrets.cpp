#include "platform/secrets.hpp"

#include "platform/paths.hpp"
#include "platform/utf8.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sodium.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brevalon::secrets {
namespace {

using Key = std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES>;

constexpr const char* kFolder = "com.brevalon.desktop";  // the application identifier
constexpr const char* kKeyFile = "storage.key";
constexpr auto kKeyringDeadline = std::chrono::seconds(3);

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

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
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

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

// Looks the key up in the keyring, creating it there when it has none.
// Everything runs under one cancellable that a watchdog cancels at the
// deadline, so a silent or prompting keyring cannot hold the caller.
std::optional<Key> keyring_key(const std::string& address) {
  GCancellable* cancel = g_cancellable_new();
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, kKeyringDeadline, [&] { return done; })) g_cancellable_cancel(cancel);
  });

  std::optional<Key> result;
  [&] {
    GError* err = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel, &err);
    if (!bus) {
      g_clear_error(&err);
      return;
    }
    auto ask = [&](const char* method, GVariant* args) -> GVariant* {
      return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, cancel, nullptr);
    };
    bool present = false;
    if (GVariant* r = ask("NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"))) {
      gboolean owned = FALSE;
      g_variant_get(r, "(b)", &owned);
      present = owned;
      g_variant_unref(r);
    }
    if (!present) {
      if (GVariant* r = ask("ListActivatableNames", nullptr)) {
        GVariantIter* it = nullptr;
        const gchar* name = nullptr;
        g_variant_get(r, "(as)", &it);
        while (g_variant_iter_loop(it, "&s", &name))
          if (std::strcmp(name, "org.freedesktop.secrets") == 0) present = true;
        g_variant_iter_free(it);
        g_variant_unref(r);
      }
    }
    g_object_unref(bus);
    if (!present) return;

    auto lookup = [&]() -> std::optional<Key> {
      GError* e = nullptr;
      gchar* found = secret_password_lookup_sync(key_schema(), cancel, &e, "purpose", "storage-key", nullptr);
      g_clear_error(&e);
      if (!found) return std::nullopt;
      Key k{};
      const bool ok = decode_key(found, k);
      secret_password_free(found);
      if (!ok) return std::nullopt;
      return k;
    };
    if (auto k = lookup()) {
      result = k;
      return;
    }
    if (g_cancellable_is_cancelled(cancel)) return;
    Key fresh{};
    randombytes_buf(fresh.data(), fresh.size());
    char b64[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, fresh.data(), fresh.size(), sodium_base64_VARIANT_ORIGINAL);
    GError* e = nullptr;
    const gboolean stored = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT,
                                                       "Brevalon Desktop storage key", b64, cancel, &e, "purpose",
                                                       "storage-key", nullptr);
    g_clear_error(&e);
    sodium_memzero(b64, sizeof b64);
    // Another process may have stored its key at the same moment: use what is there.
    if (stored) result = lookup();
  }();

  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  g_object_unref(cancel);
  return result;
}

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
  const auto dir = path.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return make_error(os_error(ec.value()));
  ::chmod(dir.c_str(), 0700);
  std::string tmp = (dir / ".storage.key.XXXXXX").string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return make_error(os_error(errno));
  Key k{};
  randombytes_buf(k.data(), k.size());
  const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, k.data(), k.size()) == static_cast<ssize_t>(k.size()) &&
                       ::fsync(fd) == 0;
  const int write_err = errno;
  ::close(fd);
  if (!written) {
    ::unlink(tmp.c_str());
    return make_error(os_error(write_err));
  }
  int rc = replace ? ::rename(tmp.c_str(), path.c_str()) : ::link(tmp.c_str(), path.c_str());
  const int err = errno;
  if (!replace) ::unlink(tmp.c_str());
  if (rc != 0) {
    if (replace) ::unlink(tmp.c_str());
    if (!replace && err == EEXIST) {
      if (auto other = read_key_file(path)) return *other;
    }
    return make_error(os_error(err));
  }
  return k;
}

std::mutex g_key_mutex;
std::map<std::string, Key> g_keys;  // by key-file path, so a changed config home gets its own key

Result<Key> current_key() {
  if (!sodium_ready()) return make_error("the cryptography library failed to start");
  auto path = key_path();
  if (!path) return make_error(path.error());
  std::lock_guard lock(g_key_mutex);
  if (auto it = g_keys.find(path->string()); it != g_keys.end()) return it->second;
  std::optional<Key> key;
  bool replace = false;
  if (std::filesystem::exists(*path)) {
    key = read_key_file(*path);
    replace = !key;  // damaged: values made with it are lost anyway
  } else if (auto address = session_bus_address()) {
    key = keyring_key(*address);
  }
  if (!key) {
    auto made = create_key_file(*path, replace);
    if (!made) return make_error("cannot keep the storage key: " + made.error());
    key = *made;
  }
  g_keys[path->string()] = *key;
  return *key;
}

}  // namespace

bool is_protected(std::string_view stored) { return stored.substr(0, kProtectedPrefix.size()) == kProtectedPrefix; }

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
  std::vector<unsigned char> box(b64.size());
  std::size_t len = 0;
  if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  constexpr std::size_t overhead = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;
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

Result<std::string> key_file_path() {
  auto p = key_path();
  if (!p) return make_error(p.error());
  return p->string();
}

}  // namespace brevalon::secrets
