/*
 * Assembles and runs the program. run_application_with registers the services, the setup step and
 * the command handler, builds the manifest on a thread with a large stack and hands the result to
 * the shell's run call. setup_application creates the shared state and connects deep links, the
 * tray and the main window, spawning two background tasks along the way. Its order matters: the
 * state has to be registered before a command looks it up.
 */
#include "lib/application.hpp"

#include "commands/config/config_commands.hpp"
#include "commands/store_files.hpp"
#include "lib/app_state.hpp"
#include "lib/commands.hpp"
#include "lib/deep_link_handler.hpp"
#include "lib/startup_tasks.hpp"
#include "lib/tray.hpp"
#include "manifest/app_manifest.hpp"
#include "manifest/embedded_assets.hpp"
#include "platform/descriptors.hpp"
#include "shell/services/argv_deep_link.hpp"
#include "shell/services/file_settings_store.hpp"
#include "shell/services/http_fetch.hpp"
#include "shell/services/opener.hpp"
#include "shell/services/secret_vault.hpp"
#include "shell/services/updater.hpp"

#include <openssl/evp.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace brevalon {

std::vector<std::uint8_t> hash_vault_password(std::string_view password) {
  std::vector<std::uint8_t> digest(32);
  unsigned int len = 0;
  EVP_Digest(password.data(), password.size(), digest.data(), &len, EVP_sha256(), nullptr);
  digest.resize(len);
  return digest;
}

namespace {

// Runs fn on a thread with an 8 MiB stack and waits for it.
template <class F>
auto run_on_big_stack(F fn) -> decltype(fn()) {
  using R = decltype(fn());
  // The job lives on the caller's stack and the thread gets a pointer to it, which stays valid
  // because the caller joins before it returns. The optional lets R do without a default
  // constructor.
  struct Job {
    F fn;
    std::optional<R> result;
  } job{std::move(fn), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t{8} * 1024 * 1024);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        // Linux allows 15 characters for a thread name; this one has 11.
        pthread_setname_np(pthread_self(), "app-context");
        j->result.emplace(j->fn());
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  // pthread_create returns its error number and does not set errno, so rc is what strerror needs.
  if (rc != 0) shell::fatal_stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace

void run_application() {
  shell::ShellBuilder builder;
  builder.backend(shell::create_platform_backend());
  run_application_with(std::move(builder));
}

void run_application_with(shell::ShellBuilder builder, SetupOptions options) {
  // Before anything opens descriptors: the local server's connections need them.
  process::raise_descriptor_limit();
  // Two services are registered under an interface type, because open_store looks up
  // shell::SettingsStore and setup_application looks up shell::DeepLinkService.
  builder.plugin(std::make_shared<shell::SecretVault>(&hash_vault_password))
      .plugin<shell::SettingsStore>(std::make_shared<shell::FileSettingsStore>(
          std::string(), std::vector<std::string>{kConfigFile, kAuthFile, kAudioFile}))
      .plugin(std::make_shared<shell::ShellOpener>())
      .plugin(std::make_shared<shell::HttpFetchBridge>())
      .plugin<shell::DeepLinkService>(std::make_shared<shell::ArgvDeepLinkService>())
      .plugin(std::make_shared<shell::Updater>())
      .setup([options = std::move(options)](const shell::AppHandle& app) { return setup_application(app, options); })
      .invoke_handler(&dispatch_command);

  shell::EmbeddedAssetTable assets = manifest::embedded_asset_table();
  Result<shell::AppConfig> config =
      run_on_big_stack([&assets]() { return manifest::build_app_manifest(std::move(assets)); });
  if (!config) {
    std::fprintf(stderr, "the generated application context failed during its creation: %s\n", config.error().c_str());
    std::fflush(stderr);
    // _Exit skips destructors and atexit handlers and need not flush streams, hence the explicit
    // flush before it.
    std::_Exit(101);
  }

  Result<int> ran = builder.run(std::move(config.value()));
  if (!ran) shell::fatal_stop("error while running application: " + ran.error());
}

Status setup_application(const shell::AppHandle& app, const SetupOptions& options) {
  const shell::AppHandle& handle = app;
  DesktopConfig config = options.config ? *options.config : load_config(handle);
  AppState state = build_app_state(handle, std::move(config));
  // Taken before state is moved away below; the window handler keeps the shared settings alive
  // through this pointer.
  auto close_config = state.shared_config;
  app.manage(std::make_shared<AppState>(std::move(state)));

  auto deep_link = app.service<shell::DeepLinkService>();
  if (!deep_link) shell::fatal_stop("the deep-link service is not registered");
  deep_link->on_open_url([h = handle](const std::string& payload) { handle_deep_link(payload, h); });

  // Spawned and not awaited, so setup goes on while the server starts.
  if (options.start_up_tasks) app.runtime().spawn(launch_local_server(handle));

  // A tray failure is returned to the caller as a Status, while a missing deep-link service or
  // main window stops the process here.
  if (Status s = setup_tray(app); !s) return s;

  auto main_window = app.get_window("main");
  if (!main_window) shell::fatal_stop("there is no web-view window \"main\"");
  main_window->on_window_event([close_handle = app, close_config](const shell::WindowEvent& event) {
    handle_main_window_event(close_handle, close_config, event);
  });

  // Reached only once the tray and the main window are in place, whereas the server launch above
  // is already spawned if the tray then fails.
  if (options.start_up_tasks) app.runtime().spawn(check_backend_health(handle));
  return {};
}

}  // namespace brevalon
