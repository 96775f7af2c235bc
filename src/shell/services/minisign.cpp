/*
 * Turns minisign key and signature texts into fixed-size binary fields and checks a block of data
 * against them with libsodium. Both parsers split the text into lines, decode the base64 ones and
 * test length and algorithm letters before copying. Their results meet in verify, which compares
 * key ids, then checks the file signature, then the global signature that covers the trusted
 * comment. A failure at any step comes back as an error text, and no state is kept between calls.
 */
#include "shell/services/minisign.hpp"

#include <sodium.h>

#include <vector>

namespace brevalon::shell::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Strict decoding: no characters are skipped, so a stray space or line break fails. The buffer is
// rounded up, e.g. 56 characters get 45 bytes for 42 decoded ones, and is then cut to the real
// length.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can report success after stopping early; comparing end with
  // the end of the input rejects trailing characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return make_error("invalid base64");
  out.resize(len);
  return out;
}

// The views point into the caller's text, which must outlive them. A final newline adds no empty
// line, but blank lines in the middle are kept, so positions still count.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return lines;
}

// sodium_init returns 1 when it has already run, so repeated calls count as success.
bool init_sodium() { return sodium_init() >= 0; }

}  // namespace

std::string key_id_hex(const KeyId& id) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The id is stored least significant byte first, so bytes 01 02 … 08 print as 0807060504030201.
  for (int i = 7; i >= 0; --i) {
    out.push_back(digits[id[i] >> 4]);
    out.push_back(digits[id[i] & 15]);
  }
  return out;
}

Result<PublicKey> parse_public_key(std::string_view base64_key_file) {
  if (!init_sodium()) return make_error("libsodium could not be initialised");
  auto file = base64_decode(base64_key_file);
  if (!file) return make_error("the updater's public key is not valid base64");
  const std::string text(file->begin(), file->end());
  auto lines = lines_of(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted))
    return make_error("the updater's public key is not a minisign public key");
  auto raw = base64_decode(lines[1]);
  // 42 bytes are 2 algorithm letters, 8 of key id and 32 of key. The size test comes first, since
  // the indexing and the fixed-size copies below rely on it.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return make_error("the updater's public key is not a minisign Ed25519 public key");
  PublicKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

Result<Signature> parse_signature(std::string_view text) {
  // Declared outside the branch because text, and later the lines, may point into it.
  std::string decoded;
  if (!text.starts_with(kUntrusted)) {
    auto raw = base64_decode(text);
    if (!raw) return make_error("the update's signature is not a minisign signature");
    decoded.assign(raw->begin(), raw->end());
    text = decoded;
  }
  auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return make_error("the update's signature is not a minisign signature");
  auto sig = base64_decode(lines[1]);
  // 74 bytes are 2 letters, 8 of key id and 64 of signature.
  if (!sig || sig->size() != 74 || (*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D'))
    return make_error("the update's signature uses an unknown format");
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64)
    return make_error("the update's signature has no valid trusted-comment signature");
  Signature s;
  s.prehashed = (*sig)[1] == 'D';
  std::copy(sig->begin() + 2, sig->begin() + 10, s.key_id.begin());
  std::copy(sig->begin() + 10, sig->end(), s.signature.begin());
  // Only the text after the prefix is kept, as the global signature does not cover the prefix.
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::copy(global->begin(), global->end(), s.global_signature.begin());
  return s;
}

Status verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> data) {
  if (!init_sodium()) return make_error("libsodium could not be initialised");
  // This only gives a clearer message for a wrong key; the proof is in the signature checks below.
  if (sodium_memcmp(key.key_id.data(), sig.key_id.data(), key.key_id.size()) != 0)
    return make_error("the update is signed with another key (key id " + key_id_hex(sig.key_id) + ", expected " +
                      key_id_hex(key.key_id) + ")");
  int bad;
  if (sig.prehashed) {
    // The full 64-byte unkeyed digest is needed: another length would give a different BLAKE2b
    // hash.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data());
  } else {
    bad = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (bad) return make_error("the update's signature does not match the downloaded file");
  // The trusted comment is signed together with the file signature.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  // The signed message is the 64 raw signature bytes followed directly by the comment, without
  // letters or key id.
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
    return make_error("the update's trusted comment does not match its signature");
  return {};
}

}  // namespace brevalon::shell::minisign
