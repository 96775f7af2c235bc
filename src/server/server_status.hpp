// Whether the local server runs, and on which port, as the program records it.
#pragma once

#include <cstdint>

namespace brevalon {

struct ServerStatus {
  bool running = false;
  std::uint16_t port = 8990;
  bool operator==(const ServerStatus&) const = default;
};

}  // namespace brevalon
