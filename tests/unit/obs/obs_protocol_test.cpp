/*
 * Checks two helpers of the OBS WebSocket protocol against fixed values: the authentication string
 * made from a password, salt and challenge, and the names of request status codes. Neither needs a
 * connection.
 */
#include "obs/obs_protocol.hpp"

#include <gtest/gtest.h>

namespace brevalon::obs {
namespace {

// Expected values computed independently (Python hashlib/base64).
TEST(ObsProtocol, AuthenticationString) {
  const char* salt = "lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI=";
  const char* challenge = "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=";
  EXPECT_EQ(authentication_string("supersecretpassword", salt, challenge),
            "1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=");
  EXPECT_EQ(authentication_string("", salt, challenge), "veXHKDbw5MimhUsmjIA5hzA9OTsXwns/OSeuVqRO1BI=");
  // The challenge is used as text, not decoded first: nine letters would not be a complete base64
  // string.
  EXPECT_EQ(authentication_string("pässwörd", "salt", "challenge"), "HZK1LOHwXrKlpnv1fuHj81RJp8bxl+oeaPku0dUbXTc=");
}

TEST(ObsProtocol, RequestStatusNames) {
  const std::pair<std::int64_t, const char*> named[] = {
      {0, "Unknown"},
      {10, "NoError"},
      {100, "Success"},
      {204, "UnknownRequestType"},
      {207, "NotReady"},
      {300, "MissingRequestField"},
      {404, "TooManyRequestFields"},
      {506, "StudioModeNotActive"},
      {600, "ResourceNotFound"},
      {607, "InvalidFilterKind"},
      {703, "CannotAct"},
  };
  for (const auto& [code, name] : named) EXPECT_EQ(request_status_name(code), std::string_view(name)) << code;
  // These codes lie between or beyond the named ones. They give an empty result, which differs
  // from code 0, whose name really is "Unknown".
  for (std::int64_t code : {-1, 1, 101, 208, 608, 704, 4009}) EXPECT_FALSE(request_status_name(code)) << code;
}

}  // namespace
}  // namespace brevalon::obs
