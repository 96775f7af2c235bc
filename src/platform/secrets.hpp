// Secrets at rest: the login token and the OBS password are written to the
// store files only in protected form.
//
// Protected form: "bvp1:" followed by standard base64 (with padding) of
//   24-byte random nonce || XChaCha20-Poly1305 ciphertext with its 16-byte tag,
// the associated data naming where the value is kept, so a protected token
// cannot be passed off as the password or the other way round.
//
// A stored value without the "bvp1:" prefix is plain, as earlier versions
// wrote it, and is taken as it is. A value with the prefix that cannot be
// opened (another user's file, a lost or replaced key, damage) reads as
// absent; the next write replaces it.
//
// The 32-byte key is per user and lives outside the store files: in the
// Secret Service (libsecret), with a marker file "storage.keyring" saying so,
// or in "storage.key" (0600, folder 0700) under
// $XDG_CONFIG_HOME/com.brevalon.desktop when no keyring is there. Where it
// lives is settled once: the key file, once there, is used from then on, and
// a key in the keyring is never replaced by a second one while it may still
// exist. A keyring that does not answer in time, is locked or is not running
// makes the key unavailable for the rest of the run: protected values then
// read as absent, and writers fail, so that nothing stored is replaced.
#pragma once

#include "platform/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace brevalon::secrets {

enum class Purpose { LoginToken, ObsPassword };

inline constexpr std::string_view kProtectedPrefix = "bvp1:";

bool is_protected(std::string_view stored);

// The protected form of plain; fails only when no key can be had (the text
// never carries the secret).
Result<std::string> protect(std::string_view plain, Purpose purpose);

// The plain text of a stored value: a plain value as it is, a protected one
// opened; none when a protected value cannot be opened.
std::optional<std::string> unprotect(std::string_view stored, Purpose purpose);

// Fails, with the text protect() would give, when this run found the key
// unavailable: a writer of a value that is normally protected (even an empty
// one) must not replace what is stored then.
Status check_key_not_withheld();

// The key file's path (for tests and diagnostics).
Result<std::string> key_file_path();

}  // namespace brevalon::secrets
