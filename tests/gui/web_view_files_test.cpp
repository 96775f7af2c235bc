// Files between the desktop and a page of the real program (run under Xvfb):
// downloads land in the Downloads folder under safe, fresh names, and files
// dropped from another program reach the page, while a drop the page does
// not take leaves the page where it is.
#include "gui/program.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>
#include <utility>

namespace {

using brevalon::testing::Program;
using nlohmann::json;
using namespace std::chrono_literals;

json wait_for(Program& p, const std::string& window, const std::string& body, std::chrono::seconds limit = 15s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  json r;
  while (std::chrono::steady_clock::now() < end) {
    r = p.eval(window, body);
    if (r.contains("ok") && !r["ok"].is_null() && r["ok"] != false) return r["ok"];
    std::this_thread::sleep_for(200ms);
  }
  return r;
}

// One program serves both tests.
class WebViewFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { program_ = new Program(); }
  static void TearDownTestSuite() {
    delete program_;
    program_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(program_->started()) << program_->output();
    // The splash window is shown at once (the main one waits for the backend);
    // every view is set up alike.
    ASSERT_EQ(wait_for(*program_, "splash", "return document.readyState === 'complete';"), true);
  }
  static Program* program_;
};
Program* WebViewFiles::program_ = nullptr;

TEST_F(WebViewFiles, DownloadsGetSafeFreshNamesInTheDownloadsFolder) {
  ASSERT_EQ(wait_for(*program_, "main", "return document.readyState === 'complete' && location.hash.length > 1;"),
            true);
  ASSERT_TRUE(program_
                  ->eval("main", R"(
    window.__outcomes = [];
    window.addEventListener('brevalon:download', (e) => window.__outcomes.push(e.detail));
    window.__save = (name) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob(['the file'], { type: 'text/plain' }));
      a.download = name;
      document.body.appendChild(a);
      a.click();
    };
    return true;)")
                  .contains("ok"));
  // The same name twice: the second download must not replace the first.
  for (int i = 1; i <= 2; ++i) {
    ASSERT_TRUE(program_->eval("main", "window.__save('../../evil\u202egpj.exe'); return true;").contains("ok"));
    const json n = wait_for(*program_, "main", "return window.__outcomes.length === " + std::to_string(i) + ";");
    ASSERT_EQ(n, true) << n.dump();
  }
  const json done = program_->eval("main", "return window.__outcomes;")["ok"];
  ASSERT_TRUE(done.is_array()) << done.dump();

  std::set<std::string> names;
  for (const auto& o : done) {
    EXPECT_TRUE(o["ok"].get<bool>()) << o.dump();
    names.insert(o["name"].get<std::string>());
  }
  // No folder part, no direction override (WebKit may already have replaced it).
  ASSERT_EQ(names.size(), 2u);
  for (const auto& name : names) {
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(name.find("\xe2\x80\xae"), std::string::npos) << name;
  }
  const std::string first =
      *std::min_element(names.begin(), names.end(), [](auto& a, auto& b) { return a.size() < b.size(); });
  const std::string stem = first.substr(0, first.rfind('.'));
  EXPECT_EQ(names, (std::set<std::string>{first, stem + " (1).exe"}));
  for (const auto& name : names) {
    std::ifstream in(program_->home() / "Downloads" / name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "the file") << name;
  }
}

// A window of this test that offers one file by drag and drop, as a file manager does.
struct DragSource {
  explicit DragSource(std::string uri) : uri_(std::move(uri)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 100, 100);
    gtk_window_move(GTK_WINDOW(window_), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window_), box);
    GtkTargetEntry target = {const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(&DragSource::give), this);
    gtk_widget_show_all(window_);
    pump(500ms);
  }
  ~DragSource() { gtk_widget_destroy(window_); }

  static void give(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
    gchar* uris[] = {const_cast<gchar*>(static_cast<DragSource*>(self)->uri_.c_str()), nullptr};
    gtk_selection_data_set_uris(data, uris);
  }

  // Drags from this window to (x, y) on the screen, serving the data meanwhile.
  static void drag_to(int x, int y) {
    std::atomic<bool> done{false};
    std::thread mouse([&] {
      auto xdo = [](const std::string& args) { (void)std::system(("xdotool " + args).c_str()); };
      xdo("mousemove 50 50");
      std::this_thread::sleep_for(200ms);
      xdo("mousedown 1");
      for (int i = 1; i <= 20; ++i) {
        xdo("mousemove " + std::to_string(50 + (x - 50) * i / 20) + " " + std::to_string(50 + (y - 50) * i / 20));
        std::this_thread::sleep_for(40ms);
      }
      for (int i = 0; i < 5; ++i) {
        xdo("mousemove " + std::to_string(x + i % 2) + " " + std::to_string(y));
        std::this_thread::sleep_for(250ms);
      }
      xdo("mouseup 1");
      std::this_thread::sleep_for(500ms);
      done = true;
    });
    while (!done) g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(5ms);
    mouse.join();
    pump(1s);
  }

  static void pump(std::chrono::milliseconds d) {
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end)
      g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(5ms);
  }

  std::string uri_;
  GtkWidget* window_ = nullptr;
};

TEST_F(WebViewFiles, DroppedFilesReachThePageAndAStrayDropLeavesItInPlace) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const std::filesystem::path file = program_->home() / "dropped song.wav";
  std::ofstream(file) << "RIFF the dropped bytes";
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  DragSource source(uri);
  g_free(uri);

  // Where the splash window's page is on the screen.
  const json place = program_->eval("splash", "return [window.screenX, window.screenY, innerWidth, innerHeight];");
  ASSERT_TRUE(place.contains("ok")) << place.dump();
  const int cx = place["ok"][0].get<int>() + place["ok"][2].get<int>() / 2;
  const int cy = place["ok"][1].get<int>() + place["ok"][3].get<int>() / 2;
  const std::string start = program_->eval("splash", "return location.href;")["ok"];

  // No drop area: nothing may happen, above all no navigation to the file.
  DragSource::drag_to(cx, cy);
  EXPECT_EQ(program_->eval("splash", "return location.href;")["ok"], start);

  // A drop area that opens its file input when told of a drop onto it.
  ASSERT_TRUE(program_
                  ->eval("splash", R"(
    window.__picked = null;
    const input = document.createElement('input');
    input.type = 'file';
    input.addEventListener('change', async () => {
      const f = input.files[0];
      window.__picked = f ? { name: f.name, text: await f.text() } : { none: true };
    });
    document.body.appendChild(input);
    window.addEventListener('brevalon:file-drop', (e) => {
      if (document.elementFromPoint(e.detail.x, e.detail.y)) input.click();
    });
    return true;)")
                  .contains("ok"));
  DragSource::drag_to(cx, cy);
  const json picked = wait_for(*program_, "splash", "return window.__picked;");
  EXPECT_EQ(picked, (json{{"name", "dropped song.wav"}, {"text", "RIFF the dropped bytes"}})) << picked.dump();
  EXPECT_EQ(program_->eval("splash", "return location.href;")["ok"], start);
}

}  // namespace
