// The OBS connection record: the last connect's target and the open client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace brevalon::obs {
class ObsClient;
}

namespace brevalon {

struct ObsManager {
  std::string host = "localhost";
  std::uint16_t port = 4455;
  std::string password;
  std::shared_ptr<obs::ObsClient> client;  // none while not connected
};

}  // namespace brevalon
