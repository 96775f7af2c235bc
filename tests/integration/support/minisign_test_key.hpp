// Minisign key pairs and signatures made in the test (libsodium), in the
// public file formats the updater reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace brevalon::test {

std::string base64(const std::string& bytes);

struct MinisignTestKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> pk{};
  std::array<std::uint8_t, 64> sk{};

  static MinisignTestKey generate();
  // base64 of the public-key file (152 characters), as the build carries it.
  std::string public_key() const;
  // The signature file's text; prehashed = "ED" (BLAKE2b-512), else "Ed".
  std::string sign_file(const std::string& data, bool prehashed,
                        const std::string& trusted_comment = "timestamp:1700000000\tfile:brevalon-desktop") const;
};

}  // namespace brevalon::test
