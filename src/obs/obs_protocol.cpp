/*
 * Computes the obs-websocket login proof from password, salt and challenge, and maps numeric
 * request status codes to their names. Both are pure functions over their arguments and a constant
 * table, so they need no call order and share no mutable state. The proof is built by running one
 * hash-and-encode helper twice, the second time over the first one's text.
 */
#include "obs/obs_protocol.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <utility>

namespace brevalon::obs {
namespace {

std::string sha256_base64(std::string_view data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &len, EVP_sha256(), nullptr);
  // 32 bytes encode to 44 characters plus the terminating NUL.
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> out{};
  // The returned length leaves out the NUL: 32 digest bytes give n = 44, while the buffer holds
  // 45.
  const int n = EVP_EncodeBlock(out.data(), digest.data(), static_cast<int>(len));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
}

constexpr std::pair<std::int64_t, std::string_view> kStatusNames[] = {
    {0, "Unknown"},
    {10, "NoError"},
    {100, "Success"},
    {203, "MissingRequestType"},
    {204, "UnknownRequestType"},
    {205, "GenericError"},
    {206, "UnsupportedRequestBatchExecutionType"},
    {207, "NotReady"},
    {300, "MissingRequestField"},
    {301, "MissingRequestData"},
    {400, "InvalidRequestField"},
    {401, "InvalidRequestFieldType"},
    {402, "RequestFieldOutOfRange"},
    {403, "RequestFieldEmpty"},
    {404, "TooManyRequestFields"},
    {500, "OutputRunning"},
    {501, "OutputNotRunning"},
    {502, "OutputPaused"},
    {503, "OutputNotPaused"},
    {504, "OutputDisabled"},
    {505, "StudioModeActive"},
    {506, "StudioModeNotActive"},
    {600, "ResourceNotFound"},
    {601, "ResourceAlreadyExists"},
    {602, "InvalidResourceType"},
    {603, "NotEnoughResources"},
    {604, "InvalidResourceState"},
    {605, "InvalidInputKind"},
    {606, "ResourceNotConfigurable"},
    {607, "InvalidFilterKind"},
    {700, "ResourceCreationFailed"},
    {701, "ResourceActionFailed"},
    {702, "RequestProcessingFailed"},
    {703, "CannotAct"},
};

}  // namespace

std::string authentication_string(std::string_view password, std::string_view salt, std::string_view challenge) {
  std::string secret_input;
  secret_input.reserve(password.size() + salt.size());
  secret_input.append(password).append(salt);
  // The challenge is appended to this 44-character base64 text, not to the 32 raw digest bytes;
  // hashing the raw bytes would give a different proof.
  const std::string secret = sha256_base64(secret_input);
  return sha256_base64(secret + std::string(challenge));
}

std::optional<std::string_view> request_status_name(std::int64_t code) {
  // The codes have gaps, so the table is searched by value, not indexed: 203 gives
  // "MissingRequestType", 208 gives none. The returned view points at a string literal and stays
  // valid.
  for (const auto& [value, name] : kStatusNames)
    if (value == code) return name;
  return std::nullopt;
}

}  // namespace brevalon::obs
