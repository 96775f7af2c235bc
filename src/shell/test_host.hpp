// Test builds only: a loopback WebSocket entry to the command bridge.
#pragma once

#include "platform/result.hpp"

#include <cstdint>
#include <memory>

namespace brevalon::shell {

class ShellCore;

// Page resources opened through the test host belong to this pseudo view.
inline constexpr std::uint64_t kTestHostWebviewId = ~std::uint64_t{0};

// Listens on 127.0.0.1 (port $BREVALON_TEST_HOST_PORT, else any free one) and
// prints "brevalon test host: http://127.0.0.1:<port>/?token=<token>".
Status start_test_host(const std::shared_ptr<ShellCore>& core);

}  // namespace brevalon::shell
