// The real program in real windows (run under Xvfb): windows from the
// manifest, the command bridge in the web view, and the page security policy.
#include "gui/program.hpp"
#include "support/loopback_http_server.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using brevalon::testing::LoopbackHttpServer;
using brevalon::testing::Program;
using nlohmann::json;

// All tests of the suite share one program and its pages, so whatever a test leaves in a page (a
// listener, a frame, the address) is there for the next one.
class ShellGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    program_ = new Program();
    ASSERT_TRUE(program_->started()) << program_->output();
    // Wait until the main page has loaded and the injected object is there.
    for (int i = 0; i < 100; ++i) {
      // An eval that fails has no `ok` and counts as not ready yet. The `!!` matters: `value("ok",
      // false)` throws when `ok` holds something other than a boolean.
      auto r = program_->eval("main", "return document.readyState === 'complete' && !!window.__BREVALON__;");
      if (r.value("ok", false)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    FAIL() << "the main page did not load";
  }
  static void TearDownTestSuite() {
    // Deleting the program also stops it and removes its temporary home.
    delete program_;
    program_ = nullptr;
  }
  static Program* program_;
};
Program* ShellGui::program_ = nullptr;

TEST_F(ShellGui, WindowsAreCreatedAsTheManifestSays) {
  auto main = program_->window("main");
  auto splash = program_->window("splash");
  // Both windows must exist before the optionals are dereferenced below.
  ASSERT_TRUE(main && splash);
  // The backend of this build is not running: the splash stays, main stays hidden.
  EXPECT_FALSE((*main)["visible"].get<bool>());
  EXPECT_EQ((*main)["width"], 1400);
  EXPECT_EQ((*main)["height"], 900);
  EXPECT_EQ((*main)["title"], "Brevalon");
  EXPECT_TRUE((*main)["decorated"].get<bool>());
  EXPECT_TRUE((*main)["resizable"].get<bool>());

  EXPECT_TRUE((*splash)["visible"].get<bool>());
  EXPECT_EQ((*splash)["width"], 400);
  EXPECT_EQ((*splash)["height"], 320);
  EXPECT_EQ((*splash)["title"], "Brevalon");
  EXPECT_FALSE((*splash)["decorated"].get<bool>());
  EXPECT_FALSE((*splash)["resizable"].get<bool>());
  EXPECT_TRUE((*splash)["always_on_top"].get<bool>());
  EXPECT_TRUE((*splash)["transparent"].get<bool>());
}

TEST_F(ShellGui, PagesComeFromTheEmbeddedAssets) {
  auto r = program_->eval("main", "return [location.href, document.title, !!document.getElementById('root')];");
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  EXPECT_EQ(r["ok"][0], "brevalon://localhost/index.html");
  EXPECT_EQ(r["ok"][1], "Brevalon");
  EXPECT_TRUE(r["ok"][2].get<bool>());
  auto s = program_->eval("splash", "return [location.href, document.title];");
  EXPECT_EQ(s["ok"][0], "brevalon://localhost/splash.html");
  EXPECT_EQ(s["ok"][1], "Brevalon Loading");
}

TEST_F(ShellGui, PageCallsACommandInTheWebView) {
  // Goes through the page's own object, unlike `Program::invoke`, which sends the command straight
  // to the test host.
  auto r = program_->eval("main", "return await window.__BREVALON__.invoke('get_config');");
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  EXPECT_EQ(r["ok"]["local_server_port"], 8990);
  EXPECT_EQ(r["ok"]["obs_host"], "localhost");
  EXPECT_TRUE(r["ok"]["api_url"].get<std::string>().starts_with("https://"));
}

// The name differs from `get_config` in one capital letter, so this also shows that command names
// are case-sensitive. The script catches the rejection and returns it, which is why the error text
// arrives under `ok`; a call that went through would give 'resolved' and fail the comparison.
TEST_F(ShellGui, UnknownCommandIsRefusedByTheBridgeInTheWebView) {
  auto r = program_->eval("main", R"(
    try { await window.__BREVALON__.invoke('get_Config'); return 'resolved'; }
    catch (e) { return e; })");
  EXPECT_EQ(r["ok"], "Command get_Config not found");
}

// The refusal is caught in the page and returned as an ordinary value, so the exact text tells it
// apart from a call that resolved and from one that failed for another reason.
TEST_F(ShellGui, ServiceCallsFromTheSplashWindowAreRefused) {
  auto r = program_->eval("splash", R"(
    try { await window.__BREVALON__.invoke('plugin:store|get', {rid: 1, key: 'x'}); return 'resolved'; }
    catch (e) { return e; })");
  EXPECT_EQ(r["ok"], "Command plugin:store|get not allowed by ACL");
}

TEST_F(ShellGui, CrossOriginFrameCannotUseTheBridge) {
  // The framed page finds WebKit's message handler, but neither the app's
  // global object nor the secret: its call must be refused.
  const std::string page = R"(<!doctype html><script>
    const report = (r) => parent.postMessage(JSON.stringify(r), '*');
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brevalon;
    const hasGlobal = !!window.__BREVALON__;
    if (!h) report({ handler: false, hasGlobal });
    else h.postMessage({ s: '', c: 'get_config', a: '{}' })
      .then((v) => report({ handler: true, hasGlobal, reply: v }), (e) => report({ handler: true, hasGlobal, error: String(e) }));
  </script>)";
  LoopbackHttpServer frame(
      [&page](const std::string&) { return LoopbackHttpServer::respond_with(200, "OK", page, "text/html"); });
  // `dump()` turns the address into a quoted script literal. The listener is added before the
  // frame, so its message cannot be missed. The 10 s timer ends before the 20 s limit of `eval`,
  // so a silent frame shows up as `timeout` and not as a failed request.
  auto r = program_->eval("main", R"(
    const url = )" + json(frame.url("/frame.html")).dump() +
                                      R"(;
    return await new Promise((resolve) => {
      const timer = setTimeout(() => resolve({ timeout: true }), 10000);
      window.addEventListener('message', (ev) => { clearTimeout(timer); resolve(JSON.parse(ev.data)); });
      const f = document.createElement('iframe');
      f.src = url;
      document.body.appendChild(f);
    });)");
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  const json& out = r["ok"];
  ASSERT_FALSE(out.contains("timeout")) << "the framed page never answered";
  EXPECT_FALSE(out["hasGlobal"].get<bool>());
  // Without a handler the frame has no way to call, and the test is done. With one, the call must
  // be answered by a refusal: a rejected promise would arrive as `error` and fail the check for
  // `reply`.
  if (out["handler"].get<bool>()) {
    ASSERT_TRUE(out.contains("reply")) << out.dump();
    // The bridge's answer is itself JSON text inside the frame's report, so it needs a parse of
    // its own.
    const json reply = json::parse(out["reply"].get<std::string>());
    ASSERT_TRUE(reply.contains("err")) << reply.dump();
    EXPECT_NE(reply["err"].get<std::string>().find("not allowed"), std::string::npos);
  }
}

TEST_F(ShellGui, PolicyRunsOnlyThePagesOwnInlineScript) {
  // The splash page's own (hashed) script rotates the quotes; a script added
  // later without a hash must not run, and the nonce'd style element applies.
  auto r = program_->eval("splash", R"(
    const s = document.createElement('script');
    s.textContent = 'window.__injected = true;';
    document.body.appendChild(s);
    await new Promise((r) => setTimeout(r, 3000));
    return {
      injected: window.__injected === true,
      quote: document.getElementById('quote').textContent,
      background: getComputedStyle(document.body).backgroundColor,
      logoWidth: document.querySelector('img').getBoundingClientRect().width,
      spinnerMark: getComputedStyle(document.querySelector('.ws-spinner')).borderTopColor,
    };)");
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  // An inline script that is allowed runs as soon as it is appended, so the flag would have been
  // set well before the 3 s wait ended.
  EXPECT_FALSE(r["ok"]["injected"].get<bool>());
  // The wait gives the page's own script time to replace this text; finding it unchanged would
  // mean that script did not run.
  EXPECT_NE(r["ok"]["quote"].get<std::string>(), "Stream wird vorbereitet...");
  // Computed values are compared, since they show that the rules were applied and not merely that
  // the style element is present.
  EXPECT_EQ(r["ok"]["background"], "rgb(15, 14, 13)");
  // The waiting screen's own rules are in that style element too.
  EXPECT_EQ(r["ok"]["logoWidth"], 56);
  EXPECT_EQ(r["ok"]["spinnerMark"], "rgb(34, 197, 94)");
}

TEST_F(ShellGui, EveryScreenLoadsItsCodeUnderThePolicy) {
  // Screens other than the start ones come from chunks of their own; each must load
  // in the web view under the page policy and draw its screen in the frame.
  const std::string body = R"(
    const refused = [];
    const onRefused = (e) => refused.push(e.violatedDirective + " " + e.blockedURI);
    document.addEventListener("securitypolicyviolation", onRefused);
    // A start without a stored login ends on the login screen once the guard has asked the
    // backend; a token set before then would find "/" still waiting for that answer. The
    // address says "#/login" before that screen is drawn (a navigation is a transition): a
    // navigation back into the app meanwhile would meet the guard that sent it away.
    const loginShown = () => location.hash === "#/login" && !!document.querySelector('[data-testid="login-log"]');
    for (const start = Date.now(); !loginShown() && Date.now() - start < 30000;)
      await new Promise((r) => setTimeout(r, 50));
    sessionStorage.setItem("token", "gui-test-token");  // the page's copy of the token, which the guard trusts
    // Neighbours show different screens, so a screen counts as shown once the content changed.
    const routes = ["/", "/projects", "/projects/p1", "/overlay/new", "/templates", "/overlay/o1/edit", "/assets",
                    "/alerts/new", "/player", "/alerts", "/settings", "/alerts/a1/edit", "/desktop-settings", "/debug-logs"];
    const screens = {};
    let before = "";
    for (const route of routes) {
      location.hash = "#" + route;
      let state = "timeout";
      // Timers of a hidden window are slowed down, and on a busy machine a screen's data
      // requests (with their retries) keep it on its own spinner for a while: any content
      // of the screen's own counts, and each route gets a bound in time, not in rounds.
      const start = Date.now();
      while (Date.now() - start < 20000) {
        await new Promise((r) => setTimeout(r, 50));
        const main = document.querySelector("main");
        if (document.querySelector('[data-testid="screen-load-failed"]')) { state = "failed"; break; }
        if (!main || main.querySelector('[data-testid="screen-loading"]')) continue;
        if (main.innerHTML !== before && main.innerHTML.trim() !== "") { state = "shown"; before = main.innerHTML; break; }
      }
      screens[route] = state;
    }
    document.removeEventListener("securitypolicyviolation", onRefused);
    sessionStorage.removeItem("token");
    location.hash = "#/login";
    return { screens, refused };)";
  // `eval` would give up after the default 20 s. The script's own limits add up to 310 s, 30 s for
  // the login screen and 20 s for each of 14 routes, so 330 s lets it report every route even when
  // all of them time out.
  auto r = program_->request({{"eval", body}, {"window", "main"}}, std::chrono::seconds(330));
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  // A state other than "shown" is either "failed", when the page displayed its load error, or
  // "timeout", when no new content came within the route's 20 s.
  for (const auto& [route, state] : r["ok"]["screens"].items()) EXPECT_EQ(state, "shown") << route;
  // Each entry names the violated directive and the blocked address, so a mismatch prints what the
  // policy refused.
  EXPECT_EQ(r["ok"]["refused"], json::array());
}

}  // namespace
