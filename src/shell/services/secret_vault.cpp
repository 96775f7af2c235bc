/*
 * Keeps byte records per client in named vaults, held in guarded memory and sealed on disk with a
 * key derived from a password. A page call passes through handle, which takes the lock, to
 * handle_locked, which picks the vault by its file name. A vault must be opened with "initialize"
 * before other commands reach it. Changes stay in memory until "save" encrypts the whole vault
 * into its snapshot, which open_vault decrypts the next time.
 */
#include "shell/services/secret_vault.hpp"

#include "platform/atomic_file.hpp"
#include "platform/paths.hpp"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace brevalon::shell {
namespace {

// Starts every snapshot. The file is this tag, the nonce, then the secretbox output (MAC and
// ciphertext).
constexpr std::string_view kMagic = "BRVAULT1";

// The name is appended to the application's data directory, so separators and dot names, which
// could lead out of it, are refused. A NUL would cut the name short at the system call.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Result<std::string> text_arg(const nlohmann::json& args, const char* key) {
  if (!args.contains(key) || !args[key].is_string()) return make_error(std::string("missing required key ") + key);
  return args[key].get<std::string>();
}

// A scratch buffer in guarded memory, wiped and freed with its scope.
struct Scratch {
  std::uint8_t* p;
  std::size_t n;
  // A size of 0 still allocates one byte, while n keeps the requested size.
  explicit Scratch(std::size_t size) : p(static_cast<std::uint8_t*>(sodium_malloc(size ? size : 1))), n(size) {}
  ~Scratch() { sodium_free(p); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// Writes least significant byte first on any machine and moves the cursor on: 258 becomes 02 01 00
// 00.
void put_u32(std::uint8_t*& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) *out++ = static_cast<std::uint8_t>(v >> (8 * i));
}

// Counterpart of put_u32. With fewer than 4 bytes left it returns false and leaves the cursor
// where it was.
bool get_u32(const std::uint8_t*& in, const std::uint8_t* end, std::uint32_t& v) {
  if (end - in < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(*in++) << (8 * i);
  return true;
}

}  // namespace

GuardedBytes::GuardedBytes(std::span<const std::uint8_t> data) : size_(data.size()) {
  data_ = static_cast<std::uint8_t*>(sodium_malloc(size_ ? size_ : 1));
  if (!data_) throw std::bad_alloc();
  if (size_) std::memcpy(data_, data.data(), size_);
  // The pages stay inaccessible except during read, so a stray access faults instead of leaking
  // the bytes.
  sodium_mprotect_noaccess(data_);
}

GuardedBytes::~GuardedBytes() {
  sodium_mprotect_readwrite(data_);
  sodium_free(data_);  // wipes before it frees
}

// The span is valid only inside fn. Do not nest reads of the same object: the inner one locks the
// pages again while the outer still uses them. Page protection is shared state, so callers here
// hold the vault's lock.
void GuardedBytes::read(const std::function<void(std::span<const std::uint8_t>)>& fn) const {
  sodium_mprotect_readonly(data_);
  fn(std::span<const std::uint8_t>(data_, size_));
  sodium_mprotect_noaccess(data_);
}

SecretVault::SecretVault(PasswordHash hash) : hash_(std::move(hash)) {}

Status SecretVault::initialize(const AppHandle& app, const nlohmann::json&) {
  if (sodium_init() < 0) return make_error("libsodium could not be initialised");
  if (!hash_) return make_error("the secret vault needs a password hash function");
  identifier_ = app.config().package.identifier;
  return {};
}

void SecretVault::on_exit() {
  std::lock_guard lock(m_);
  vaults_.clear();  // every record and key is wiped as it goes
}

void SecretVault::handle(PluginCall& call) {
  static const char* const kCommands[] = {"initialize", "get_store_record", "save_store_record", "remove_store_record",
                                          "save"};
  // Unknown commands go to the base class before the body is looked at.
  if (std::find(std::begin(kCommands), std::end(kCommands), call.command) == std::end(kCommands))
    return Plugin::handle(call);
  auto& inv = call.invocation;
  if (inv.body.is_raw() || !inv.body.json().is_object())
    return inv.responder->reject("invalid args for command " + call.command);
  // The lock covers the work but not the answer, so the responder runs without it. Hashing and
  // file access happen under the lock, and other vault calls wait for them.
  Result<std::string> r = [&] {
    std::lock_guard lock(m_);
    return handle_locked(call.command, inv.body.json());
  }();
  if (r)
    inv.responder->resolve(std::move(*r));
  else
    inv.responder->reject(r.error());
}

Result<std::string> SecretVault::handle_locked(const std::string& command, const nlohmann::json& args) {
  auto path = text_arg(args, "snapshotPath");
  if (!path) return make_error(path.error());
  if (!plain_file_name(*path)) return make_error("invalid snapshot path: " + *path);

  if (command == "initialize") {
    auto password = text_arg(args, "password");
    if (!password) return make_error(password.error());
    auto r = open_vault(*path, *password);
    // Wipes this copy of the password whether or not the vault opened, which is why the result is
    // held in r first.
    sodium_memzero(password->data(), password->size());
    return r;
  }
  auto it = vaults_.find(*path);
  if (it == vaults_.end()) return make_error("the vault " + *path + " is not initialized");
  Vault& vault = it->second;
  if (command == "save") {
    if (Status s = save_vault(*path, vault); !s) return make_error(s.error());
    return std::string("null");
  }

  auto client = text_arg(args, "client");
  if (!client) return make_error(client.error());
  auto key = text_arg(args, "key");
  if (!key) return make_error(key.error());
  // Creates an empty entry for a client seen for the first time, even on a read or removal;
  // save_vault writes nothing for it.
  auto& records = vault.records[*client];
  if (command == "get_store_record") {
    auto rec = records.find(*key);
    // A missing record answers null, while a stored empty one answers [].
    if (rec == records.end()) return std::string("null");
    std::string out = "[";
    rec->second->read([&out](std::span<const std::uint8_t> bytes) {
      // Builds a JSON array of numbers: bytes 7 and 255 give [7,255].
      for (std::size_t i = 0; i < bytes.size(); ++i) out += (i ? "," : "") + std::to_string(bytes[i]);
    });
    return out + "]";
  }
  if (command == "remove_store_record") {
    // Removing an absent key also succeeds. The snapshot keeps the record until the next save.
    records.erase(*key);
    return std::string("null");
  }
  // save_store_record
  if (!args.contains("value") || !args["value"].is_array()) return make_error("missing required key value");
  // The list is checked in full here before the record is replaced, so one bad element leaves the
  // old value untouched.
  Scratch value(args["value"].size());
  for (std::size_t i = 0; i < value.n; ++i) {
    const auto& b = args["value"][i];
    // Accepts whole numbers from 0 to 255; 256, -1 and 1.0 are refused.
    if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255)
      return make_error("invalid type for key value: expected a list of bytes");
    value.p[i] = static_cast<std::uint8_t>(b.get<std::int64_t>());
  }
  records[*key] = std::make_unique<GuardedBytes>(std::span<const std::uint8_t>(value.p, value.n));
  return std::string("null");
}

Result<std::string> SecretVault::open_vault(const std::string& path, const std::string& password) {
  std::vector<std::uint8_t> digest = hash_(password);
  // secretbox reads exactly this many key bytes from a bare pointer, so another length must not
  // get through.
  if (digest.size() != crypto_secretbox_KEYBYTES) {
    sodium_memzero(digest.data(), digest.size());
    return make_error("the vault's password hash has the wrong length");
  }
  auto key = std::make_unique<GuardedBytes>(digest);
  // The key now lives in guarded memory, so the copy in the ordinary vector is wiped.
  sodium_memzero(digest.data(), digest.size());

  // The snapshot is not read again here, so unsaved changes survive a second initialize.
  if (auto it = vaults_.find(path); it != vaults_.end()) {
    // Open already: only the same password may open it again.
    bool same = false;
    // Two different objects, so nesting their reads is fine. Both keys passed the length check
    // above, so a.size() fits b too.
    it->second.key->read([&](std::span<const std::uint8_t> a) {
      key->read([&](std::span<const std::uint8_t> b) { same = sodium_memcmp(a.data(), b.data(), a.size()) == 0; });
    });
    if (!same) return make_error("the vault " + path + " is already open with another password");
    return std::string("null");
  }

  auto dir = paths::data_home();
  if (!dir) return make_error(dir.error());
  const auto file = *dir / identifier_ / path;
  Vault vault;
  std::ifstream in(file, std::ios::binary);
  // Without a snapshot the vault starts empty, and no file appears until the first save.
  if (in) {
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string sealed = ss.str();
    const std::size_t head = kMagic.size() + crypto_secretbox_NONCEBYTES;
    // The size test also keeps the subtractions below from wrapping. The smallest valid file is 8
    // + 24 + 16 = 48 bytes, an empty vault.
    if (sealed.size() < head + crypto_secretbox_MACBYTES || !sealed.starts_with(kMagic))
      return make_error("the vault snapshot " + path + " is damaged");
    const auto* nonce = reinterpret_cast<const std::uint8_t*>(sealed.data()) + kMagic.size();
    const auto* cipher = nonce + crypto_secretbox_NONCEBYTES;
    const std::size_t cipher_len = sealed.size() - head;
    Scratch plain(cipher_len - crypto_secretbox_MACBYTES);
    int bad = 0;
    key->read([&](std::span<const std::uint8_t> k) {
      bad = crypto_secretbox_open_easy(plain.p, cipher, cipher_len, nonce, k.data());
    });
    // The MAC check fails alike for a wrong key and for altered bytes, so the message names both.
    if (bad) return make_error("the vault snapshot " + path + " cannot be opened: wrong password or damaged file");
    const std::uint8_t* p = plain.p;
    const std::uint8_t* end = plain.p + plain.n;
    while (p < end) {
      std::uint32_t lc = 0, lk = 0, lv = 0;
      // Each length is compared with the bytes left before the cursor moves, so a bad length
      // cannot carry p past the end.
      if (!get_u32(p, end, lc) || static_cast<std::size_t>(end - p) < lc)
        return make_error("the vault snapshot " + path + " is damaged");
      std::string client(reinterpret_cast<const char*>(p), lc);
      p += lc;
      if (!get_u32(p, end, lk) || static_cast<std::size_t>(end - p) < lk)
        return make_error("the vault snapshot " + path + " is damaged");
      std::string rkey(reinterpret_cast<const char*>(p), lk);
      p += lk;
      if (!get_u32(p, end, lv) || static_cast<std::size_t>(end - p) < lv)
        return make_error("the vault snapshot " + path + " is damaged");
      vault.records[client][rkey] = std::make_unique<GuardedBytes>(std::span<const std::uint8_t>(p, lv));
      p += lv;
    }
  }
  // The vault is registered only once everything has parsed; a failure above leaves vaults_
  // unchanged and initialize can be tried again.
  vault.key = std::move(key);
  vaults_.emplace(path, std::move(vault));
  return std::string("null");
}

Status SecretVault::save_vault(const std::string& path, const Vault& vault) {
  std::size_t total = 0;
  // Must match the writing loop below byte for byte, since that loop does not check bounds. The 12
  // is three 4-byte lengths: client "a", key "k" and a 2-byte value take 16.
  for (const auto& [client, records] : vault.records)
    for (const auto& [k, v] : records) total += 12 + client.size() + k.size() + v->size();
  Scratch plain(total);
  std::uint8_t* out = plain.p;
  for (const auto& [client, records] : vault.records)
    for (const auto& [k, v] : records) {
      put_u32(out, static_cast<std::uint32_t>(client.size()));
      // memcpy returns its destination, so adding the size gives the next write position.
      out = static_cast<std::uint8_t*>(std::memcpy(out, client.data(), client.size())) + client.size();
      put_u32(out, static_cast<std::uint32_t>(k.size()));
      out = static_cast<std::uint8_t*>(std::memcpy(out, k.data(), k.size())) + k.size();
      put_u32(out, static_cast<std::uint32_t>(v->size()));
      v->read([&out](std::span<const std::uint8_t> bytes) {
        if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
        out += bytes.size();
      });
    }
  // Only the tag, nonce and encrypted bytes go in here, so an ordinary string will do. 16 plain
  // bytes make a 64-byte file.
  std::string sealed(kMagic.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + total, '\0');
  std::memcpy(sealed.data(), kMagic.data(), kMagic.size());
  auto* nonce = reinterpret_cast<std::uint8_t*>(sealed.data()) + kMagic.size();
  // The key stays the same between saves, so each one needs a fresh nonce; reusing one would
  // expose relations between snapshots. It is stored unencrypted because opening needs it.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  vault.key->read([&](std::span<const std::uint8_t> k) {
    // Writes the MAC and then the ciphertext right behind the nonce, the layout open_vault
    // expects.
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, plain.p, plain.n, nonce, k.data());
  });

  auto dir = paths::data_home();
  if (!dir) return make_error(dir.error());
  // Through a temporary file and a rename, so a crash leaves the old snapshot.
  auto written = files::write_atomically(*dir / identifier_ / path, sealed);
  if (!written) return make_error(written.error().text());
  return {};
}

}  // namespace brevalon::shell
