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
// Secret Service (libsecret) when a keyring answers on the session bus within
// a few seconds, else in "storage.key" (0600, folder 0700) under
// $XDG_CONFIG_HOME/com.brevalon.desktop. Once that file exists it is used
// from then on, so every process of the user agrees on one key.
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

// The key file's path (for tests and diagnostics).
Result<std::string> key_file_path();

}  // namespace brevalon::secrets
