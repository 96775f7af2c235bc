/*
 * Makes throwaway Ed25519 key pairs and writes public keys and signatures as minisign text, using
 * libsodium. A key's random id goes into both the public key and each signature, which is how a
 * reader matches the two. A signature file carries two signatures: one of the data or its digest,
 * and one that binds the trusted comment to the first.
 */
#include "integration/support/minisign_test_key.hpp"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace brevalon::test {

std::string base64(const std::string& bytes) {
  // The length libsodium reports includes a terminating NUL, which is removed again below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

MinisignTestKey MinisignTestKey::generate() {
  // A result of 1 means the library was already initialised, so only negative values are failures.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  MinisignTestKey k;
  crypto_sign_keypair(k.pk.data(), k.sk.data());
  randombytes_buf(k.id.data(), k.id.size());
  return k;
}

std::string MinisignTestKey::public_key() const {
  static const char* hex = "0123456789ABCDEF";
  std::string id_hex;
  // The comment shows the id from its last byte to its first, as a little-endian number: bytes 01
  // 00 00 00 00 00 00 00 give 0000000000000001.
  for (int i = 7; i >= 0; --i) {
    id_hex.push_back(hex[id[i] >> 4]);
    id_hex.push_back(hex[id[i] & 15]);
  }
  // The key line encodes 2 + 8 + 32 = 42 bytes as 56 characters. With the 57 characters of the
  // comment line and the final newline, the file has 114 bytes, which the outer base64 turns into
  // 152.
  const std::string raw = std::string("Ed") + std::string(id.begin(), id.end()) + std::string(pk.begin(), pk.end());
  return base64("untrusted comment: minisign public key: " + id_hex + "\n" + base64(raw) + "\n");
}

std::string MinisignTestKey::sign_file(const std::string& data, bool prehashed,
                                       const std::string& trusted_comment) const {
  std::array<unsigned char, 64> sig{};
  if (prehashed) {
    std::array<unsigned char, 64> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), sk.data());
  } else {
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         sk.data());
  }
  // The second signature covers the 64 raw bytes of the first followed by the comment, so changing
  // either one breaks it.
  std::string global_msg(sig.begin(), sig.end());
  global_msg += trusted_comment;
  std::array<unsigned char, 64> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                       global_msg.size(), sk.data());
  const std::string sig_line =
      std::string(prehashed ? "ED" : "Ed") + std::string(id.begin(), id.end()) + std::string(sig.begin(), sig.end());
  return "untrusted comment: signature from minisign secret key\n" + base64(sig_line) +
         "\ntrusted comment: " + trusted_comment + "\n" + base64(std::string(global.begin(), global.end())) + "\n";
}

}  // namespace brevalon::test
