// Verification of minisign signatures (the public file formats of the minisign
// tool) with libsodium: Ed25519 over the file ("Ed") or over its BLAKE2b-512
// hash ("ED"), plus the global signature over the trusted comment.
#pragma once

#include "platform/result.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brevalon::shell::minisign {

using KeyId = std::array<std::uint8_t, 8>;  // least significant byte first

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the file
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key as a build carries it: standard base64 of the public-key file
// ("untrusted comment: …\n<base64 of Ed|key id|key>\n").
Result<PublicKey> parse_public_key(std::string_view base64_key_file);

// A signature file, given as its text or as standard base64 of its text.
Result<Signature> parse_signature(std::string_view text);

// Both signatures must hold; the key ids must agree.
Status verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> data);

// The key id as minisign shows it: 16 upper-case hex digits, most significant first.
std::string key_id_hex(const KeyId& id);

}  // namespace brevalon::shell::minisign
