// The secret vault: records kept in libsodium guarded memory (guard pages,
// locked, inaccessible while unused), saved as an encrypted snapshot file in
// the data directory under a key made from a password by the hash function
// the program registers.
//
// Page commands ("plugin:vault|…"), each naming its snapshot by a plain file name:
//   initialize {snapshotPath, password}                 → null
//   get_store_record {snapshotPath, client, key}        → [bytes…] or null
//   save_store_record {snapshotPath, client, key, value:[bytes…]} → null
//   remove_store_record {snapshotPath, client, key}     → null
//   save {snapshotPath}                                 → null
#pragma once

#include "shell/plugin.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace brevalon::shell {

using PasswordHash = std::function<std::vector<std::uint8_t>(std::string_view password)>;

// Bytes in their own guarded allocation, readable only inside read().
class GuardedBytes {
 public:
  explicit GuardedBytes(std::span<const std::uint8_t> data);
  ~GuardedBytes();
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  std::size_t size() const { return size_; }
  // Unlocks the pages for reading while fn runs. Callers serialise access.
  void read(const std::function<void(std::span<const std::uint8_t>)>& fn) const;

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

class SecretVault : public Plugin {
 public:
  explicit SecretVault(PasswordHash hash);
  std::string_view name() const override { return "vault"; }
  Status initialize(const AppHandle& app, const nlohmann::json& settings) override;
  void handle(PluginCall& call) override;
  void on_exit() override;

 private:
  struct Vault {
    std::unique_ptr<GuardedBytes> key;
    std::map<std::string, std::map<std::string, std::unique_ptr<GuardedBytes>>> records;  // client → key → value
  };
  Result<std::string> handle_locked(const std::string& command, const nlohmann::json& args);
  Result<std::string> open_vault(const std::string& path, const std::string& password);
  Status save_vault(const std::string& path, const Vault& vault);

  PasswordHash hash_;
  std::string identifier_;
  std::mutex m_;
  std::map<std::string, Vault> vaults_;  // by snapshot file name
};

}  // namespace brevalon::shell
