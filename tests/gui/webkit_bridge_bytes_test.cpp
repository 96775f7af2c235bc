// Bytes through the real WebKit message handler, both ways: the page sends
// typed arrays to a command that answers with the same bytes.
#include "manifest/app_manifest.hpp"
#include "manifest/embedded_assets.hpp"
#include "shell/shell.hpp"
#include "shell/shell_core.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

namespace {

using namespace brevalon;

// The test evaluates this over and over, so it returns at once while the bridge object is not
// there yet or once a run has started. Byte i is (i * 7 + 3) & 255, giving 3, 10, 17 and so on;
// the handler checks arrivals with the same formula, so the two must change together. The lengths
// cover an empty body and one just over 3 MiB (3145729 bytes). A rejected call is reported as an
// error instead of leaving the test to run out of time.
constexpr const char* kPageScript = R"JS((() => {
  if (!window.__BREVALON__ || window.__bytesTestStarted) return;
  window.__bytesTestStarted = true;
  (async () => {
    const results = [];
    for (const n of [0, 1, 5, 3 * 1024 * 1024 + 1]) {
      const b = new Uint8Array(n);
      for (let i = 0; i < n; i++) b[i] = (i * 7 + 3) & 255;
      const r = await window.__BREVALON__.invoke('echo_bytes', b);
      const got = new Uint8Array(r);
      let same = r instanceof ArrayBuffer && got.length === n;
      for (let i = 0; same && i < n; i++) same = got[i] === b[i];
      results.push({ n, same });
    }
    await window.__BREVALON__.invoke('report', { results });
  })().catch((e) => window.__BREVALON__.invoke('report', { error: String(e) }));
})();)JS";

TEST(WebKitBridge, BytesCrossTheMessageHandlerIntactBothWays) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
  // mkdtemp writes the final name over the six X characters, so this must be a writable array.
  char tmpl[] = "/tmp/brevalon-gui-home-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::filesystem::path home = tmpl;
  setenv("HOME", tmpl, 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);

  auto config = manifest::build_app_manifest(manifest::embedded_asset_table());
  ASSERT_TRUE(config) << config.error();
  // The script is sent to the window labelled "main", so that one has to stay.
  std::erase_if(config->windows, [](const shell::WindowConfig& w) { return w.label != "main"; });

  std::promise<nlohmann::json> report;
  auto reported = report.get_future();
  std::atomic<int> bad_bodies{0};
  // Shared by the command handler and the poker thread. Whoever exchanges it to true first decides
  // the outcome: a report, or giving up with exit code 1.
  std::atomic<bool> done{false};
  std::thread poker;
  shell::ShellBuilder builder;
  builder.backend(shell::create_platform_backend())
      .invoke_handler([&](shell::Invocation& inv) {
        if (inv.command == "echo_bytes") {
          // An empty vector passes without a comparison, so for length 0 it is is_raw() that does
          // the checking.
          auto as_sent = [](const std::vector<std::uint8_t>& raw) {
            for (std::size_t i = 0; i < raw.size(); ++i)
              if (raw[i] != static_cast<std::uint8_t>((i * 7 + 3) & 255)) return false;
            return true;
          };
          const bool ok = inv.body.is_raw() && as_sent(inv.body.raw());
          if (!ok) ++bad_bodies;
          // A body of the wrong kind is still answered, so the page's promise settles and the
          // failure arrives as a report.
          inv.responder->resolve_bytes(inv.body.is_raw() ? inv.body.raw() : std::vector<std::uint8_t>{});
          return true;
        }
        if (inv.command == "report") {
          // A second set_value on the promise would throw, hence the exchange.
          if (!done.exchange(true)) report.set_value(inv.body.json());
          inv.responder->resolve("null");
          inv.app.exit(0);
          return true;
        }
        return false;
      })
      .setup([&](const shell::AppHandle& app) {
        // The page loads on its own time: offer the script until it has run.
        poker = std::thread([app, &done] {
          // At most 200 tries 250 ms apart, about 50 seconds.
          for (int i = 0; i < 200 && !done; ++i) {
            (void)app.core()->window_op("main", [](shell::NativeWindow& w) {
              w.eval_script(kPageScript);
              return Status{};
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
          }
          // Without this exit a page that stays silent would keep run() from returning.
          if (!done.exchange(true)) app.exit(1);
        });
        return Status{};
      });
  auto ran = builder.run(std::move(*config));
  poker.join();
  ASSERT_TRUE(ran) << ran.error();
  // get() would block for good on a promise that was not fulfilled, so readiness is asserted
  // first.
  ASSERT_EQ(reported.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the page never reported";
  const auto r = reported.get();
  ASSERT_FALSE(r.contains("error")) << r.dump();
  ASSERT_EQ(r["results"].size(), 4u);
  for (const auto& one : r["results"]) EXPECT_EQ(one["same"], true) << one.dump();
  // The page's comparison covers the round trip; this count tells whether the bytes were already
  // wrong on the way in.
  EXPECT_EQ(bad_bodies, 0);
  std::filesystem::remove_all(home);
}

}  // namespace
