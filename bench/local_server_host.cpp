// Runs the local server alone (headless shell, real routes) for the load
// benchmarks: prints "port N" once it listens, serves until stdin closes.
//   usage: bench_local_server_host PORT [RUNTIME_THREADS]   (0: any free port)
#include "lib/app_state.hpp"
#include "server/local_server.hpp"
#include "shell/headless/headless_backend.hpp"
#include "shell/services/file_settings_store.hpp"
#include "shell/shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

using namespace brevalon;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("a helper of bench/local_server_bench.sh: usage %s PORT [THREADS]\n", argv[0]);
    return 0;
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const std::size_t threads = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 0;
  auto backend = std::make_unique<shell::HeadlessBackend>();
  shell::ShellBuilder builder;
  builder.backend(std::move(backend))
      .plugin<shell::SettingsStore>(std::make_shared<shell::FileSettingsStore>())
      .runtime_threads(threads)
      .setup([port](const shell::AppHandle& app) {
        app.manage(std::make_shared<AppState>(build_app_state(app, default_desktop_config())));
        // Blocks setup until the start has succeeded or failed, so the port line below cannot come
        // out before a successful start.
        Status started = app.runtime().block_on(server::start_local_server(app, port));
        if (!started) {
          std::fprintf(stderr, "start failed: %s\n", started.error().c_str());
          std::exit(1);
        }
        // Prints the port actually bound, which differs from the argument when PORT is 0.
        std::printf("port %u\n", server::last_bound_port());
        // With stdout on a pipe the line would otherwise sit in the buffer while its reader waits
        // for it.
        std::fflush(stdout);
        // Reading blocks, so it gets a thread of its own and setup can return. The handle is
        // captured by value because the thread outlives this call and its reference parameter.
        std::thread([app] {
          std::string line;
          while (std::getline(std::cin, line)) {
          }
          app.exit(0);
        }).detach();
        return Status{};
      });
  shell::AppConfig config;
  config.package.identifier = "com.brevalon.bench";
  auto ran = builder.run(std::move(config));
  return ran.ok() ? 0 : 1;
}
