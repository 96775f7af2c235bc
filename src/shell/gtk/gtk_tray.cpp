#include "shell/gtk/gtk_tray.hpp"

namespace brevalon::shell {
namespace {

// Placeholder until the tray is wired to a tray host: keeps the menu only.
class PlainTray : public NativeTray {
 public:
  Status set_menu(const Menu& menu) override {
    menu_ = menu;
    return {};
  }
  bool is_embedded() const override { return false; }

 private:
  Menu menu_ = Menu::create({}).value();
};

}  // namespace

Result<std::unique_ptr<NativeTray>> create_gtk_tray(const TrayConfig& config, BackendHost& host) {
  (void)config;
  (void)host;
  return std::unique_ptr<NativeTray>(std::make_unique<PlainTray>());
}

}  // namespace brevalon::shell
